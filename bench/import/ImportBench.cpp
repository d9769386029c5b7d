// Imports text PDFs into a fresh library through the import operation, once with one lane and once with eight,
// and runs `pdftotext` over the same files one after the other in the same run. Prints the time per document
// of each, the speed-up of eight lanes over one (goal: at least 5 on an 8-core machine) and the import's time per
// document over pdftotext's (goal: at most 3). Two controls say what the machine gives to eight processes at once:
// `xargs -P1` / `xargs -P8` over pdftotext of each file, whose processes mostly start up (mapping and linking a
// program is page-table work, which on a virtual machine without its own page tables goes through the host and
// scales badly); and the same over one bundle of many invoice pages, whose processes mostly read text, as the
// import's lanes do. The PDFs are made from one invoice template with different amounts.
// The imports and the work control run in rounds, each side in turn, and each takes its best time: on a shared
// machine both meet the same load. Each import also prints the CPU time the process spent in it and its page
// faults: far below the wall time, the lanes wait.
//   import_bench [--count N] [--lanes N] [--rounds R] [--keep FOLDER] [--only]
// Runs headless without a display.

#include "bench/support/GeneratedStore.h"

#include "import/QVImportOperation.h"
#include "import/QVImportSession.h"

#include "model/LibraryPresenter.h"
#include "model/ModelStartup.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"

#include "platform/queue/QVMainQueue.h"
#include "platform/queue/QVOperationQueue.h"
#include "platform/store/QVManagedObjectContext.h"
#include "platform/store/QVPersistentStoreCoordinator.h"

#include "kit/Log.h"
#include "kit/QVFileManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <sys/resource.h>

namespace {

// The work control's bundle: enough pages that each pdftotext process spends most of its time reading text.
constexpr int kBundlePages = 200;

class SilentPresenter : public LibraryPresenter {
public:
    QString runModal(const Alert &alert) override
    {
        std::fprintf(stderr, "alert: %s\n", qPrintable(alert.message));
        return {};
    }
};

// One invoice page; only the amounts and the number differ between the documents.
void drawInvoice(QPainter &painter, int number)
{
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    const int cents = 1000 + number * 137;
    const auto money = [](int hundredths) {
        return QStringLiteral("%1,%2").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QLatin1Char('0'));
    };
    const QStringList lines{QStringLiteral("Hardware Store Berlin GmbH"),
                            QStringLiteral("Main Street 12, 10115 Berlin"),
                            QStringLiteral("Rechnung Nr. 2024-%1").arg(number, 4, 10, QLatin1Char('0')),
                            QStringLiteral("Datum: 12.03.2024"), QString()};
    int y = 80;
    for (const QString &line : lines) {
        painter.drawText(60, y, line);
        y += 16;
    }
    for (int i = 1; i <= 12; ++i) {
        painter.drawText(60, y, QStringLiteral("%1  Schrauben, Packung zu %2 Stueck").arg(i).arg(i * 25));
        painter.drawText(420, y, money(cents * i / 78) + QStringLiteral(" EUR"));
        y += 16;
    }
    const int net = cents * 100 / 119;
    painter.drawText(60, y + 16, QStringLiteral("Nettobetrag %1 EUR").arg(money(net)));
    painter.drawText(60, y + 32, QStringLiteral("MwSt 19% %1 EUR").arg(money(cents - net)));
    painter.drawText(60, y + 48, QStringLiteral("Gesamtbetrag %1 EUR").arg(money(cents)));
}

// A PDF of that many invoice pages, numbered from the first.
void writeInvoices(const QString &path, int first, int pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    writer.setCreator(QStringLiteral("import bench"));
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        drawInvoice(painter, first + page);
    }
}

struct Usage {
    double cpu = 0;    // seconds
    long faults = 0;   // page faults without I/O: each one a trip through the host on a virtual machine
    long switches = 0; // times a thread waited (a lock, a disk sync, a hand-over)
};

Usage usageNow()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_minflt, usage.ru_nvcsw};
}

struct ImportRun {
    double seconds = -1;  // -1 when an item failed
    Usage used;           // of the whole process meanwhile
    double writerCpu = 0; // seconds the store's writes took of CPU (every lane's saves)
    qint64 writes = 0;    // transactions that wrote them
};

// Imports the files into a new library with that many lanes.
ImportRun importInto(const QString &package, const QStringList &files, int lanes)
{
    if (!QVOrdaloLibrary::createDocumentAtURL(QUrl::fromLocalFile(package)))
        return {};
    QVOrdaloLibrary *library = benchstore::openLibrary(package);
    if (!library)
        return {};
    auto session = std::make_shared<QVImportSession>();
    QVOperationQueue queue(QStringLiteral("import"));
    queue.setMaxConcurrentOperationCount(lanes);
    QEventLoop loop;
    queue.setOperationCountHandler([&loop](qint64 count) {
        if (count == 0)
            QVMainQueue::async([&loop] { loop.quit(); });
    });
    QList<std::shared_ptr<QVImportOperation>> operations;
    for (const QString &file : files) {
        auto operation = std::make_shared<QVImportOperation>();
        operation->setLibrary(library);
        operation->setImportSession(session);
        operation->setURL(QUrl::fromLocalFile(file));
        operations.append(operation);
    }
    QVPersistentStoreCoordinator *store = library->moc()->persistentStoreCoordinator();
    const double writerBefore = store->saveCpuSeconds();
    const qint64 writesBefore = store->saveCount();
    QElapsedTimer timer;
    timer.start();
    const Usage before = usageNow();
    for (const auto &operation : operations)
        queue.addOperation(operation);
    loop.exec();
    // The text index rows of the last documents wait for saves to pause: they are part of the import's work.
    store->waitForSearchIndex();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const Usage after = usageNow();
    const Usage used{after.cpu - before.cpu, after.faults - before.faults, after.switches - before.switches};
    const double writerCpu = store->saveCpuSeconds() - writerBefore;
    const qint64 writes = store->saveCount() - writesBefore;
    queue.setOperationCountHandler({});
    const bool complete = session->importCount() == files.size();
    if (!complete)
        std::fprintf(stderr, "%d of %d imported; %s\n", int(session->importCount()), int(files.size()),
                     qPrintable(session->errorMessages().join(QStringLiteral("; "))));
    QVLibraryController::sharedController()->closeAllDocuments();
    return {complete ? seconds : -1, used, writerCpu, writes};
}

// Seconds for `xargs -P LANES pdftotext FILE -` over the files: a control of what the machine gives to that
// many processes at once (on shared or busy cores, less than the lane count; where starting a process does not
// scale, much less).
double xargsPdftotextSeconds(const QStringList &files, int lanes)
{
    QProcess xargs;
    xargs.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    xargs.start(QStringLiteral("xargs"),
                {QStringLiteral("-0"), QStringLiteral("-P"), QString::number(lanes), QStringLiteral("-I{}"),
                 QStringLiteral("pdftotext"), QStringLiteral("-q"), QStringLiteral("{}"), QStringLiteral("-")});
    if (!xargs.waitForStarted())
        return -1;
    xargs.write(files.join(QChar(0)).toLocal8Bit() + '\0');
    xargs.closeWriteChannel();
    if (!xargs.waitForFinished(600000) || xargs.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

double pdftotextSeconds(const QStringList &files)
{
    QElapsedTimer timer;
    timer.start();
    for (const QString &file : files) {
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return -1;
        process.readAllStandardOutput();
    }
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral(ORDALO_PRODUCT_NAME));
    qv::setBundleIdentifier(QStringLiteral(ORDALO_BUNDLE_ID));
    // The entity model, the save road's handler and the library's look-ups: without them no library opens.
    qv::startModelSide();

    int count = 200;
    int lanes = 8;
    int rounds = 3;
    QString keep;
    bool only = false;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--count") && i + 1 < args.size())
            count = args[++i].toInt();
        else if (args[i] == QLatin1String("--lanes") && i + 1 < args.size())
            lanes = args[++i].toInt();
        else if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = args[++i].toInt();
        else if (args[i] == QLatin1String("--keep") && i + 1 < args.size())
            keep = args[++i];
        else if (args[i] == QLatin1String("--only"))
            only = true;
        else {
            const QString help =
                QStringLiteral(
                    "usage: import_bench [--count N] [--lanes N] [--rounds R] [--keep FOLDER] [--only]\n"
                    "Imports N text PDFs (default 200) made from one template into fresh libraries with one "
                    "lane and with N lanes (default 8), and prints the times per document and the speed-up "
                    "of N lanes over one (goal: at least 5 with 8 lanes).\n"
                    "References, over the same files in the same run: pdftotext FILE - one file after the "
                    "other (each started from this program), the import's time per document over it (goal: "
                    "at most 3); and two controls of the speed-up, each `xargs -P1` and `xargs -P N` running "
                    "pdftotext FILE - (text read and thrown away), whose ratio says what the machine gives to "
                    "N processes at once. The start-up control runs it once per imported file: a one-page "
                    "PDF's text is read in well under a millisecond, so its processes mostly start up, and "
                    "starting a process (mapping and linking the program, page-table work) scales badly "
                    "where a virtual machine has the host do that work. The work control runs it 2 x N times "
                    "over one bundle of %1 invoice pages: its processes mostly read text, "
                    "as the import's lanes do, so its ratio is what the machine gives N workers and the "
                    "one the goal is judged against (it asks for at least 6 with 8). Where a control stays "
                    "below 6, the speed-up is also given as a share of its speed-up (goal: at least 5/6 of the "
                    "work control's).\n"
                    "Rounds (R, default 3): the imports and the work control run in turn, in each round the "
                    "control with -P1, the import with one lane, the control with -P N, the import with N "
                    "lanes, so that both sides meet the same load of a shared machine; each of the four "
                    "takes its best time over the rounds (each round's figures are printed as they come). "
                    "Every process runs on the CPUs the bench was given (taskset), the controls' as ours. "
                    "The best import lines also give the CPU time of the process during the import beside "
                    "its wall time, its page faults and the times its threads waited, and the CPU time the "
                    "store's writes of every lane's saves took per PDF, with the transactions they went in.\n"
                    "--only: runs the import with N lanes alone, without references (for a profiler).\n")
                    .arg(kBundlePages);
            std::fputs(qPrintable(help), stderr);
            return args[i] == QLatin1String("--help") ? 0 : 2;
        }
    }
    if (count < 1 || lanes < 1 || rounds < 1)
        return 2;
    // Info lines of every import would cost time on the terminal; warnings and errors still show.
    qv::log::setSink([](qv::log::Level level, const char *, const QString &message) {
        if (level <= qv::log::Level::Warning)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    SilentPresenter presenter;
    LibraryPresenter::setCurrent(&presenter);

    QTemporaryDir temporary;
    const QString folder = keep.isEmpty() ? temporary.path() : keep;
    QDir().mkpath(folder + QStringLiteral("/pdf"));
    QStringList files;
    for (int i = 0; i < count; ++i) {
        files.append(QStringLiteral("%1/pdf/invoice-%2.pdf").arg(folder).arg(i, 4, 10, QLatin1Char('0')));
        writeInvoices(files.last(), i, 1);
    }
    std::printf("import_bench: %d text PDFs, %d cores\n", count, QThread::idealThreadCount());
    if (only) {
        const ImportRun run = importInto(folder + QStringLiteral("/Only.ordalo"), files, lanes);
        if (run.seconds < 0)
            return 1;
        std::printf("import, %d lanes: %8.2f ms per PDF, %.2f s of CPU in %.2f s, %ld page faults, %ld waits; store "
                    "writes %.3f ms of CPU per PDF in %lld transactions\n",
                    lanes, run.seconds * 1000 / count, run.used.cpu, run.seconds, run.used.faults, run.used.switches,
                    run.writerCpu * 1000 / count, static_cast<long long>(run.writes));
        return 0;
    }
    const QString bundle = folder + QStringLiteral("/pdf/bundle.pdf");
    writeInvoices(bundle, 0, kBundlePages);
    const QStringList bundleRuns(2 * lanes, bundle);

    const double reference = pdftotextSeconds(files);
    const double controlOne = xargsPdftotextSeconds(files, 1);
    const double controlMany = xargsPdftotextSeconds(files, lanes);
    if (reference < 0 || controlOne < 0 || controlMany < 0) {
        std::fprintf(stderr, "import_bench: a reference run failed\n");
        return 1;
    }
    // The speed-up and its work control in rounds, each side in turn, so that both meet the same load of a shared
    // machine; the best time of each over the rounds.
    ImportRun bestOne;
    ImportRun bestMany;
    double workOne = -1;
    double workMany = -1;
    const auto keepBest = [](ImportRun &best, const ImportRun &run) {
        if (best.seconds < 0 || run.seconds < best.seconds)
            best = run;
    };
    const auto keepLeast = [](double &best, double seconds) { best = best < 0 ? seconds : std::min(best, seconds); };
    for (int round = 1; round <= rounds; ++round) {
        const double roundWorkOne = xargsPdftotextSeconds(bundleRuns, 1);
        const ImportRun oneRun = importInto(folder + QStringLiteral("/One-%1.ordalo").arg(round), files, 1);
        const double roundWorkMany = xargsPdftotextSeconds(bundleRuns, lanes);
        const ImportRun manyRun = importInto(folder + QStringLiteral("/Many-%1.ordalo").arg(round), files, lanes);
        if (roundWorkOne < 0 || roundWorkMany < 0 || oneRun.seconds < 0 || manyRun.seconds < 0) {
            std::fprintf(stderr, "import_bench: a run failed\n");
            return 1;
        }
        std::printf("round %d: import 1 lane %.2f, %d lanes %.2f ms per PDF (speed-up %.2f); work control %.2f "
                    "(-P1 %.1f, -P%d %.1f ms per run)\n",
                    round, oneRun.seconds * 1000 / count, lanes, manyRun.seconds * 1000 / count,
                    oneRun.seconds / manyRun.seconds, roundWorkOne / roundWorkMany,
                    roundWorkOne * 1000 / double(bundleRuns.size()), lanes,
                    roundWorkMany * 1000 / double(bundleRuns.size()));
        std::fflush(stdout);
        keepBest(bestOne, oneRun);
        keepBest(bestMany, manyRun);
        keepLeast(workOne, roundWorkOne);
        keepLeast(workMany, roundWorkMany);
    }
    const double one = bestOne.seconds;
    const double many = bestMany.seconds;
    const auto importLine = [count](const char *label, const ImportRun &run) {
        std::printf("%s %8.2f ms per PDF   (%.2f s of CPU in %.2f s; %ld page faults, %ld waits; store writes "
                    "%.3f ms of CPU per PDF in %lld transactions)\n",
                    label, run.seconds * 1000 / count, run.used.cpu, run.seconds, run.used.faults, run.used.switches,
                    run.writerCpu * 1000 / count, static_cast<long long>(run.writes));
    };
    std::printf("best of %d rounds each:\n", rounds);
    std::printf("pdftotext, one after the other: %8.2f ms per PDF\n", reference * 1000 / count);
    importLine("import, 1 lane:                ", bestOne);
    importLine(qPrintable(QStringLiteral("import, %1 lanes:").arg(lanes).leftJustified(31)), bestMany);
    const double speedUp = one / many;
    std::printf("speed-up of %d lanes over 1:     %8.2f   (goal: at least 5 with 8 lanes on 8 cores)\n", lanes,
                speedUp);
    std::printf("import (1 lane) / pdftotext:    %8.2f   (goal: at most 3)\n", one / reference);
    const double control = controlOne / controlMany;
    std::printf("start-up control: xargs -P1 pdftotext:   %8.2f ms per PDF\n", controlOne * 1000 / count);
    std::printf("start-up control: xargs -P%d pdftotext:   %8.2f ms per PDF\n", lanes, controlMany * 1000 / count);
    std::printf("start-up control speed-up of -P%d over -P1: %6.2f\n", lanes, control);
    std::printf("import speed-up / start-up control speed-up: %6.3f\n", speedUp / control);
    const double work = workOne / workMany;
    const qsizetype runs = bundleRuns.size();
    std::printf("work control: xargs -P1 pdftotext, %d pages:   %8.2f ms per run (%lld runs)\n", kBundlePages,
                workOne * 1000 / double(runs), static_cast<long long>(runs));
    std::printf("work control: xargs -P%d pdftotext, %d pages:   %8.2f ms per run\n", lanes, kBundlePages,
                workMany * 1000 / double(runs));
    std::printf("work control speed-up of -P%d over -P1: %6.2f   (the machine gives %s)\n", lanes, work,
                work >= 6 ? "enough for the goal" : "less than 6: compare the share below");
    // The goal's 5x where the machine gives 6x, as a share: what it asks for on a machine that gives less.
    std::printf("import speed-up / work control speed-up: %6.3f   (goal: at least 5/6 = 0.833)\n", speedUp / work);
    LibraryPresenter::setCurrent(nullptr);
    return 0;
}
