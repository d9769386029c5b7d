// The store coordinator's connections: the pool of read connections, opening the file, WAL checkpoints.
#include "platform/store/QVPersistentStoreCoordinator_p.h"

#include "platform/store/StoreCollation_p.h"
#include "platform/store/StoreFile.h"
#include "platform/store/StoreSql.h"
#include "platform/store/StoreUntrusted_p.h"

#include "kit/Assert.h"

#include "platform/predicate/PredicateSQLiteFunctions.h"

#include "kit/Log.h"

#include <algorithm>
#include <utility>

#include <sqlite3.h>

using namespace storesql;

int QVPersistentStoreCoordinatorPrivate::walCommitted(void *store, sqlite3 *, const char *, int frames)
{
    if (frames >= kCheckpointFrames)
        static_cast<QVPersistentStoreCoordinatorPrivate *>(store)->requestCheckpoint();
    return SQLITE_OK;
}

void QVPersistentStoreCoordinatorPrivate::requestCheckpoint()
{
    std::lock_guard lock(m_checkpointMutex);
    if (m_checkpointStopped)
        return;
    m_checkpointWanted = true;
    if (!m_checkpointThread.joinable())
        m_checkpointThread = std::thread([this] { runCheckpoints(); });
    m_checkpointWake.notify_one();
}

void QVPersistentStoreCoordinatorPrivate::runCheckpoints()
{
    sqlite3 *db = nullptr;
    if (StoreUntrusted::open(sqliteFileName(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW) != SQLITE_OK) {
        QVLogError(sqliteError(db, QStringLiteral("Cannot open the checkpoint connection")).toString());
        sqlite3_close_v2(db);
        return;
    }
    sqlite3_busy_timeout(db, 10000);
    // The WAL is synced before its pages are copied and the main file after, as at a commit's checkpoint.
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    for (;;) {
        {
            std::unique_lock lock(m_checkpointMutex);
            m_checkpointWake.wait(lock, [this] { return m_checkpointWanted || m_checkpointStopped; });
            if (m_checkpointStopped)
                break;
            m_checkpointWanted = false;
        }
        // Passive: copies what no reader still needs and never makes a save or a read wait.
        if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) != SQLITE_OK)
            QVLogWarn(sqliteError(db, QStringLiteral("Checkpoint failed")).toString());
    }
    sqlite3_close_v2(db);
}

void QVPersistentStoreCoordinatorPrivate::stopCheckpoints()
{
    {
        std::lock_guard lock(m_checkpointMutex);
        m_checkpointStopped = true;
        m_checkpointWake.notify_one();
    }
    if (m_checkpointThread.joinable())
        m_checkpointThread.join();
}

QVPersistentStoreCoordinatorPrivate::Reader *QVPersistentStoreCoordinatorPrivate::acquireReader(QVError *error)
{
    // The main thread keeps a connection of its own: its page cache stays warm between the window's small
    // reads, and a background search never takes it away (a fresh connection's first count reads every
    // page again).
    const bool forMain = qv::isMainThread();
    {
        QMutexLocker lock(&m_poolMutex);
        if (m_readersClosed) {
            closedStore(error);
            return nullptr;
        }
        if (forMain && !m_mainReaderBusy) {
            m_mainReaderBusy = true;
            if (m_mainReader && m_mainReader->statisticsGeneration == m_statisticsGeneration)
                return m_mainReader;
            if (m_mainReader)
                closeReader(std::exchange(m_mainReader, nullptr));
        } else {
            while (!m_idleReaders.isEmpty()) {
                Reader *idle = m_idleReaders.takeLast();
                if (idle->statisticsGeneration == m_statisticsGeneration)
                    return idle;
                closeReader(idle);
            }
        }
    }
    Reader *reader = openReader(error);
    if (forMain) {
        QMutexLocker lock(&m_poolMutex);
        if (reader)
            m_mainReader = reader;
        else
            m_mainReaderBusy = false;
    }
    return reader;
}

QVPersistentStoreCoordinatorPrivate::Reader *QVPersistentStoreCoordinatorPrivate::openReader(QVError *error)
{
    auto reader = std::make_unique<Reader>();
    reader->statisticsGeneration = m_statisticsGeneration;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    if (StoreUntrusted::open(sqliteFileName(), &reader->db, flags) != SQLITE_OK) {
        if (error)
            *error = sqliteError(reader->db, QStringLiteral("Cannot open a read connection"));
        closeReader(reader.release());
        return nullptr;
    }
    sqlite3_extended_result_codes(reader->db, 1);
    sqlite3_busy_timeout(reader->db, 10000);
    qv::store::registerLocalizedCollation(reader->db, kLocalizedCollation);
    PredicateSQLiteFunctions::registerFunctions(reader->db);
    // Reads only, with a page cache of its own. No memory map: a read that follows any save drops the
    // connection's whole mapping and faults it in again, which made a plain count after each save of an
    // import cost tens of milliseconds instead of one.
    sqlite3_exec(reader->db, "PRAGMA query_only=1; PRAGMA cache_size=-65536; PRAGMA temp_store=MEMORY", nullptr,
                 nullptr, nullptr);
    return reader.release();
}

void QVPersistentStoreCoordinator::forgetKeptSearchRows()
{
    QMutexLocker lock(&d->m_poolMutex);
    for (QVPersistentStoreCoordinatorPrivate::Reader *reader : std::as_const(d->m_idleReaders))
        PredicateSQLiteFunctions::forgetKeptRows(reader->db);
    if (d->m_mainReader && !d->m_mainReaderBusy)
        PredicateSQLiteFunctions::forgetKeptRows(d->m_mainReader->db);
}

void QVPersistentStoreCoordinatorPrivate::releaseReader(Reader *reader)
{
    QMutexLocker lock(&m_poolMutex);
    if (reader == m_mainReader) {
        m_mainReaderBusy = false;
        if (!m_readersClosed)
            return;
        m_mainReader = nullptr;
    } else if (!m_readersClosed) {
        m_idleReaders.append(reader);
        return;
    }
    lock.unlock();
    closeReader(reader);
}

void QVPersistentStoreCoordinatorPrivate::closeReader(Reader *reader)
{
    for (auto *stmt : std::as_const(reader->statements))
        sqlite3_finalize(stmt);
    sqlite3_close_v2(reader->db);
    delete reader;
}

QByteArray QVPersistentStoreCoordinatorPrivate::sqliteFileName() const
{
    // SQLite's own names (":memory:", "file:…") as they are.
    if (m_path.startsWith(QLatin1Char(':')) || m_path.startsWith(QLatin1String("file:")))
        return m_path.toUtf8();
    // With SQLITE_OPEN_NOFOLLOW a link anywhere on the path is refused, also one the user put on the way to the
    // library: the folder is named by its real path, so that only a link inside it counts.
    return StoreFile::sqlitePath(m_path);
}

bool QVPersistentStoreCoordinatorPrivate::openFile(QVError *error)
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW;
    if (StoreUntrusted::open(sqliteFileName(), &m_db, flags) != SQLITE_OK) {
        if (error)
            *error = sqliteError(QStringLiteral("Cannot open store"));
        return false;
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 10000);
    // Query-time helpers only: the schema never names them.
    qv::store::registerLocalizedCollation(m_db, kLocalizedCollation);
    PredicateSQLiteFunctions::registerFunctions(m_db);
    // The first read tells a damaged or foreign file apart before anything is written to it.
    return exec(QStringLiteral("SELECT count(*) FROM sqlite_schema"), error) &&
           exec(QStringLiteral("PRAGMA cache_size=-65536"), error) &&
           exec(QStringLiteral("PRAGMA temp_store=MEMORY"), error);
}
