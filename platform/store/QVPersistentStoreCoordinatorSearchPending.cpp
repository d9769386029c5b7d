// The store coordinator's text index rows of new objects, which wait and are written together in key order: by the
// save that brings enough of them, once saves pause, before a search asks the index, and at close.
#include "platform/store/QVPersistentStoreCoordinator_p.h"

#include "platform/store/StoreSearchTables_p.h"
#include "platform/store/StoreSql.h"

#include "kit/Log.h"

#include <algorithm>
#include <chrono>
#include <tuple>

#include <sqlite3.h>

using namespace storesql;

bool QVPersistentStoreCoordinatorPrivate::isPendingSearchRow(const QString &table, qint64 pk) const
{
    const auto it = m_pendingSearchMarks.constFind(table);
    return it != m_pendingSearchMarks.constEnd() && pk > it.value();
}

bool QVPersistentStoreCoordinatorPrivate::deferSearchRow(const QVEntityDescription *entity, int table,
                                                         QList<int> places, QVariantList values)
{
    const QString &name = searchTables(entity).at(table).name;
    const qint64 pk = values.first().toLongLong();
    // Every row at or below the mark is in the index; above it, some may be too (rows written before a later save
    // brought a lower key: lanes end in any order), which the build leaves as they are.
    const auto mark = m_pendingSearchMarks.constFind(name);
    if (mark == m_pendingSearchMarks.constEnd() || pk <= mark.value()) {
        if (!writeSearchMark(name, pk - 1, nullptr))
            return false;
        m_pendingSearchTouched = true;
        QMutexLocker state(&m_searchStateMutex);
        m_pendingSearchMarks.insert(name, pk - 1);
    }
    m_pendingSearchRows.push_back({entity, table, std::move(places), std::move(values)});
    m_pendingSearchTouched = true;
    return true;
}

bool QVPersistentStoreCoordinatorPrivate::writePendingSearchRows(const QString &table, QVError *error)
{
    std::vector<PendingSearchRow> rows;
    std::vector<PendingSearchRow> left;
    for (PendingSearchRow &row : m_pendingSearchRows)
        (table.isEmpty() || searchTables(row.entity).at(row.table).name == table ? rows : left)
            .push_back(std::move(row));
    m_pendingSearchRows.clear();
    // Restored until the rows are written: a failure rolls the transaction back and abandons them all.
    const auto restore = [&] {
        m_pendingSearchRows = std::move(left);
        for (PendingSearchRow &row : rows)
            m_pendingSearchRows.push_back(std::move(row));
    };
    std::stable_sort(rows.begin(), rows.end(), [](const PendingSearchRow &a, const PendingSearchRow &b) {
        return std::make_tuple(a.entity, a.table, a.values.first().toLongLong()) <
               std::make_tuple(b.entity, b.table, b.values.first().toLongLong());
    });
    for (const PendingSearchRow &row : rows)
        if (!writeSearchInsert(row.entity, row.table, row.places, row.values, error)) {
            restore();
            return false;
        }
    const QStringList marks = table.isEmpty() ? m_pendingSearchMarks.keys() : QStringList{table};
    for (const QString &name : marks) {
        if (!m_pendingSearchMarks.contains(name))
            continue;
        if (!writeSearchMark(name, std::nullopt, error)) {
            restore();
            return false;
        }
    }
    m_pendingSearchRows = std::move(left);
    m_pendingSearchTouched = true;
    QMutexLocker state(&m_searchStateMutex);
    for (const QString &name : marks)
        if (m_pendingSearchMarks.remove(name))
            m_searchMarksCommitting.insert(name);
    return true;
}

void QVPersistentStoreCoordinatorPrivate::settleCommittedSearchMarks()
{
    QMutexLocker state(&m_searchStateMutex);
    m_searchMarksCommitting.clear();
}

bool QVPersistentStoreCoordinatorPrivate::flushPendingSearchRows(QVError *error)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_pendingSearchRows.empty() && m_pendingSearchMarks.isEmpty())
            return true;
    }
    if (!passWriteHold(error))
        return false;
    QMutexLocker lock(&m_mutex);
    if (!m_db) {
        closedStore(error);
        return false;
    }
    if (m_pendingSearchRows.empty() && m_pendingSearchMarks.isEmpty())
        return true;
    if (!exec(QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    m_pendingSearchTouched = false;
    if (!writePendingSearchRows({}, error) || !exec(QStringLiteral("COMMIT"), error)) {
        rollbackWrite();
        return false;
    }
    settleCommittedSearchMarks();
    return true;
}

void QVPersistentStoreCoordinatorPrivate::rollbackWrite()
{
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (m_pendingSearchTouched)
        abandonPendingSearchRows();
    settleCommittedSearchMarks();
}

void QVPersistentStoreCoordinatorPrivate::abandonPendingSearchRows()
{
    m_pendingSearchTouched = false;
    m_pendingSearchRows.clear();
    // The marks as stored: rows of earlier saves that waited are above them, and the build reads them from the table.
    QHash<QString, qint64> stored;
    readSearchMarks(&stored, nullptr);
    {
        QMutexLocker state(&m_searchStateMutex);
        m_pendingSearchMarks.clear();
        for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
            m_searchMarks.insert(it.key(), it.value());
    }
    QVLogWarn(QStringLiteral("Text index rows of new objects are left to the index build (%1)").arg(m_path));
    startSearchBuild();
}

void QVPersistentStoreCoordinatorPrivate::noteSaveForPendingRows()
{
    std::lock_guard lock(m_pendingFlushMutex);
    if (m_pendingFlushStopped)
        return;
    ++m_pendingFlushSaves;
    if (!m_pendingFlushThread.joinable())
        m_pendingFlushThread = std::thread([this] { runPendingSearchFlush(); });
    m_pendingFlushWake.notify_one();
}

void QVPersistentStoreCoordinatorPrivate::runPendingSearchFlush()
{
    std::unique_lock lock(m_pendingFlushMutex);
    for (;;) {
        m_pendingFlushWake.wait(lock,
                                [this] { return m_pendingFlushStopped || m_pendingFlushSaves != m_pendingFlushSeen; });
        // Saves coming one after the other bring a batch of their own: the rows wait until they pause.
        for (qint64 seen = -1; seen != m_pendingFlushSaves;) {
            if (m_pendingFlushStopped)
                return;
            seen = m_pendingFlushSaves;
            m_pendingFlushWake.wait_for(lock, std::chrono::milliseconds(kPendingSearchQuietMs));
        }
        if (m_pendingFlushStopped)
            return;
        m_pendingFlushSeen = m_pendingFlushSaves.load();
        lock.unlock();
        QVError error;
        if (!flushPendingSearchRows(&error))
            QVLogError(QStringLiteral("Text index rows of new objects not written: %1").arg(error.toString()));
        lock.lock();
    }
}

void QVPersistentStoreCoordinatorPrivate::stopPendingSearchFlush()
{
    {
        std::lock_guard lock(m_pendingFlushMutex);
        m_pendingFlushStopped = true;
    }
    m_pendingFlushWake.notify_all();
    if (m_pendingFlushThread.joinable())
        m_pendingFlushThread.join();
}

bool QVPersistentStoreCoordinator::prepareSearchIndex(const QVEntityDescription *entity)
{
    if (!isSearchIndexReady(entity))
        return false;
    bool waiting = false;
    {
        QMutexLocker state(&d->m_searchStateMutex);
        if (d->m_pendingSearchMarks.isEmpty() && d->m_searchMarksCommitting.isEmpty())
            return true;
        // Rows being committed count as waiting: the flush below waits for that commit under the store's lock.
        for (const StoreSearchTable &table : storeSearchTables(entity))
            waiting = waiting || d->m_pendingSearchMarks.contains(table.name) ||
                      d->m_searchMarksCommitting.contains(table.name);
    }
    QVError error;
    return !waiting || d->flushPendingSearchRows(&error);
}
