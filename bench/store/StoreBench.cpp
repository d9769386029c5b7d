// Store benchmark: a generated library of 100,000 documents made through the library's own model; each step
// timed through the store layer and, side by side, through the sqlite3 shell running the equivalent SQL on the
// same file (".timer on" query time, so the shell's own start-up is not counted except for "open").
// Usage: store_bench [documents] [store path]   (--help prints this)

#include "model/OrdaloModel.h"
#include "model/QVDataSearchPredicate.h"

#include "bench/support/BenchClock.h"
#include "bench/support/GeneratedStore.h"

#include "platform/store/QVManagedObjectContext.h"

#include "kit/QVDecimal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>

namespace {

using benchsupport::msSince;
// The library's own model, indexes and all.
std::shared_ptr<const QVManagedObjectModel> libraryModel()
{
    return OrdaloModel::sharedModel();
}

QVPredicate pred(const QString &format, const QVariantList &args = {})
{
    return *QVPredicate::parse(format, args);
}

void row(const char *step, double ours, double shell)
{
    std::printf("%-34s %10.2f ms %10.2f ms %8.2fx\n", step, ours, shell, shell > 0 ? ours / shell : 0.0);
    std::fflush(stdout);
}

// CPU time of the calling thread: on a busy machine the wall time of a step includes waiting.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// The fastest of three runs, as for the shell.
double bestOf3(const std::function<void()> &step)
{
    double best = -1;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        step();
        best = best < 0 ? msSince(t) : std::min(best, msSince(t));
    }
    return best;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--help") {
        std::printf("Usage: store_bench [documents] [store path]\n"
                    "Builds a library of the given number of documents (100000) through the library's model, then\n"
                    "prints each step's time beside the sqlite3 shell running the same SQL on the same file.\n");
        return 0;
    }
    const int documents = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QString path = argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.filePath(QStringLiteral("Database.sqlite"));
    if (!QFile::exists(path)) {
        QElapsedTimer t;
        t.start();
        benchstore::generate(path, documents);
        std::printf("generated %d documents in %.0f ms: %s\n", documents, msSince(t), qPrintable(path));
    }
    std::printf("%-34s %13s %13s %9s\n", "step", "store", "sqlite3", "ratio");

    int result = 0;
    QTimer::singleShot(0, [&] {
        // Open: model check, metadata, sequences and a first count, against the shell opening the file
        // and counting (process start included on its side).
        QElapsedTimer t;
        t.start();
        QVError error;
        auto store = QVPersistentStoreCoordinator::open(path, libraryModel(), &error);
        if (!store) {
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
            result = 1;
            app.quit();
            return;
        }
        QVManagedObjectContext moc(store);
        moc.setSavesAtEndOfTurn(false);
        const auto total = moc.count(QVFetchRequest(QStringLiteral("DocumentEntity")));
        const double openMs = msSince(t);
        double shellWall = 0;
        benchstore::shellMs(path, {QStringLiteral("SELECT count(*) FROM \"DocumentEntity\"")}, &shellWall);
        row("open + first count (wall)", openMs, shellWall);

        const QDateTime from(QDate(2019, 1, 1), QTime(0, 0), Qt::UTC);
        QVFetchRequest inbox(QStringLiteral("DocumentEntity"),
                             pred(QStringLiteral("(archived == nil OR archived == false) AND confirmed <> TRUE AND "
                                                 "date >= %@"),
                                  {from}));
        std::optional<qint64> n;
        const double countMs = bestOf3([&] { n = moc.count(inbox); });
        // The SQL the layer runs, with its bound values written in.
        row("count with a predicate", countMs,
            benchstore::shellMs(
                path, {QStringLiteral("SELECT count(*) FROM \"DocumentEntity\" AS t WHERE ((t.\"archived\" IS NULL "
                                      "OR t.\"archived\" IS 0) AND t.\"confirmed\" IS NOT 1 AND t.\"date\" >= %1)")
                           .arg(from.toMSecsSinceEpoch())}));

        // Badge pass: the sidebar's numbers (its years and periods, contacts, categories and tags over the
        // unconfirmed documents, and its filters), one scan for every grouped key and one count per filter, on
        // this one thread (the sidebar spreads them over two).
        const auto unconfirmed =
            pred(QStringLiteral("(archived == nil OR archived == false) AND (confirmed == nil OR confirmed == false)"));
        const QStringList groupKeys{QStringLiteral("date"), QStringLiteral("sender"), QStringLiteral("category"),
                                    QStringLiteral("tags")};
        const QStringList filters{QStringLiteral("(archived == nil OR archived == false) AND paymentDate == nil"),
                                  QStringLiteral("(archived == nil OR archived == false) AND inbox == TRUE"),
                                  QStringLiteral("(archived == nil OR archived == false) AND documentFile == nil")};
        int badges = 0;
        auto badgePass = [&] {
            badges = 0;
            const auto groups =
                moc.countGrouped(QVFetchRequest(QStringLiteral("DocumentEntity"), unconfirmed), groupKeys);
            for (const auto &key : groups.value_or(QList<QList<QPair<QVariant, qint64>>>{}))
                badges += int(key.size());
            moc.count(QVFetchRequest(QStringLiteral("DocumentEntity"), unconfirmed));
            ++badges;
            for (const QString &format : filters) {
                moc.count(QVFetchRequest(QStringLiteral("DocumentEntity"), pred(format)));
                ++badges;
            }
        };
        const double badgeMs = bestOf3(badgePass);
        // The SQL the layer runs, with its bound values written in (rows of the scans to /dev/null).
        const QString live = QStringLiteral("(t.\"archived\" IS NULL OR t.\"archived\" IS 0)");
        const QString open = QStringLiteral("(%1 AND (t.\"confirmed\" IS NULL OR t.\"confirmed\" IS 0))").arg(live);
        const QStringList badgeSql{
            QStringLiteral(".once /dev/null\nSELECT t.\"Z_PK\", t.\"date\", t.\"sender\", t.\"category\" FROM "
                           "\"DocumentEntity\" AS t WHERE %1")
                .arg(open),
            QStringLiteral(".once /dev/null\nSELECT \"Z_SRC\", \"Z_DST\" FROM \"Z_DocumentEntity_tags\" ORDER BY 1, 2"),
            QStringLiteral("SELECT count(*) FROM \"DocumentEntity\" AS t WHERE %1").arg(open),
            QStringLiteral("SELECT count(*) FROM \"DocumentEntity\" AS t WHERE (%1 AND t.\"paymentDate\" IS NULL)")
                .arg(live),
            QStringLiteral("SELECT count(*) FROM \"DocumentEntity\" AS t WHERE (%1 AND t.\"inbox\" IS 1)").arg(live),
            QStringLiteral("SELECT count(*) FROM \"DocumentEntity\" AS t WHERE (%1 AND t.\"documentFile\" IS NULL)")
                .arg(live)};
        row(qPrintable(QStringLiteral("badge pass (%1 counts)").arg(badges)), badgeMs,
            benchstore::shellMs(path, badgeSql));
        const double cpuBefore = threadCpuMs();
        badgePass();
        std::printf("  badge pass CPU time: %.2f ms\n", threadCpuMs() - cpuBefore);

        QVFetchRequest byDate(QStringLiteral("DocumentEntity"),
                              pred(QStringLiteral("archived == nil OR archived == false")));
        byDate.sortDescriptors = {QVSortDescriptor::by(QStringLiteral("date"), false)};
        std::optional<QList<QVManagedObjectID>> ids;
        const double idsMs = bestOf3([&] { ids = moc.fetchObjectIDs(byDate); });
        row("fetch ids sorted by date", idsMs,
            benchstore::shellMs(
                path, {QStringLiteral("SELECT t.\"Z_PK\" FROM \"DocumentEntity\" AS t WHERE t.\"archived\" IS "
                                      "NULL OR t.\"archived\" = 0 ORDER BY t.\"date\" DESC, t.\"Z_PK\"")}));

        // A search over the eight text fields, as the library's search text makes it.
        const auto search = QVDataSearchPredicate().predicateFromSearchString(QStringLiteral("receipt 4711"));
        QVFetchRequest searchRequest(QStringLiteral("DocumentEntity"), search);
        std::optional<QList<QVManagedObjectID>> found;
        const double searchMs = bestOf3([&] { found = moc.fetchObjectIDs(searchRequest); });
        // The shell has no folding function: its reference folds with lower() and finds with instr() over the
        // same eight fields and joins.
        QStringList perWord;
        for (const char *word : {"receipt", "4711"})
            perWord.append(
                QStringLiteral("(instr(lower(a.\"content\"), '%1') OR instr(lower(a.\"notes\"), '%1') OR "
                               "instr(lower(t.\"title\"), '%1') OR instr(lower(t.\"name\"), '%1') OR "
                               "instr(lower(t.\"currencyCode\"), '%1') OR instr(lower(c.\"title\"), '%1') OR "
                               "instr(lower(s.\"title\"), '%1') OR EXISTS (SELECT 1 FROM \"Z_DocumentEntity_tags\" g "
                               "JOIN \"TagEntity\" x ON x.\"Z_PK\" = g.\"Z_DST\" WHERE g.\"Z_SRC\" = t.\"Z_PK\" AND "
                               "instr(lower(x.\"title\"), '%1')))")
                    .arg(QString::fromLatin1(word)));
        const QString searchShell =
            QStringLiteral("SELECT t.\"Z_PK\" FROM \"DocumentEntity\" t LEFT JOIN \"Z_APART_DocumentEntity\" a ON "
                           "a.\"Z_PK\" = t.\"Z_PK\" LEFT JOIN \"CategoryEntity\" c ON c.\"Z_PK\" = t.\"category\" "
                           "LEFT JOIN \"SenderEntity\" s ON s.\"Z_PK\" = t.\"sender\" WHERE ") +
            perWord.join(QStringLiteral(" AND "));
        row("search (8 text fields, 2 words)", searchMs, benchstore::shellMs(path, {searchShell}));
        const qint64 foundCount = found ? found->size() : -1;

        // The main thread's longest wait for a count while a background context runs searches.
        std::atomic<bool> searching = true;
        std::thread background([&] {
            QVManagedObjectContext child(&moc);
            while (searching)
                child.fetchObjectIDs(searchRequest);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        double longest = 0;
        double longestCpu = 0;
        QElapsedTimer window;
        window.start();
        while (window.elapsed() < 2000) {
            QElapsedTimer one;
            const double cpu = threadCpuMs();
            one.start();
            moc.count(QVFetchRequest(QStringLiteral("DocumentEntity")));
            if (msSince(one) > longest) {
                longest = msSince(one);
                longestCpu = threadCpuMs() - cpu;
            }
        }
        searching = false;
        background.join();
        double countShell = benchstore::shellMs(path, {QStringLiteral("SELECT count(*) FROM \"DocumentEntity\"")});
        row("main count during a search (max)", longest, countShell);
        // Wall time far above CPU time is time spent off the processor: waiting for a lock or for a core.
        std::printf("  of which CPU time: %.2f ms\n", longestCpu);
        const double longestWait = longest;

        // Eight threads of fifty child saves, one document each, through the "Safe Database" road.
        constexpr int kThreads = 8;
        constexpr int kSaves = 50;
        std::atomic<int> finished = 0;
        std::vector<std::thread> threads;
        t.restart();
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                QVManagedObjectContext child(&moc);
                for (int k = 0; k < kSaves; ++k) {
                    auto *d = child.insertObject(QStringLiteral("DocumentEntity"));
                    d->setValue(QStringLiteral("title"), QStringLiteral("bench %1-%2").arg(i).arg(k));
                    d->setValue(QStringLiteral("gross"), QVariant::fromValue(QVDecimal::fromInteger(1234, 2)));
                    child.saveToParent();
                }
                ++finished;
            });
        while (finished < kThreads)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        for (auto &th : threads)
            th.join();
        const double savesMs = msSince(t);
        QStringList inserts;
        for (int k = 0; k < kThreads * kSaves; ++k)
            inserts.append(QStringLiteral("BEGIN IMMEDIATE; INSERT INTO \"DocumentEntity\" (\"Z_PK\", \"title\", "
                                          "\"gross\") VALUES (%1, 'shell %2', '12.34'); COMMIT")
                               .arg(qint64(9) << 50 | k)
                               .arg(k));
        // The shell's timer prints whole milliseconds per line, far coarser than one small transaction, so
        // its sum over 400 lines is mostly rounding: take the shell's wall time less that of the same run
        // without the inserts (start-up and open), best of three.
        const QString shellRemove = QStringLiteral("DELETE FROM \"DocumentEntity\" WHERE \"title\" LIKE 'shell %'");
        double shellInsert = -1;
        for (int round = 0; round < 3; ++round) {
            double baseWall = 0;
            double insertWall = 0;
            benchstore::shellMs(path, {QStringLiteral("PRAGMA synchronous=NORMAL")}, &baseWall, 1);
            benchstore::shellMs(path,
                                {QStringLiteral("PRAGMA synchronous=NORMAL"), inserts.join(QStringLiteral(";\n"))},
                                &insertWall, 1);
            benchstore::shellMs(path, {shellRemove}, nullptr, 1);
            const double cost = std::max(insertWall - baseWall, 0.0);
            shellInsert = shellInsert < 0 ? cost : std::min(shellInsert, cost);
        }
        row("400 child saves, 8 threads", savesMs, shellInsert);
        std::printf("  child-save throughput: %.0f saves/s (shell single transactions: %.0f/s)\n",
                    kThreads * kSaves / (savesMs / 1000.0), kThreads * kSaves / (shellInsert / 1000.0));
        std::printf("main-thread wait during a background search goal < 50 ms: %s; search found %lld\n",
                    longestWait < 50 ? "met" : "MISSED", static_cast<long long>(foundCount));
        std::printf("documents %lld, matching count %lld, ids %lld; badge pass goal < 50 ms: %s\n",
                    static_cast<long long>(total.value_or(-1)), static_cast<long long>(n.value_or(-1)),
                    static_cast<long long>(ids ? ids->size() : -1), badgeMs < 50 ? "met" : "MISSED");
        store->close();
        app.quit();
    });
    app.exec();
    return result;
}
