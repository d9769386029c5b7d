// The store coordinator's planner statistics, refreshed on a thread of its own.
#include "platform/store/QVPersistentStoreCoordinator_p.h"

#include "platform/store/StoreSql.h"
#include "platform/store/StoreUntrusted_p.h"

#include <QFileInfo>
#include <algorithm>
#include <utility>

#include <sqlite3.h>

using namespace storesql;

void QVPersistentStoreCoordinator::refreshStatisticsInBackground()
{
    QMutexLocker lock(&d->m_statisticsMutex);
    if (d->m_statisticsStopped || d->m_statisticsRunning)
        return;
    if (d->m_statisticsThread.joinable())
        d->m_statisticsThread.join();
    d->m_insertsSinceStatistics = 0;
    d->m_statisticsRunning = true;
    d->m_statisticsThread = std::thread([this] {
        d->analyzeStaleTables();
        d->m_statisticsRunning = false;
    });
}

void QVPersistentStoreCoordinator::refreshStatistics()
{
    refreshStatisticsInBackground();
    // Joined without the lock: the refresh takes it to publish its connection.
    std::thread running;
    {
        QMutexLocker lock(&d->m_statisticsMutex);
        running = std::move(d->m_statisticsThread);
    }
    if (running.joinable())
        running.join();
}

void QVPersistentStoreCoordinatorPrivate::stopStatistics()
{
    QMutexLocker lock(&m_statisticsMutex);
    m_statisticsStopped = true;
    if (m_statisticsDb)
        sqlite3_interrupt(m_statisticsDb);
    lock.unlock();
    // No new refresh starts once stopped, so the thread is not replaced meanwhile.
    if (m_statisticsThread.joinable())
        m_statisticsThread.join();
}

void QVPersistentStoreCoordinatorPrivate::analyzeStaleTables()
{
    // The statistics are written into the store: not while its writes are held, nor once they are refused.
    if (!passWriteHold(nullptr))
        return;
    sqlite3 *db = nullptr;
    if (StoreUntrusted::open(sqliteFileName(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return;
    }
    {
        QMutexLocker lock(&m_statisticsMutex);
        if (m_statisticsStopped) {
            sqlite3_close_v2(db);
            return;
        }
        m_statisticsDb = db;
    }
    sqlite3_busy_timeout(db, 10000);
    auto column = [db](const char *sql) {
        QList<QPair<QString, QString>> rows;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW)
                rows.append({columnValue(stmt, 0).toString(), columnValue(stmt, 1).toString()});
        sqlite3_finalize(stmt);
        return rows;
    };
    // Rows of each table when its statistics were taken (missing before the first time).
    QHash<QString, qint64> recorded;
    for (const auto &[table, stat] : column("SELECT tbl, stat FROM sqlite_stat1"))
        recorded[table] = std::max(recorded.value(table), stat.section(QLatin1Char(' '), 0, 0).toLongLong());
    bool changed = false;
    QHash<QString, bool> stale;
    for (const auto &[table, index] :
         column("SELECT m.name, i.name FROM sqlite_schema AS m, pragma_index_list(m.name) AS i "
                "WHERE m.type = 'table' AND substr(m.name, 1, 7) <> 'sqlite_' ORDER BY 1")) {
        if (m_statisticsStopped)
            break;
        if (!stale.contains(table)) {
            qint64 rows = 0;
            sqlite3_stmt *stmt = nullptr;
            const QByteArray sql = "SELECT count(*) FROM " + QVPersistentStoreCoordinator::quoted(table).toUtf8();
            if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK &&
                sqlite3_step(stmt) == SQLITE_ROW)
                rows = sqlite3_column_int64(stmt, 0);
            sqlite3_finalize(stmt);
            const qint64 was = recorded.value(table, -1);
            // Small tables are read whole whatever the plan; a table that doubled or halved is planned anew.
            stale.insert(table, rows >= kStatisticsMinRows && (was < 0 || rows > 2 * was || 2 * rows < was));
        }
        if (!stale.value(table))
            continue;
        // Index by index: each is its own short transaction, so a save waits for one index at most.
        const QByteArray sql = "ANALYZE " + QVPersistentStoreCoordinator::quoted(index).toUtf8();
        if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
            changed = true;
    }
    {
        QMutexLocker lock(&m_statisticsMutex);
        m_statisticsDb = nullptr;
    }
    sqlite3_close_v2(db);
    // Connections made from now on plan with the new statistics; idle ones are replaced when next leased.
    if (changed)
        ++m_statisticsGeneration;
}
