// Document list benchmark: a generated store of 100,000 documents made through the library's own model. Each
// list query runs through the list model as the window runs it (a child context on the list's lane, the answer
// handed to the main thread), timed from the request to the answer on the main thread, beside the sqlite3
// shell running the same SQL on the same file (".timer on" query time). Then the list's reset to 100,000 ids
// and the paint of the rows on screen, and the longest turn of the main thread while a search runs.
// Usage: list_bench [documents] [store path]   (--help prints this)

#include "window/list/DocumentCellDelegate.h"
#include "window/list/DocumentListModel.h"
#include "window/list/ListNode.h"
#include "window/list/QVDocumentListQuery.h"

#include "bench/support/GeneratedStore.h"

#include "model/ModelStartup.h"
#include "model/OrdaloModel.h"
#include "model/QVPeriodPredicate.h"

#include "platform/store/QVManagedObjectContext.h"

#include "kit/QVDecimal.h"

#include <QApplication>
#include <QDateTime>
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

QVPredicate pred(const QString &format, const QVariantList &arguments = {})
{
    return *QVPredicate::parse(format, arguments);
}

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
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

} // namespace

int main(int argc, char **argv)
{
    // Runs without a display: the window is measured offscreen unless a platform is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--help") {
        std::printf("Usage: list_bench [documents] [store path]\n"
                    "Builds a store of the given number of documents (100000) through the library's model, then\n"
                    "prints the document list's queries (request to answer on the main thread, through the list's\n"
                    "lane) beside the sqlite3 shell running the same SQL, the list's reset to every row plus the\n"
                    "paint of the rows on screen, and the main thread's longest turn during a search. The search\n"
                    "as the user types times each text the field sends on the way to \"receipt 4711\" (goal: under\n"
                    "100 ms each) and checks the list's answers against the plain predicate evaluated in memory on\n"
                    "every document. The shell's search reference folds with lower() and finds with instr() over\n"
                    "the same eight fields and joins.\n");
        return 0;
    }
    qv::startModelSide();
    const int documents = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QString path = argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.filePath(QStringLiteral("Database.sqlite"));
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
        return 1;
    }
    QVManagedObjectContext moc(store);
    DocumentListModel model(&moc);
    std::printf("%-34s %13s %13s %13s %9s\n", "list query", "", "list", "sqlite3", "ratio");

    // The request to the answer on the main thread, best of three.
    auto timeQuery = [&](const QVFetchRequest &request) {
        double best = -1;
        for (int i = 0; i < 3; ++i) {
            model.setRequest(QVFetchRequest(QStringLiteral("DocumentEntity"), pred(QStringLiteral("FALSEPREDICATE"))));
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
    const auto byDate = QVDocumentListQuery::sortDescriptor(QStringLiteral("date"), false);
    const auto request = [&](const std::optional<QVPredicate> &node, const QString &search = {}) {
        return QVDocumentListQuery::fetchRequest(QVDocumentListQuery::listPredicate(node, search, std::nullopt),
                                                 byDate);
    };
    const QString order = QStringLiteral(" ORDER BY t.\"date\" DESC, t.\"Z_PK\"");
    double worst = 0;
    auto report = [&](const QString &step, const QVFetchRequest &req, const QString &sql) {
        const double ours = timeQuery(req);
        const double shell = benchstore::shellMs(path, {sql});
        row(step, ours, shell, model.count());
        if (shell > 0)
            worst = std::max(worst, ours / shell);
    };

    report(QStringLiteral("all, by date"), request(ListNode::livePredicate()),
           QStringLiteral("SELECT t.\"Z_PK\" FROM \"DocumentEntity\" AS t WHERE ") + live + order);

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
    QStringList perWord;
    for (const char *word : {"receipt", "4711"})
        perWord.append(QStringLiteral("(instr(lower(a.\"content\"), '%1') OR instr(lower(a.\"notes\"), '%1') OR "
                                      "instr(lower(t.\"title\"), '%1') OR instr(lower(t.\"name\"), '%1') OR "
                                      "instr(lower(t.\"currencyCode\"), '%1') OR instr(lower(c.\"title\"), '%1') OR "
                                      "instr(lower(s.\"title\"), '%1') OR EXISTS (SELECT 1 FROM "
                                      "\"Z_DocumentEntity_tags\" g JOIN \"TagEntity\" x ON x.\"Z_PK\" = g.\"Z_DST\" "
                                      "WHERE g.\"Z_SRC\" = t.\"Z_PK\" AND instr(lower(x.\"title\"), '%1')))")
                           .arg(QString::fromLatin1(word)));
    report(QStringLiteral("search \"receipt 4711\" in all"),
           request(ListNode::livePredicate(), QStringLiteral("receipt 4711")),
           QStringLiteral("SELECT t.\"Z_PK\" FROM \"DocumentEntity\" t LEFT JOIN \"Z_APART_DocumentEntity\" a ON "
                          "a.\"Z_PK\" = t.\"Z_PK\" LEFT JOIN \"CategoryEntity\" c ON c.\"Z_PK\" = t.\"category\" "
                          "LEFT JOIN \"SenderEntity\" s ON s.\"Z_PK\" = t.\"sender\" WHERE ") +
               live + QStringLiteral(" AND ") + perWord.join(QStringLiteral(" AND ")) + order);

    // Search as the user types: each text the field sends on the way to "receipt 4711", through the list model.
    const QString typed = QStringLiteral("receipt 4711");
    double slowest = 0;
    QString slowestText;
    for (qsizetype n = 1; n <= typed.size(); ++n) {
        const QString text = typed.left(n);
        if (text.endsWith(QLatin1Char(' ')))
            continue;
        const double ms = timeQuery(request(ListNode::livePredicate(), text));
        std::printf("  typed %-16s %8lld rows %10.2f ms\n", qPrintable(QStringLiteral("\"%1\"").arg(text)),
                    static_cast<long long>(model.count()), ms);
        if (ms > slowest) {
            slowest = ms;
            slowestText = text;
        }
    }
    std::printf("search as you type: slowest \"%s\" %.2f ms (goal < 100 ms: %s)\n", qPrintable(slowestText), slowest,
                slowest < 100 ? "met" : "MISSED");
    std::fflush(stdout);

    // The same answers as the plain predicate: each search's predicate evaluated in memory on every document
    // (the fields folded one by one, no index), beside the list's ids.
    bool same = true;
    for (const QString &text : {QStringLiteral("re"), QStringLiteral("receipt 4711"), QStringLiteral("-4711 47"),
                                QStringLiteral("sen 12"), QStringLiteral("usd"), QStringLiteral("\"pt 99\"")}) {
        const QVPredicate predicate =
            *QVDocumentListQuery::listPredicate(ListNode::livePredicate(), text, std::nullopt);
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
        model.setRequest(QVDocumentListQuery::fetchRequest(std::nullopt, byDate));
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
    double longest = 0;
    QElapsedTimer turn;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (turn.isValid())
            longest = std::max(longest, msSince(turn));
        turn.restart();
    });
    ticker.start();
    model.setRequest(request(ListNode::livePredicate(), QStringLiteral("receipt 4711")));
    model.waitForQuery();
    ticker.stop();
    std::printf("main thread's longest turn during a search: %.2f ms; queries within 2x of the shell: %s (worst "
                "%.2fx)\n",
                longest, worst <= 2 ? "met" : "MISSED", worst);
    store->close();
    return 0;
}
