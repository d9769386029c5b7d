// Inspector benchmark: a generated library of N documents (default 1000) made through the library's own model,
// all of them shown at once in the inspector's documents object. Timed on the main thread, as the window runs
// them: reading every field the panes show (the common value or the multiple-values marker), then an edit of
// the notes and an edit of the category of all of them, each one undo step and one save of the main context.
// Beside each edit, the sqlite3 shell runs one UPDATE of the same rows on a copy of the same store (the fastest
// of three rounds). The whole edit blocks the main thread, so its time is the main thread's stall.
// Usage: inspector_bench [documents]   (--help prints this)

#include "window/inspector/InspectedDocuments.h"

#include "model/DocumentEntity.h"
#include "model/ModelStartup.h"
#include "model/QVLibraryController.h"
#include "model/QVManagedObjectContextKit.h"
#include "model/QVManagedObjectKit.h"
#include "model/QVOrdaloLibrary.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

const char *kUsage = "Usage: inspector_bench [documents]\n"
                     "Shows a generated library's documents (default 1000) at once in the inspector's documents object "
                     "and times reading every field, an edit of the notes and an edit of the category of all of them "
                     "(one undo step and one save each), beside the sqlite3 shell running one UPDATE of the same rows "
                     "on a copy of the store.\n";

QVOrdaloLibrary *openLibrary(const QString &path)
{
    QVOrdaloLibrary *opened = nullptr;
    QVLibraryController::sharedController()->openDocument(
        QUrl::fromLocalFile(path), false, [&](QVOrdaloLibrary *library, bool, const QVError &) { opened = library; });
    return opened;
}

// The fastest of three rounds of the statement in one sqlite3 process, by its ".timer" real time.
double shellMs(const QString &path, const QString &statement)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {path});
    QByteArray script = ".timer on\n";
    for (int round = 0; round < 3; ++round)
        script += "BEGIN;\n" + statement.toUtf8() + ";\nCOMMIT;\n";
    shell.write(script);
    shell.closeWriteChannel();
    shell.waitForFinished(-1);
    static const QRegularExpression timer(QStringLiteral("Run Time: real ([0-9.]+)"));
    QList<double> times;
    for (const QString &line : QString::fromUtf8(shell.readAllStandardOutput()).split(u'\n'))
        if (const auto match = timer.match(line); match.hasMatch())
            times.append(match.captured(1).toDouble() * 1000.0);
    double best = -1;
    for (qsizetype i = 0; i + 2 < times.size(); i += 3) {
        const double round = times[i] + times[i + 1] + times[i + 2];
        best = best < 0 ? round : std::min(best, round);
    }
    return best;
}

template <class F> double timed(F &&work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

void row(const char *step, double ours, double shell)
{
    if (shell > 0)
        std::printf("%-40s %10.1f ms %10.1f ms %8.1fx\n", step, ours, shell, ours / shell);
    else
        std::printf("%-40s %10.1f ms %13s\n", step, ours, "-");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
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
    QVOrdaloLibrary *library = openLibrary(path);
    if (!library) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        auto *document = qv::makeWithMOC<DocumentEntity>(*library->moc());
        document->setTitle(QStringLiteral("Receipt %1").arg(i));
        document->setGross(QVDecimal::fromInteger(1000 + i, 2));
        document->setCurrencyCode(QStringLiteral("EUR"));
    }
    library->moc()->save();
    QVLibraryController::sharedController()->closeAllDocuments();
    const QString copy = dir.filePath(QStringLiteral("reference.sqlite"));
    QFile::copy(QDir(path).filePath(QStringLiteral("Database.sqlite")), copy);
    library = openLibrary(path);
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
    std::printf("%d documents shown at once               ours          sqlite3 shell   ratio\n", count);
    InspectedDocuments shown(&moc, *ids);
    row("read every field (first, from the store)", timed([&] {
            for (const char *key : {"title", "referenceNumber", "date", "paymentDate", "gross", "tax", "currencyCode",
                                    "notes", "tags", "sender", "category", "credit"})
                shown.property(key);
        }),
        -1);
    row("read every field again", timed([&] {
            for (const char *key : {"title", "referenceNumber", "date", "paymentDate", "gross", "tax", "currencyCode",
                                    "notes", "tags", "sender", "category", "credit"})
                shown.property(key);
        }),
        -1);
    row("notes of all (one undo step, saved)", timed([&] { shown.setNotes(QStringLiteral("checked")); }),
        shellMs(copy, QStringLiteral("UPDATE \"DocumentEntity\" SET \"notes\" = 'checked'")));
    row("category of all (found or made, saved)", timed([&] { shown.setCategory(QStringLiteral("Office")); }), -1);
    QVLibraryController::sharedController()->closeAllDocuments();
    return 0;
}
