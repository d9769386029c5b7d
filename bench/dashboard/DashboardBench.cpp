// Dashboard benchmark. For each size: a library of that many generated documents (the library's own model, with
// its contacts and categories, ten years of dates, two currencies); the documents the list shows under "all" are
// the documents in view. Timed, best of three: the snapshot the dashboard's lane takes of them (their values read
// in chunks of one statement each; first and again), and the
// lane's computation of the whole object with its JSON text. The reference is the sqlite3 shell computing the
// same sums and groups (totals and dates per section, sums per month and per year, per contact and per
// category, tax per currency) over the same file, its ".timer" query time, best of three rounds.
// Usage: dashboard_bench [DOCUMENTS...]   (default 1000 10000 50000; --help prints this)

#include "bench/support/BenchClock.h"
#include "bench/support/GeneratedStore.h"

#include "window/dashboard/DashboardCalculator.h"
#include "window/dashboard/DashboardSnapshot.h"

#include "window/list/DocumentListModel.h"
#include "window/list/DocumentListQuery.h"
#include "window/list/ListNode.h"

#include "model/ModelStartup.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {

using benchsupport::msSince;

const char *kUsage =
    "usage: dashboard_bench [DOCUMENTS...]\n"
    "  For each size (default 1000 10000 50000) a generated library; the documents in view are every document the\n"
    "  list shows under \"all\". Times, best of three: the snapshot of their values as the dashboard's lane takes\n"
    "  it (read in chunks of one statement each; the first and again) and the lane's computation of the dashboard\n"
    "  object with its JSON text, each also per document.\n"
    "  Reference: the sqlite3 shell on the same file computing the same sums and groups with SQL (per section the\n"
    "  count, sums and date range; per month and per year; per contact and per category; tax per currency),\n"
    "  its query time (\".timer\"), best of three rounds.\n";

double bestOf3(const std::function<void()> &work)
{
    double best = -1;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        best = best < 0 ? msSince(t) : std::min(best, msSince(t));
    }
    return best;
}

void row(const char *step, double ours, double shell, qsizetype documents)
{
    std::printf("  %-36s %9.2f ms %7.2f us/doc   sqlite3 shell %8.2f ms   ratio %6.2f\n", step, ours,
                documents ? ours * 1000.0 / double(documents) : 0.0, shell, shell > 0.01 ? ours / shell : 0.0);
    std::fflush(stdout);
}

// The same sums and groups in SQL over the live documents; rows go to /dev/null.
QStringList referenceSql()
{
    const QString live = QStringLiteral(" WHERE (t.\"archived\" IS NULL OR t.\"archived\" = 0)");
    const QString from = QStringLiteral(" FROM \"DocumentEntity\" AS t");
    const QString day = QStringLiteral("coalesce(t.\"paymentDate\", t.\"date\")/1000, 'unixepoch', 'localtime'");
    const QString rankBy = QStringLiteral(", sum(t.\"gross\")") + from +
                           QStringLiteral(" LEFT JOIN \"%1\" AS g ON g.\"Z_PK\" = t.\"%2\"") + live +
                           QStringLiteral(" GROUP BY t.\"credit\", t.\"%2\" ORDER BY 3 DESC");
    QStringList sql{
        QStringLiteral("SELECT t.\"credit\", count(*), sum(t.\"gross\"), sum(t.\"gross\" - coalesce(t.\"tax\", 0)), "
                       "min(t.\"date\"), max(t.\"date\")") +
            from + live + QStringLiteral(" GROUP BY 1"),
        QStringLiteral("SELECT strftime('%Y-%m', ") + day + QStringLiteral("), t.\"credit\", sum(t.\"gross\")") + from +
            live + QStringLiteral(" GROUP BY 1, 2"),
        QStringLiteral("SELECT strftime('%Y', ") + day + QStringLiteral("), t.\"credit\", sum(t.\"gross\")") + from +
            live + QStringLiteral(" GROUP BY 1, 2"),
        QStringLiteral("SELECT t.\"credit\", g.\"title\"") +
            rankBy.arg(QStringLiteral("SenderEntity"), QStringLiteral("sender")),
        QStringLiteral("SELECT t.\"credit\", g.\"title\"") +
            rankBy.arg(QStringLiteral("CategoryEntity"), QStringLiteral("category")),
        QStringLiteral("SELECT t.\"currencyCode\", t.\"credit\", sum(t.\"tax\")") + from + live +
            QStringLiteral(" AND t.\"tax\" <> 0 GROUP BY 1, 2"),
    };
    for (QString &statement : sql)
        statement.prepend(QStringLiteral(".once /dev/null\n"));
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
    QVOrdaloLibrary *library = benchstore::openLibrary(package);
    if (!library) {
        std::fprintf(stderr, "cannot open the library\n");
        return 1;
    }
    const QString currency = library->settingForKey(QStringLiteral("QVDefaultCurrency")).toString();
    DocumentListModel model(library->moc());
    model.setRequest(
        DocumentListQuery::fetchRequest(DocumentListQuery::listPredicate(ListNode::livePredicate(), {}, std::nullopt),
                                        DocumentListQuery::sortDescriptor(QStringLiteral("date"), false)));
    model.waitForQuery();
    const qsizetype inView = model.count();

    // The snapshot as the dashboard takes it on its lane: the documents read in chunks of one statement each.
    const QList<QVManagedObjectID> ids = model.ids();
    DashboardSnapshot snapshot;
    const auto takeSnapshot = [&] {
        snapshot = DashboardSnapshot::begin(QStringLiteral("All"), currency);
        snapshot.addFromStore(*library->moc(), ids, [] { return false; });
    };
    QElapsedTimer cold;
    cold.start();
    takeSnapshot();
    const double coldMs = msSince(cold);
    const double warmMs = bestOf3(takeSnapshot);
    const DashboardCalculator calculator(DashboardTexts::current());
    qsizetype jsonBytes = 0;
    const double laneMs = bestOf3([&] {
        const auto object = calculator.calculate(snapshot);
        jsonBytes = QJsonDocument(object.value_or(QJsonObject())).toJson(QJsonDocument::Compact).size();
    });
    const double shell = benchstore::shellMs(storePath, referenceSql());
    std::printf("  %lld documents in view, %lld bytes of JSON\n", qlonglong(inView), qlonglong(jsonBytes));
    row("snapshot, lane, first", coldMs, shell, inView);
    row("snapshot, lane, again", warmMs, shell, inView);
    row("computation and JSON, lane", laneMs, shell, inView);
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
    QApplication app(argc, argv);
    if (sizes.isEmpty())
        sizes = {1000, 10000, 50000};
    qv::startModelSide();
    int status = 0;
    QTimer::singleShot(0, [&] {
        for (int n : sizes)
            status |= runSize(n);
        app.quit();
    });
    app.exec();
    return status;
}
