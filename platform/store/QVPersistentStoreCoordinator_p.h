#pragma once
// The coordinator's private state, which its sources share (QVPersistentStoreCoordinator.cpp and
// QVPersistentStoreCoordinator<Concern>.cpp): the connections and their prepared statements, the writer's lock and
// the write hold, the text index's build and its waiting rows, and the threads of the statistics and checkpoints.

#include "platform/store/QVPersistentStoreCoordinator.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct StoreSearchTable;

class QVPersistentStoreCoordinatorPrivate {
public:
    using enum QVPersistentStoreCoordinator::ErrorCode;
    using Query = QVPersistentStoreCoordinator::Query;
    using RowUpdate = QVPersistentStoreCoordinator::RowUpdate;
    static inline const QString &kErrorDomain = QVPersistentStoreCoordinator::kErrorDomain;
    static inline const QString &kLocalizedCollation = QVPersistentStoreCoordinator::kLocalizedCollation;

    explicit QVPersistentStoreCoordinatorPrivate(QVPersistentStoreCoordinator *store) : q(store) {}

    // The store's file as every connection opens it: its folder's real path and its name, opened with
    // SQLITE_OPEN_NOFOLLOW, so that a link at the store's name or at its log's (a package from elsewhere may hold one)
    // is refused rather than written through.
    QByteArray sqliteFileName() const;
    bool openFile(QVError *error);
    bool prepareSchema(QVError *error);
    // For an open that writes nothing: whether the store is in WAL mode already (else StoreOpenWouldWrite), and
    // the refusal of one that would change `what`.
    bool isInWalMode(QVError *error);
    void refuseOpenWrite(const QString &what, QVError *error) const;
    bool migrate(const QJsonObject &stored, QVError *error);
    bool createEntity(const QVEntityDescription *entity, QVError *error);
    // The statements that make the tables of an entity (its table, and its table apart when it has long texts), and
    // those of every table of the model (the store's own two, the entities', the join tables').
    static QStringList entityTableStatements(const QVEntityDescription *entity);
    QStringList modelTableStatements() const;
    // The first table of the store defined otherwise than the model makes it (StoreUntrusted::differingTable).
    QString differingTable() const;
    QSet<QString> columnNames(const QString &table);
    bool ensureIndexes(QVError *error);
    bool ensureSearchIndexes(QVError *error);
    bool writeSearchIndex(const ObjectChange &change, QVError *error);
    // One row of the text index table at `table` of the entity's: the texts of the keys at `places`, then the short
    // grams; the key first.
    bool writeSearchInsert(const QVEntityDescription *entity, int table, const QList<int> &places,
                           const QVariantList &values, QVError *error);
    // The short grams of a written row's indexed texts (`folded`: those the change holds) as one more value, for
    // the entity's text index table at `tableIndex`.
    bool appendShortGrams(int tableIndex, const ObjectChange &change, QHash<QString, QVariant> folded,
                          QVariantList &values, QVError *error);
    // Binds the values from the first parameter on and runs a save's statement (null: it could not be made).
    bool runWrite(sqlite3_stmt *stmt, const QVariantList &values, QVError *error);
    bool exec(const QString &sql, QVError *error);
    sqlite3_stmt *statement(const QString &sql, QVError *error);
    // A save's statement found by its shape, without making its text: which statement of which of the entity's
    // tables, and the property indexes (a text index table's key positions) of its columns in their order.
    struct WriteShape {
        const QVEntityDescription *entity = nullptr;
        int kind = 0;
        QList<int> columns;
        bool operator==(const WriteShape &) const = default;
        friend size_t qHash(const WriteShape &shape, size_t seed = 0)
        {
            return qHashMulti(seed, shape.entity, shape.kind, qHashRange(shape.columns.cbegin(), shape.columns.cend()));
        }
    };
    // `sql` makes the text the first time a shape is asked for.
    sqlite3_stmt *writeStatement(const WriteShape &shape, const std::function<QString()> &sql, QVError *error);
    // The entity's text index tables (StoreSearchTables_p.h), made once.
    const QList<StoreSearchTable> &searchTables(const QVEntityDescription *entity);
    QVError sqliteError(const QString &context) const { return sqliteError(m_db, context); }
    QVError sqliteError(sqlite3 *db, const QString &context) const;
    void closedStore(QVError *error);
    // A prepared statement of one connection, cached by its text.
    sqlite3_stmt *cachedStatement(sqlite3 *db, QHash<QString, sqlite3_stmt *> &cache, const QString &sql,
                                  QVError *error) const;

    // Read connections: leased for one call, kept for the next one.
    struct Reader {
        sqlite3 *db = nullptr;
        QHash<QString, sqlite3_stmt *> statements;
        int statisticsGeneration = 0; // a connection reads the planner's statistics once, when opened
    };
    Reader *acquireReader(QVError *error);
    Reader *openReader(QVError *error);
    void releaseReader(Reader *reader);
    static void closeReader(Reader *reader);
    QList<qint64> pksFrom(sqlite3_stmt *stmt);
    bool writeChange(const ObjectChange &change, QVError *error);
    // Ends the open transaction of a save that failed, and what it did to the rows waiting to be indexed.
    void rollbackWrite();
    // Whether a write may begin now: waits while writes are held (refuses on the main thread).
    bool passWriteHold(QVError *error);

    enum class WriteHold { Open, Held, Refused };
    mutable std::mutex m_holdMutex;
    std::condition_variable m_holdWake;
    WriteHold m_writeHold = WriteHold::Open;
    bool m_openWritesNothing = false;

    QString m_path;
    QString m_uuid;
    std::shared_ptr<const QVManagedObjectModel> m_model;
    sqlite3 *m_db = nullptr;
    // Standard mutexes rather than Qt's: the thread sanitizer sees what they order.
    mutable std::recursive_mutex m_mutex;
    QHash<QString, sqlite3_stmt *> m_statements;
    // The save's statements of m_statements by their shape; emptied with it.
    QHash<WriteShape, sqlite3_stmt *> m_writeStatements;
    std::unordered_map<const QVEntityDescription *, std::shared_ptr<const QList<StoreSearchTable>>> m_searchTables;
    QHash<int, const QVEntityDescription *> m_entityById;
    QHash<const QVEntityDescription *, int> m_idByEntity;
    std::unique_ptr<std::atomic<qint64>[]> m_sequences; // per entity id
    std::mutex m_poolMutex;
    QList<Reader *> m_idleReaders;
    Reader *m_mainReader = nullptr; // the main thread's own, outside the pool
    bool m_mainReaderBusy = false;  // a nested read on the main thread takes one from the pool
    bool m_readersClosed = false;
    int m_maxEntityId = 0;

    void analyzeStaleTables();
    void stopStatistics();
    std::mutex m_statisticsMutex;
    std::thread m_statisticsThread;
    std::atomic<bool> m_statisticsRunning = false;
    sqlite3 *m_statisticsDb = nullptr;             // while a refresh runs, so close can interrupt it
    std::atomic<bool> m_statisticsStopped = false; // read by the statistics thread between indexes
    std::atomic<int> m_statisticsGeneration = 0;
    std::atomic<qint64> m_insertsSinceStatistics = 0;
    std::atomic<qint64> m_saveCpuNanoseconds = 0;
    std::atomic<qint64> m_saveCount = 0;

    // The text index's build (QVPersistentStoreCoordinatorSearchBuild.cpp): the tables being filled with the highest
    // key filled so far (written under m_mutex, also guarded by m_searchStateMutex for isSearchIndexReady), and the
    // tables left to drop. A save leaves the rows above a table's mark to the build.
    void startSearchBuild();
    void runSearchBuild();
    void stopSearchBuild();
    bool fillSearchTable(const QString &table, int rows, bool *done, QVError *error);
    bool dropRetiredSearchTable(const QString &table, QVError *error);
    bool searchRowLeftToBuild(const QString &table, qint64 pk) const;
    // The marks in the metadata of the text index tables still being filled: the highest key filled so far.
    bool readSearchMarks(QHash<QString, qint64> *marks, QVError *error);
    // Writes a table's mark, or with none removes it, in the open transaction.
    bool writeSearchMark(const QString &table, std::optional<qint64> mark, QVError *error);
    mutable std::mutex m_searchStateMutex;
    QHash<QString, qint64> m_searchMarks;
    QStringList m_searchRetired;
    std::mutex m_searchThreadMutex;
    std::thread m_searchThread;
    std::atomic<bool> m_searchStopped = false;

    // The text index rows of new objects wait and are written together, in key order, by a later save or once saves
    // pause (QVPersistentStoreCoordinatorSearchPending.cpp): FTS5 writes ascending rows in one pass, where each row
    // below the one before it (saves of several lanes end in any order) makes it write out all it holds first.
    // A table with rows waiting has a mark in the metadata as the build has (no row above it need be indexed), so
    // that an end before they are written leaves them to the next open's build. All under m_mutex; the marks also
    // under m_searchStateMutex.
    struct PendingSearchRow {
        const QVEntityDescription *entity = nullptr;
        int table = 0; // of searchTables(entity)
        QList<int> places;
        QVariantList values; // the key first
    };
    // Whether the row of `pk` may wait to be indexed in `table` (it is above the table's mark).
    bool isPendingSearchRow(const QString &table, qint64 pk) const;
    // Puts a new object's row aside, with the table's mark below it.
    bool deferSearchRow(const QVEntityDescription *entity, int table, QList<int> places, QVariantList values);
    // Writes the waiting rows of `table` (all tables when empty) in the open transaction, and drops their marks.
    bool writePendingSearchRows(const QString &table, QVError *error);
    // The same in a transaction of its own.
    bool flushPendingSearchRows(QVError *error);
    // After a rollback that undid some of it: the waiting rows are forgotten and the marks read back, so that the
    // build indexes every row above them from the table.
    void abandonPendingSearchRows();
    // Wakes the thread that writes the waiting rows once no save has come for a moment; stopped by close.
    void noteSaveForPendingRows();
    void runPendingSearchFlush();
    void stopPendingSearchFlush();
    // The open transaction wrote the waiting rows of these tables: until it commits, a read connection does not see
    // them, so a search must not take their marks' absence for an index that holds them (under m_searchStateMutex).
    QSet<QString> m_searchMarksCommitting;
    // After the open transaction's commit or rollback: the tables it wrote are settled either way.
    void settleCommittedSearchMarks();
    std::vector<PendingSearchRow> m_pendingSearchRows;
    QHash<QString, qint64> m_pendingSearchMarks;
    bool m_pendingSearchTouched = false; // by the open transaction
    std::mutex m_pendingFlushMutex;
    std::condition_variable m_pendingFlushWake;
    std::thread m_pendingFlushThread;
    // Saves that left rows waiting, and those the thread has seen; changed under m_pendingFlushMutex, atomic so
    // that the thread sanitizer sees their order across its wait (it misses the saving thread's lock there).
    std::atomic<qint64> m_pendingFlushSaves = 0;
    std::atomic<qint64> m_pendingFlushSeen = 0;
    std::atomic<bool> m_pendingFlushStopped = false;

    // WAL checkpoints on a thread of their own, asked for by the commit that grew the WAL past a mark.
    static int walCommitted(void *store, sqlite3 *db, const char *name, int frames);
    void requestCheckpoint();
    void runCheckpoints();
    void stopCheckpoints();
    std::mutex m_checkpointMutex;
    std::condition_variable m_checkpointWake;
    std::thread m_checkpointThread;
    bool m_checkpointWanted = false;
    bool m_checkpointStopped = false;

    QVPersistentStoreCoordinator *q;
};
