// Inspector benchmark: a generated library of N documents (default 1000) made through the library's own model,
// with contacts, categories, tags, notes, tax lines and recognised text as in a library in use, all of them shown
// at once in the inspector's documents object. Timed on the main thread, as the window runs them (its wall time,
// the stall, and the CPU time it spent): reading every field the panes show (the common value or the
// multiple-values marker, the tax pane's rows), then an edit of the notes, of the category and of the contact of
// all of them, each one undo step and one save of the main context. Beside each, the sqlite3 shell does the same
// work on a copy of the same store in one transaction (the fastest of three rounds): one SELECT of every field
// with its joins; the notes written into the table that holds them and into their text index; the category or
// contact found by its title and set with the change date on every row. The whole edit blocks the main thread,
// so its time is the main thread's stall (goal: under 100 ms).
// Usage: inspector_bench [documents]   (--help prints this)

#include "bench/support/BenchClock.h"
#include "bench/support/GeneratedStore.h"

#include "window/inspector/InspectedDocuments.h"

#include "model/CategoryEntity.h"
#include "model/DocumentEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/ManagedObjectKit.h"
#include "model/ModelStartup.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"
#include "model/SenderEntity.h"
#include "model/TagEntity.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

const char *kUsage = "Usage: inspector_bench [documents]\n"
                     "Shows a generated library's documents (default 1000) at once in the inspector's documents object "
                     "(with contacts, categories, tags, notes and tax lines) and times reading every field and an "
                     "edit of the notes, the category and the contact of all of them (one undo step and one save "
                     "each; the main thread's stall in wall time, goal under 100 ms, and its CPU time), beside the "
                     "sqlite3 shell doing the same reads and writes on a copy of the store, each in one transaction: "
                     "one SELECT of every field with its joins, the notes into "
                     "their table and their text index, the category or contact found by title and set with the change "
                     "date on every row "
                     "(fastest of three rounds).\n";

// The shell's time for the statements as one transaction, the fastest of three rounds (the support's one way of
// timing the shell).
double shellMs(const QString &path, const QStringList &statements)
{
    return benchstore::shellMs(path, QStringList{QStringLiteral("BEGIN")} + statements +
                                         QStringList{QStringLiteral("COMMIT")});
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The main thread's stall (wall time) and the CPU time it spent in it: on a loaded machine the wall time also
// counts the waits for a core.
struct Timing {
    double wall = 0;
    double cpu = 0;
};

template <class F> Timing timed(F &&work)
{
    QElapsedTimer timer;
    const double cpu = threadCpuMs();
    timer.start();
    work();
    return {benchsupport::msSince(timer), threadCpuMs() - cpu};
}

// The shell's clock counts whole milliseconds: a round under one shows as "< 1.0 ms" without a ratio.
void row(const char *step, Timing ours, double shell)
{
    std::printf("%-40s %9.1f ms %9.1f ms", step, ours.wall, ours.cpu);
    if (shell >= 1.0)
        std::printf(" %9.1f ms %7.1fx\n", shell, ours.wall / shell);
    else
        std::printf(" %12s\n", "< 1.0 ms");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // Nothing is shown: it runs offscreen by itself.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.size() > 1) {
        std::printf("%s", kUsage);
        return args.contains(QStringLiteral("--help")) ? 0 : 2;
    }
    const int count = args.isEmpty() ? 1000 : args.first().toInt();
    if (count <= 0) {
        std::printf("%s", kUsage);
        return 2;
    }
    qv::startModelSide();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Bench.ordalo"));
    QVOrdaloLibrary::createDocumentAtURL(QUrl::fromLocalFile(path));
    QVOrdaloLibrary *library = benchstore::openLibrary(path);
    if (!library) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    // As a library in use: most documents have a contact and a category, some tags, notes and a tax line; the
    // category and contact the edits set exist already, so both sides find them.
    QList<SenderEntity *> senders;
    for (int i = 0; i < 50; ++i) {
        senders.append(qv::makeWithMOC<SenderEntity>(*library->moc()));
        senders.last()->setTitle(i ? QStringLiteral("Contact %1").arg(i) : QStringLiteral("Stadtwerke"));
    }
    QList<CategoryEntity *> categories;
    for (int i = 0; i < 10; ++i) {
        categories.append(qv::makeWithMOC<CategoryEntity>(*library->moc()));
        categories.last()->setTitle(i ? QStringLiteral("Category %1").arg(i) : QStringLiteral("Office"));
    }
    QList<TagEntity *> tags;
    for (int i = 0; i < 8; ++i) {
        tags.append(qv::makeWithMOC<TagEntity>(*library->moc()));
        tags.last()->setTitle(QStringLiteral("Tag %1").arg(i));
    }
    for (int i = 0; i < count; ++i) {
        auto *document = qv::makeWithMOC<DocumentEntity>(*library->moc());
        document->setTitle(QStringLiteral("Receipt %1").arg(i));
        document->setGross(QVDecimal::fromInteger(1190 + i, 2));
        document->setCurrencyCode(QStringLiteral("EUR"));
        document->setTaxForRate(QVDecimal::fromInteger(190 + i % 7, 2), QVDecimal::fromInteger(19));
        if (i % 10)
            document->setSender(senders[i % senders.size()]);
        if (i % 5)
            document->setCategory(categories[i % categories.size()]);
        if (i % 3 == 0)
            document->addTag(tags[i % tags.size()]);
        if (i % 7 == 0)
            document->addTag(tags[(i + 3) % tags.size()]);
        if (i % 4 == 0)
            document->setValue(QStringLiteral("notes"), QStringLiteral("Paid by card, receipt %1").arg(i));
        // The recognised text of a one-page receipt, which the search index holds beside the notes.
        document->setValue(QStringLiteral("content"),
                           QStringLiteral("Item %1 qty 1 price 9.99 EUR total incl. VAT 19% ").arg(i).repeated(40));
    }
    library->moc()->save();
    QVLibraryController::sharedController()->closeAllDocuments();
    const QString copy = dir.filePath(QStringLiteral("reference.sqlite"));
    QFile::copy(QDir(path).filePath(QStringLiteral("Database.sqlite")), copy);
    library = benchstore::openLibrary(path);
    if (!library) {
        std::fprintf(stderr, "cannot reopen %s\n", qPrintable(path));
        return 1;
    }
    QVManagedObjectContext &moc = *library->moc();
    const auto ids = moc.fetchObjectIDs(QVFetchRequest(DocumentEntity::entityName()));
    if (!ids || ids->size() != count) {
        std::fprintf(stderr, "cannot read the documents back\n");
        return 1;
    }
    std::printf("%-40s %12s %12s %12s %8s\n", qPrintable(QStringLiteral("%1 documents shown at once").arg(count)),
                "ours (wall)", "(CPU)", "sqlite3", "ratio");
    InspectedDocuments shown(&moc, *ids);
    // What the panes read: the fields of every row, the notes from their table, the titles of contact,
    // category and tags.
    const QString readAll = QStringLiteral(
        ".once /dev/null\nSELECT d.\"title\", d.\"name\", d.\"date\", d.\"paymentDate\", d.\"gross\", d.\"tax\", "
        "d.\"currencyCode\", a.\"notes\", d.\"credit\", d.\"countryString\", s.\"title\", c.\"title\", (SELECT "
        "group_concat(t.\"title\", ', ') FROM \"Z_DocumentEntity_tags\" g JOIN \"TagEntity\" t ON t.\"Z_PK\" = "
        "g.\"Z_DST\" WHERE g.\"Z_SRC\" = d.\"Z_PK\"), (SELECT group_concat(v.\"percent\" || ':' || v.\"amount\") "
        "FROM \"TaxValueEntity\" v WHERE v.\"document\" = d.\"Z_PK\") FROM \"DocumentEntity\" d LEFT JOIN "
        "\"Z_APART_DocumentEntity\" a "
        "ON a.\"Z_PK\" = d.\"Z_PK\" LEFT JOIN \"SenderEntity\" s ON s.\"Z_PK\" = d.\"sender\" LEFT JOIN "
        "\"CategoryEntity\" c ON c.\"Z_PK\" = d.\"category\"");
    const double shellRead = shellMs(copy, {readAll});
    const auto readEveryField = [&] {
        for (const char *key : {"title", "referenceNumber", "date", "paymentDate", "gross", "tax", "currencyCode",
                                "notes", "tags", "sender", "category", "credit", "iban"})
            shown.property(key);
        // The tax pane's rows, one per rate of the library.
        for (const int rate : {19, 7})
            shown.taxForRate(QVDecimal::fromInteger(rate));
    };
    row("read every field (first, from the store)", timed(readEveryField), shellRead);
    row("read every field again", timed(readEveryField), shellRead);
    const QString now = QString::number(QDateTime::currentSecsSinceEpoch());
    row("notes of all (one undo step, saved)", timed([&] { shown.setNotes(QStringLiteral("checked")); }),
        shellMs(copy, {QStringLiteral("INSERT INTO \"Z_APART_DocumentEntity\" (\"Z_PK\", \"notes\") SELECT \"Z_PK\", "
                                      "'checked %1' FROM \"DocumentEntity\" WHERE 1 ON CONFLICT (\"Z_PK\") DO UPDATE "
                                      "SET \"notes\" = excluded.\"notes\"")
                           .arg(benchstore::kRound),
                       // The notes are searched: their text index follows them.
                       QStringLiteral("UPDATE \"Z_SEARCH_DocumentEntity_by_notes\" SET \"notes\" = 'checked %1'")
                           .arg(benchstore::kRound)}));
    row("category of all (found, saved)", timed([&] { shown.setCategory(QStringLiteral("office")); }),
        shellMs(copy, {QStringLiteral("UPDATE \"DocumentEntity\" SET \"category\" = (SELECT \"Z_PK\" FROM "
                                      "\"CategoryEntity\" WHERE lower(\"title\") = 'office' LIMIT 1), "
                                      "\"dateUpdated\" = %2 + %1")
                           .arg(benchstore::kRound, now)}));
    row("contact of all (found, saved)", timed([&] { shown.setSender(QStringLiteral("stadtwerke")); }),
        shellMs(copy, {QStringLiteral("UPDATE \"DocumentEntity\" SET \"sender\" = (SELECT \"Z_PK\" FROM "
                                      "\"SenderEntity\" WHERE lower(\"title\") = 'stadtwerke' LIMIT 1), "
                                      "\"dateUpdated\" = %2 + %1")
                           .arg(benchstore::kRound, now)}));
    QVLibraryController::sharedController()->closeAllDocuments();
    return 0;
}
