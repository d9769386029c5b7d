// Sidebar benchmark. For each size: a library of that many generated documents (the library's own model, with
// its contacts, categories and tags); the sidebar's tree built as the render lane builds it; the badge pass as
// the badge lane counts it (grouped scans), beside one count per badge and beside the same grouped SQL run by
// the sqlite3 shell on the same file (the pass runs its queries side by side on two read connections,
// the shell one after another); then the library window shown offscreen while a simulated import inserts
// 1,000 documents in batches of 10 every 50 ms through the main context, and the main thread's longest stall
// (the largest gap between two ticks of a 1 ms timer) during that burst and the lanes' work it causes.
// Usage: sidebar_bench [DOCUMENTS...]   (default 10000 100000; --help prints this)

#include "bench/support/GeneratedStore.h"
#include "bench/support/StallMeter.h"

#include "window/main/LibraryWindowInstaller.h"
#include "window/main/QVMainViewController.h"
#include "window/main/QVOrdaloWindowController.h"
#include "window/sidebar/QVTreeFactory.h"

#include "app/QVAppDelegate.h"

#include "model/ModelStartup.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/store/QVManagedObjectContext.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {

const char *kUsage =
    "usage: sidebar_bench [DOCUMENTS...]\n"
    "  For each size (default 10000 100000): tree build, badge pass (grouped, one by one, sqlite3 shell) and the\n"
    "  main thread's longest stall during a simulated import burst (1,000 inserts, 10 every 50 ms).\n"
    "  The grouped pass runs its queries side by side on two read connections; the shell runs the same\n"
    "  SQL one statement after another.\n";

double bestOf3(const std::function<void()> &work)
{
    double best = -1;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        best = best < 0 ? ms : std::min(best, ms);
    }
    return best;
}

void row(const char *name, double ours, double shell)
{
    std::printf("  %-44s %9.2f ms   sqlite3 shell %9.2f ms   ratio %5.2f\n", name, ours, shell,
                shell > 0.01 ? ours / shell : 0.0);
}

// The grouped SQL a badge pass needs, written for the shell (bound values in place).
QStringList badgeSql(const QVTreeFactory::Options &options, const QDateTime &recent)
{
    const QString live = QStringLiteral("(t.\"archived\" IS NULL OR t.\"archived\" = 0)");
    const QString unconfirmed = live + QStringLiteral(" AND (t.\"confirmed\" IS NULL OR t.\"confirmed\" = 0)");
    const QString from = QStringLiteral("FROM \"DocumentEntity\" AS t WHERE ");
    QStringList sql{
        QStringLiteral("SELECT count(*) ") + from + unconfirmed,
        QStringLiteral("SELECT count(*) ") + from + live + QStringLiteral(" AND t.\"paymentDate\" IS NULL"),
        QStringLiteral("SELECT count(*) ") + from + live + QStringLiteral(" AND t.\"inbox\" = 1"),
        QStringLiteral("SELECT count(*) ") + from + live + QStringLiteral(" AND t.\"documentFile\" IS NULL"),
        QStringLiteral("SELECT count(*) ") + from + live +
            QStringLiteral(" AND t.\"importGroupDate\" >= %1").arg(recent.toMSecsSinceEpoch()),
    };
    if (options.showUnconfirmed) {
        // Every key of the unconfirmed documents in one scan, and the tags' join table, merged by the store
        // (their rows go to /dev/null, not the terminal).
        sql.append(QStringLiteral(".once /dev/null\nSELECT t.\"Z_PK\", t.\"date\", t.\"sender\", t.\"category\" ") +
                   from + unconfirmed);
        sql.append(QStringLiteral(".once /dev/null\nSELECT \"Z_SRC\", \"Z_DST\" FROM \"Z_DocumentEntity_tags\" "
                                  "ORDER BY 1, 2"));
    }
    return sql;
}

int runSize(int documents)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("Bench.ordalo"));
    const QString storePath = QDir(package).filePath(QVLibrary::kStoreFileName);
    std::printf("%d documents (generating…)\n", documents);
    std::fflush(stdout);
    if (!benchstore::makeLibrary(package, documents))
        return 1;

    QVOrdaloLibrary *library = benchstore::openLibrary(package, true);
    if (!library) {
        std::fprintf(stderr, "cannot open the library\n");
        return 1;
    }
    QVTreeFactory::Options options = QVTreeFactory::optionsFor(library);
    options.showUnconfirmed = true; // every year, period, contact, category and tag has a badge
    QVManagedObjectContext &moc = *library->moc();

    // The library window opened with the library: its own first tree and badge pass run before anything is
    // measured, so that they do not share the machine with the measured passes.
    auto *controller = dynamic_cast<QVOrdaloWindowController *>(library->windowControllers().front().get());
    QVMainViewController *main = controller ? controller->mainViewController() : nullptr;
    if (!main) {
        std::fprintf(stderr, "no library window\n");
        return 1;
    }
    QElapsedTimer wait;
    wait.start();
    while (!(main->appliedBadgeCount() > 0 && main->lanesIdle()) && wait.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    QVTreeNodes nodes;
    const double buildMs = bestOf3([&] { nodes = QVTreeFactory::generateContentOnWorkerThread(moc, options); });
    const auto requests = QVTreeFactory::badgeRequests(nodes);
    QHash<QString, qint64> counts;
    const double badgeMs = bestOf3([&] { counts = QVTreeFactory::countBadgesOnWorkerThread(requests, moc); });
    QElapsedTimer oneByOne;
    oneByOne.start();
    const auto reference = QVTreeFactory::countBadgesOneByOne(requests, moc);
    const double oneByOneMs = double(oneByOne.nsecsElapsed()) / 1e6;
    const double shell = benchstore::shellMs(storePath, badgeSql(options, QVTreeFactory::recentDate(moc, options)));
    std::printf("  %lld badges, grouped pass %s the one-by-one counts\n", qlonglong(requests.size()),
                counts == reference ? "equals" : "DIFFERS FROM");
    row("generateContent (tree build)", buildMs, shell);
    row("badge pass (grouped scans)", badgeMs, shell);
    row("badge pass (one count per badge)", oneByOneMs, shell);

    // An import burst through the main context.
    const int rebuildsBefore = main->appliedRebuildCount();
    const int passesBefore = main->appliedBadgeCount();

    benchsupport::StallMeter meter;
    int inserted = 0;
    QTimer burst;
    QList<QVManagedObject *> previous;
    QObject::connect(&burst, &QTimer::timeout, [&] {
        // The recognition of the previous batch ends (its dates and marks change: the tree and the badges
        // follow through the library's change observer), and the next batch is inserted.
        for (QVManagedObject *doc : std::as_const(previous)) {
            doc->setValue(QStringLiteral("date"), QDateTime::currentDateTime().addDays(-inserted % 700));
            doc->setValue(QStringLiteral("inbox"), inserted % 3 == 0);
        }
        previous.clear();
        for (int i = 0; i < 10; ++i, ++inserted) {
            QVManagedObject *doc = moc.insertObject(QStringLiteral("DocumentEntity"));
            doc->setValue(QStringLiteral("title"), QStringLiteral("Imported %1").arg(inserted));
            doc->setValue(QStringLiteral("importGroupDate"), QDateTime::currentDateTime());
            previous.append(doc);
        }
        if (inserted >= 1000)
            burst.stop();
    });
    burst.start(50);
    QElapsedTimer total;
    total.start();
    while ((burst.isActive() || !main->lanesIdle() || total.elapsed() < 7000) && total.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double longestStall = meter.stop();
    std::printf("  import burst: %d inserts, %d rebuilds and %d badge passes applied meanwhile\n", inserted,
                main->appliedRebuildCount() - rebuildsBefore, main->appliedBadgeCount() - passesBefore);
    row("main thread's longest stall during the burst", longestStall, shell);
    std::fflush(stdout);
    QVLibraryController::sharedController()->closeAllDocuments();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The arguments first: the usage needs no display.
    QList<int> sizes;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        bool ok = false;
        const int n = arg.toInt(&ok);
        if (!ok || n < 1) {
            std::fputs(kUsage, arg == QLatin1String("--help") ? stdout : stderr);
            return arg == QLatin1String("--help") ? 0 : 2;
        }
        sizes.append(n);
    }
    // Runs without a display: the window is measured offscreen unless a platform is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (sizes.isEmpty())
        sizes = {10000, 100000};
    QVUserDefaults::standardUserDefaults().registerDefaults(QVAppDelegate::registeredDefaults(QStringLiteral("1.0")));
    qv::startModelSide();
    qv::installLibraryWindow();
    int status = 0;
    QTimer::singleShot(0, [&] {
        for (int n : sizes)
            status |= runSize(n);
        app.quit();
    });
    app.exec();
    return status;
}
