// Document list benchmark: generated stores of 10,000 and 100,000 documents made through the library's own model.
// Each list query runs through the list model as the window runs it (a child context on the list's lane, the answer
// handed to the main thread), timed from the request to the answer on the main thread, beside the sqlite3 shell
// running the same SQL on the same file. Then the list's reset to every id and the paint of the rows on screen, the
// longest turn of the main thread while a search runs, and the figures of both sizes per document.
// Usage: list_bench [documents[,documents...]] [--keep DIR]   (--help prints this)

#include "window/list/DocumentCellDelegate.h"
#include "window/list/DocumentListModel.h"
#include "window/list/DocumentListQuery.h"
#include "window/list/ListNode.h"

#include "bench/support/BenchClock.h"
#include "bench/support/GeneratedStore.h"
#include "bench/support/StallMeter.h"

#include "model/ModelStartup.h"
#include "model/OrdaloModel.h"
#include "model/PeriodPredicate.h"

#include "platform/store/QVManagedObjectContext.h"

#include "kit/QVDecimal.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using benchsupport::msSince;

QVPredicate pred(const QString &format, const QVariantList &arguments = {})
{
    return *QVPredicate::parse(format, arguments);
}

void row(const QString &step, double ours, double shell, qsizetype rows)
{
    // The shell's timer counts whole milliseconds: below one there is no ratio to give.
    if (shell > 0)
        std::printf("%-34s %8lld rows %10.2f ms %10.2f ms %8.2fx\n", qPrintable(step), static_cast<long long>(rows),
                    ours, shell, ours / shell);
    else
        std::printf("%-34s %8lld rows %10.2f ms %10s ms %9s\n", qPrintable(step), static_cast<long long>(rows), ours,
                    "< 1", "-");
    std::fflush(stdout);
}

// One size's figures for the summary, in milliseconds.
struct SizeFigures {
    int documents = 0;
    double all = 0;
    double receipt = 0;
    double twoWords = 0;
    double slowest = 0;
    QString slowestText;
    bool same = true;
};

SizeFigures runSize(const QString &path, int documents);
void whileIndexIsBuilt(const QString &path);

} // namespace

int main(int argc, char **argv)
{
    // Runs without a display: the window is measured offscreen unless a platform is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--help") {
        std::printf(
            "Usage: list_bench [documents[,documents...]] [--keep DIR]\n"
            "Builds a store of each size (10000 and 100000 documents) through the library's model, then prints\n"
            "the document list's queries (request to answer on the main thread, through the list's lane) beside\n"
            "the sqlite3 shell running the same SQL on the same file, the list's reset to every row plus the\n"
            "paint of the rows on screen, and the main thread's longest turn during a search. Each query is\n"
            "timed three times (the best is printed), each time without the rows of search words the store\n"
            "keeps between queries (as if first typed). The search as the user types times each text the\n"
            "field sends on the way to \"receipt 4711\" and to \"word receipt\", each right after the text\n"
            "before it (goal: under 100 ms each); \"receipt 4711\" and \"word receipt\" are also timed alone.\n"
            "The list's answers are checked against the plain predicate evaluated in memory on every\n"
            "document. The shell's search reference reads every document's texts: it folds with lower() (no\n"
            "accents, which the generated texts do not have) and finds each word with instr() over the same\n"
            "eight fields and joins (recognised text, notes, title, name, currency, category, contact, tags).\n"
            "Last, each size's figures and their time per document. --keep DIR keeps the stores in DIR\n"
            "(list-N.sqlite) and takes those found there instead of making them again.\n");
        return 0;
    }
    qv::startModelSide();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QList<int> sizes{10000, 100000};
    QString keep;
    const QStringList args = QApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--keep") && i + 1 < args.size()) {
            keep = args[++i];
            continue;
        }
        sizes.clear();
        for (const QString &size : args[i].split(QLatin1Char(',')))
            if (size.toInt() > 0)
                sizes.append(size.toInt());
        if (sizes.isEmpty()) {
            std::fprintf(stderr, "list_bench: not a number of documents: %s\n", qPrintable(args[i]));
            return 2;
        }
    }
    QTemporaryDir scratch;
    const QDir dir(keep.isEmpty() ? scratch.path() : keep);
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "list_bench: cannot make %s\n", qPrintable(dir.path()));
        return 1;
    }
    QList<SizeFigures> figures;
    for (const int documents : std::as_const(sizes)) {
        std::printf("\n== %d documents\n", documents);
        figures.append(runSize(dir.filePath(QStringLiteral("list-%1.sqlite").arg(documents)), documents));
    }
    // Each size's figures and the time per document: a search that grows faster than the library shows here.
    std::printf("\n%-34s", "summary (ms, and us per document)");
    for (const auto &f : std::as_const(figures))
        std::printf(" %24s", qPrintable(QStringLiteral("%1 documents").arg(f.documents)));
    std::printf("\n");
    const auto line = [&](const char *name, double SizeFigures::*field) {
        std::printf("%-34s", name);
        for (const auto &f : std::as_const(figures))
            std::printf(" %10.2f ms %7.3f us", f.*field, f.*field * 1000 / f.documents);
        std::printf("\n");
    };
    line("all, by date", &SizeFigures::all);
    line("search \"receipt 4711\"", &SizeFigures::receipt);
    line("two common words \"word receipt\"", &SizeFigures::twoWords);
    line("slowest text while typing", &SizeFigures::slowest);
    bool same = true;
    for (const auto &f : std::as_const(figures)) {
        std::printf("%d documents: slowest text while typing \"%s\" %.2f ms (goal < 100 ms: %s); search results as "
                    "the plain predicate's: %s\n",
                    f.documents, qPrintable(f.slowestText), f.slowest, f.slowest < 100 ? "met" : "MISSED",
                    f.same ? "same" : "DIFFERENT");
        same = same && f.same;
    }
    return same ? 0 : 1;
}

namespace {

SizeFigures runSize(const QString &path, int documents)
{
    SizeFigures figures;
    figures.documents = documents;
    if (!QFile::exists(path)) {
        QElapsedTimer t;
        t.start();
        benchstore::generate(path, documents);
        std::printf("generated %d documents in %.0f ms: %s\n", documents, msSince(t), qPrintable(path));
    }
    QVError error;
    auto store = QVPersistentStoreCoordinator::open(path, OrdaloModel::sharedModel(), &error);
    if (!store) {
        std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        std::exit(1);
    }
    // A store made by an older build may have its text index rebuilt at the open: the figures are of the index.
    if (!store->isSearchIndexBuilt()) {
        QElapsedTimer t;
        t.start();
        store->waitForSearchIndex();
        std::printf("text index built at the open in %.0f ms\n", msSince(t));
    }
    QVManagedObjectContext moc(store);
    DocumentListModel model(&moc);
    std::printf("%-34s %13s %13s %13s %9s\n", "list query", "", "list", "sqlite3", "ratio");

    // The request to the answer on the main thread, best of three, each run without the rows of search words the
    // store kept from earlier queries; with `before`, that query runs first (not timed), as the keystroke before
    // it did while the user types.
    auto timeQuery = [&](const QVFetchRequest &request, const std::optional<QVFetchRequest> &before = std::nullopt) {
        double best = -1;
        for (int i = 0; i < 3; ++i) {
            store->forgetKeptSearchRows();
            model.setRequest(before.value_or(
                QVFetchRequest(QStringLiteral("DocumentEntity"), pred(QStringLiteral("FALSEPREDICATE")))));
            model.waitForQuery();
            QElapsedTimer t;
            t.start();
            model.setRequest(request);
            model.waitForQuery();
            best = best < 0 ? msSince(t) : std::min(best, msSince(t));
        }
        return best;
    };
    const QString live = QStringLiteral("(t.\"archived\" IS NULL OR t.\"archived\" = 0)");
    const auto byDate = DocumentListQuery::sortDescriptor(QStringLiteral("date"), false);
    const auto request = [&](const std::optional<QVPredicate> &node, const QString &search = {}) {
        return DocumentListQuery::fetchRequest(DocumentListQuery::listPredicate(node, search, std::nullopt), byDate);
    };
    const QString order = QStringLiteral(" ORDER BY t.\"date\" DESC, t.\"Z_PK\"");
    double worst = 0;
    auto report = [&](const QString &step, const QVFetchRequest &req, const QString &sql) {
        const double ours = timeQuery(req);
        const double shell = benchstore::shellMs(path, {sql});
        row(step, ours, shell, model.count());
        if (shell > 0)
            worst = std::max(worst, ours / shell);
        return ours;
    };

    figures.all = report(QStringLiteral("all, by date"), request(ListNode::livePredicate()),
                         QStringLiteral("SELECT t.\"Z_PK\" FROM \"DocumentEntity\" AS t WHERE ") + live + order);

    // By amount in the library's currency (the generated library keeps euros): the gross of a document in euros, the
    // converted amount of any other, read by the store.
    report(QStringLiteral("all, by amount"),
           DocumentListQuery::fetchRequest(
               DocumentListQuery::listPredicate(ListNode::livePredicate(), {}, std::nullopt),
               DocumentListQuery::sortDescriptor(DocumentListQuery::kConvertedAmount, false), QStringLiteral("EUR")),
           QStringLiteral("SELECT t.\"Z_PK\" FROM \"DocumentEntity\" AS t WHERE ") + live +
               QStringLiteral(" ORDER BY CAST(CASE WHEN t.\"currencyCode\" = 'EUR' THEN t.\"gross\" ELSE "
                              "t.\"amount\" END AS REAL) DESC, t.\"currencyCode\" DESC, "
                              "CAST(t.\"gross\" AS REAL) DESC, t.\"Z_PK\""));

    // The contact with the most documents.
    const auto grouped = moc.countGrouped(QVFetchRequest(QStringLiteral("DocumentEntity")), QStringLiteral("sender"));
    qint64 sender = 0, most = 0;
    for (const auto &[key, n] : grouped.value_or(QList<QPair<QVariant, qint64>>()))
        if (key.isValid() && n > most) {
            most = n;
            sender = key.toLongLong();
        }
    const QVPredicate contact = QVPredicate::andPredicate(
        {ListNode::livePredicate(), pred(QStringLiteral("sender == %@"),
                                         {QVariant::fromValue(ObjectRef(QStringLiteral("SenderEntity"), sender))})});
    report(QStringLiteral("a contact, by date"), request(contact),
           QStringLiteral("SELECT t.\"Z_PK\" FROM \"DocumentEntity\" AS t WHERE ") + live +
               QStringLiteral(" AND t.\"sender\" = %1").arg(sender) + order);

    const QVPredicate year = QVPredicate::andPredicate({ListNode::livePredicate(), qv::predicateWithYear(2020)});
    const qint64 from = QDateTime(QDate(2020, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
    const qint64 to = QDateTime(QDate(2021, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
    report(QStringLiteral("year node 2020, by date"), request(year),
           QStringLiteral("SELECT t.\"Z_PK\" FROM \"DocumentEntity\" AS t WHERE ") + live +
               QStringLiteral(" AND t.\"date\" >= %1 AND t.\"date\" < %2").arg(from).arg(to) + order);

    // The shell has no folding function: its reference folds with lower() and finds with instr() over the same
    // eight fields and joins.
    const auto shellSearch = [&](const QStringList &words) {
        QStringList perWord;
        for (const QString &word : words)
            perWord.append(QStringLiteral("(instr(lower(a.\"content\"), '%1') OR instr(lower(a.\"notes\"), '%1') OR "
                                          "instr(lower(t.\"title\"), '%1') OR instr(lower(t.\"name\"), '%1') OR "
                                          "instr(lower(t.\"currencyCode\"), '%1') OR instr(lower(c.\"title\"), '%1') "
                                          "OR instr(lower(s.\"title\"), '%1') OR EXISTS (SELECT 1 FROM "
                                          "\"Z_DocumentEntity_tags\" g JOIN \"TagEntity\" x ON x.\"Z_PK\" = "
                                          "g.\"Z_DST\" WHERE g.\"Z_SRC\" = t.\"Z_PK\" AND instr(lower(x.\"title\"), "
                                          "'%1')))")
                               .arg(word));
        return QStringLiteral("SELECT t.\"Z_PK\" FROM \"DocumentEntity\" t LEFT JOIN \"Z_APART_DocumentEntity\" a ON "
                              "a.\"Z_PK\" = t.\"Z_PK\" LEFT JOIN \"CategoryEntity\" c ON c.\"Z_PK\" = t.\"category\" "
                              "LEFT JOIN \"SenderEntity\" s ON s.\"Z_PK\" = t.\"sender\" WHERE ") +
               live + QStringLiteral(" AND ") + perWord.join(QStringLiteral(" AND ")) + order;
    };
    figures.receipt = report(QStringLiteral("search \"receipt 4711\" in all"),
                             request(ListNode::livePredicate(), QStringLiteral("receipt 4711")),
                             shellSearch({QStringLiteral("receipt"), QStringLiteral("4711")}));
    // Two words that nearly every document has, one in its title and one in its recognised text.
    figures.twoWords = report(QStringLiteral("search \"word receipt\" in all"),
                              request(ListNode::livePredicate(), QStringLiteral("word receipt")),
                              shellSearch({QStringLiteral("word"), QStringLiteral("receipt")}));

    // Search as the user types: each text the field sends on the way to "receipt 4711" and to "word receipt",
    // through the list model, each right after the text before it (the field sends no text that ends in a space).
    double slowest = 0;
    QString slowestText;
    for (const QString &typed : {QStringLiteral("receipt 4711"), QStringLiteral("word receipt")}) {
        QString before;
        for (qsizetype n = 1; n <= typed.size(); ++n) {
            const QString text = typed.left(n);
            if (text.endsWith(QLatin1Char(' ')))
                continue;
            const double ms =
                timeQuery(request(ListNode::livePredicate(), text),
                          before.isEmpty() ? std::nullopt
                                           : std::optional<QVFetchRequest>(request(ListNode::livePredicate(), before)));
            std::printf("  typed %-16s %8lld rows %10.2f ms\n", qPrintable(QStringLiteral("\"%1\"").arg(text)),
                        static_cast<long long>(model.count()), ms);
            if (ms > slowest) {
                slowest = ms;
                slowestText = text;
            }
            before = text;
        }
    }
    std::printf("search as you type: slowest \"%s\" %.2f ms (goal < 100 ms: %s)\n", qPrintable(slowestText), slowest,
                slowest < 100 ? "met" : "MISSED");
    figures.slowest = slowest;
    figures.slowestText = slowestText;

    // The same answers as the plain predicate: each search's predicate evaluated in memory on every document
    // (the fields folded one by one, no index), beside the list's ids.
    bool same = true;
    for (const QString &text : {QStringLiteral("re"), QStringLiteral("receipt 4711"), QStringLiteral("-4711 47"),
                                QStringLiteral("sen 12"), QStringLiteral("usd"), QStringLiteral("\"pt 99\"")}) {
        const QVPredicate predicate = *DocumentListQuery::listPredicate(ListNode::livePredicate(), text, std::nullopt);
        model.setRequest(request(ListNode::livePredicate(), text));
        model.waitForQuery();
        QSet<qint64> listed;
        for (const auto &id : model.ids())
            listed.insert(id.pk());
        QElapsedTimer t;
        t.start();
        QSet<qint64> plain;
        QList<QVManagedObjectID> all;
        {
            QVManagedObjectContext reader(store);
            all = reader.fetchObjectIDs(QVFetchRequest(QStringLiteral("DocumentEntity"))).value_or(all);
        }
        for (qsizetype from = 0; from < all.size(); from += 2000) {
            QVManagedObjectContext reader(store);
            reader.setSavesAtEndOfTurn(false);
            for (const auto &id : all.mid(from, 2000))
                if (auto *document = reader.existingObject(id); document && predicate.evaluate(*document))
                    plain.insert(id.pk());
        }
        const bool equal = plain == listed;
        same = same && equal;
        std::printf("  \"%s\": list %lld rows, plain predicate %lld rows in %.0f ms: %s\n", qPrintable(text),
                    static_cast<long long>(listed.size()), static_cast<long long>(plain.size()), msSince(t),
                    equal ? "same" : "DIFFERENT");
        std::fflush(stdout);
    }
    std::printf("search results as the plain predicate's: %s\n", same ? "same" : "DIFFERENT");
    figures.same = same;

    // The reset of the list to every row, and the paint of the rows on screen, in a window of the list's size.
    QTableView table;
    table.setModel(&model);
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table.verticalHeader()->setDefaultSectionSize(DocumentCellDelegate::kRowHeight);
    table.verticalHeader()->hide();
    table.horizontalHeader()->hide();
    for (int column = 1; column < DocumentListModel::ColumnCount; ++column)
        table.setColumnHidden(column, true);
    table.horizontalHeader()->setStretchLastSection(true);
    auto *delegate = new DocumentCellDelegate(&table);
    table.setItemDelegateForColumn(DocumentListModel::Document, delegate);
    table.resize(420, 800);
    table.show();
    QElapsedTimer reset;
    double resetMs = 0;
    QObject::connect(&model, &DocumentListModel::idsAboutToChange, [&] { reset.start(); });
    QObject::connect(&model, &DocumentListModel::idsChanged, [&] { resetMs = msSince(reset); });
    double bestReset = -1, bestPaint = -1, bestTotal = -1;
    for (int i = 0; i < 3; ++i) {
        model.setRequest(QVFetchRequest(QStringLiteral("DocumentEntity"), pred(QStringLiteral("FALSEPREDICATE"))));
        model.waitForQuery();
        QApplication::processEvents();
        model.setRequest(DocumentListQuery::fetchRequest(std::nullopt, byDate));
        model.waitForQuery();
        QElapsedTimer paint;
        paint.start();
        table.viewport()->repaint();
        const double paintMs = msSince(paint);
        bestReset = bestReset < 0 ? resetMs : std::min(bestReset, resetMs);
        bestPaint = bestPaint < 0 ? paintMs : std::min(bestPaint, paintMs);
        bestTotal = bestTotal < 0 ? resetMs + paintMs : std::min(bestTotal, resetMs + paintMs);
    }
    std::printf("reset to %lld rows %.2f ms + paint of the rows on screen %.2f ms = %.2f ms (goal < 20 ms: %s)\n",
                static_cast<long long>(model.count()), bestReset, bestPaint, bestTotal,
                bestTotal < 20 ? "met" : "MISSED");

    // The main thread's longest turn while the search runs on the lane.
    benchsupport::StallMeter watch;
    model.setRequest(request(ListNode::livePredicate(), QStringLiteral("receipt 4711")));
    model.waitForQuery();
    const double longest = watch.stop();
    std::printf("main thread's longest turn during a search: %.2f ms; queries within 2x of the shell: %s (worst "
                "%.2fx)\n",
                longest, worst <= 2 ? "met" : "MISSED", worst);
    store->close();
    whileIndexIsBuilt(path);
    return figures;
}

// A library whose text index is still being built (as one upgraded from the old index is): a search reads the
// texts themselves. It runs on the list's lane; the main thread's longest turn meanwhile shows whether it waits.
void whileIndexIsBuilt(const QString &path)
{
    const QString copy = path + QStringLiteral(".unindexed.sqlite");
    QFile::remove(copy);
    if (!QFile::copy(path, copy)) {
        std::printf("index being built: cannot copy the store\n");
        return;
    }
    // Once: the shell's timed rounds would drop them again and fail on tables no longer there.
    benchstore::shellMs(copy,
                        {QStringLiteral("DROP TABLE \"Z_SEARCH_DocumentEntity\""),
                         QStringLiteral("DROP TABLE \"Z_SEARCH_DocumentEntity_by_content\""),
                         QStringLiteral("DROP TABLE \"Z_SEARCH_DocumentEntity_by_notes\"")},
                        nullptr, 1);
    QVError error;
    auto store = QVPersistentStoreCoordinator::open(copy, OrdaloModel::sharedModel(), &error);
    if (!store) {
        std::printf("index being built: %s\n", qPrintable(error.toString()));
        return;
    }
    {
        QVManagedObjectContext moc(store);
        DocumentListModel model(&moc);
        const bool building = !store->isSearchIndexBuilt();
        benchsupport::StallMeter watch;
        QElapsedTimer t;
        t.start();
        model.setRequest(DocumentListQuery::fetchRequest(
            DocumentListQuery::listPredicate(ListNode::livePredicate(), QStringLiteral("receipt 4711"), std::nullopt),
            DocumentListQuery::sortDescriptor(QStringLiteral("date"), false)));
        model.waitForQuery();
        const double ms = msSince(t);
        const double longest = watch.stop();
        std::printf("index being built (%s): search \"receipt 4711\" %lld rows in %.2f ms, main thread's longest turn "
                    "%.2f ms\n",
                    building ? "yes" : "NO, already built", static_cast<long long>(model.count()), ms, longest);
    }
    store->close();
    store.reset();
    QFile::remove(copy);
}

} // namespace
