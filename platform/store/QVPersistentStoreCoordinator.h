#pragma once
// One SQLite store file opened for one model: schema creation and lightweight migration, the store's
// UUID and version hash, permanent primary keys, row reads and the one writing transaction of a
// save. Safe to call from any thread: one writing connection guarded by a mutex, a read connection of
// the main thread's own and a pool of read connections for the others (WAL), so a long read on one thread
// never makes another thread's read wait. WAL checkpoints run on a thread of their own, never in a save.
//
// Layout (readable by the sqlite3 shell, no custom function or collation in the schema): one table
// per entity named after it ("Z_PK" plus own and inherited attributes and one column per to-one),
// long attributes in "Z_APART_<entity>", to-many relationships without a to-one inverse (or ordered)
// in "Z_<entity>_<relationship>" (Z_SRC, Z_DST, Z_POS), and the metadata in "Z_METADATA" and
// "Z_ENTITIES". Dates are INTEGER ms UTC, decimals their plain text.

#include "platform/store/QVManagedObjectModel.h"

#include "kit/QVError.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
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

// The texts a change writes to its entity's text index, made before it reaches the store
// (QVPersistentStoreCoordinator::prepareSearchTexts) so the one thread that writes only binds them.
struct ObjectSearchTexts {
    QHash<int, QVariant> folded;        // by property index: the folded text, a long text's distinct words
    QHash<QString, QString> shortGrams; // by index table: where the change holds every text the grams need
};

// One object's change as a save writes it; values by property index of the entity.
struct ObjectChange {
    enum Kind { Insert, Update, Delete };
    Kind kind = Update;
    qint64 pk = 0;
    const QVEntityDescription *entity = nullptr;
    QHash<int, QVariant> values; // attributes; to-one as qint64 pk (nil = invalid); to-many as QList<qint64>
    // Made from `values`: whoever changes them drops it. None: the save makes the texts itself.
    std::shared_ptr<const ObjectSearchTexts> searchTexts;
};

class QVPersistentStoreCoordinator {
public:
    enum ErrorCode {
        // Corrupt file or not a database: the only errors a repair can help with.
        StoreCorrupt = 259,
        StoreNotADatabase = 260,
        // The store was written by a model that cannot be reached by lightweight migration.
        IncompatibleModel = 134100,
        // A store of another program (tables but no metadata).
        NotAStore = 134101,
        StoreIO = 256,
        StoreSaveFailed = 134030,
        // A save on the main thread while writes are held (holdWrites): nothing was written, the changes stay.
        StoreWritesHeld = 134031,
        // An open that was to write nothing found that it would change the store's tables, metadata or journal
        // mode (a new model or schema): refused, the file left as it was.
        StoreOpenWouldWrite = 134032,
    };
    static inline const QString kErrorDomain = QStringLiteral("com.morvask.store");
    static bool isRepairableError(const QVError &error);
    // Makes the text index's texts of the changes that have none yet, on the caller's thread: a save then spends
    // less time in the store's one writer.
    static void prepareSearchTexts(QList<ObjectChange> &changes);

    // With `holdWrites`, writes are held from the open on until endWriteHold. With `writesNothing` too, the open
    // itself writes nothing either: a store it would have to migrate, extend or switch to WAL is refused
    // (StoreOpenWouldWrite) and left as it was, so that a copy taken beside the open is of the store as found.
    static std::shared_ptr<QVPersistentStoreCoordinator> open(const QString &path,
                                                              std::shared_ptr<const QVManagedObjectModel> model,
                                                              QVError *error, bool holdWrites = false,
                                                              bool writesNothing = false);
    ~QVPersistentStoreCoordinator();
    // The model a store was last written with, read without changing the file (for tools).
    static std::shared_ptr<QVManagedObjectModel> storedModel(const QString &path, QVError *error);

    const QVManagedObjectModel &model() const { return *m_model; }
    QString path() const { return m_path; }
    QString storeUUID() const { return m_uuid; }
    // Checkpoints the WAL into the main file (TRUNCATE) and closes the connection.
    void close();
    bool isOpen() const;

    qint64 allocatePk(const QVEntityDescription *entity);
    const QVEntityDescription *entityForPk(qint64 pk) const;

    // Attribute values (not the apart ones) and to-one pks of one row; false when the row is gone.
    bool loadRow(qint64 pk, std::vector<QVariant> &values, QVError *error = nullptr);
    QVariant loadApart(qint64 pk, const PropertyRef &attribute);
    QList<qint64> loadToMany(qint64 pk, const PropertyRef &relationship, QVError *error = nullptr);
    // The same for many rows of one entity at once, a statement for all of them: the apart value of each pk that
    // has a row, and the related pks of every pk asked for (none when the read failed).
    QHash<qint64, QVariant> loadApart(const QVEntityDescription *entity, const QList<qint64> &pks,
                                      const PropertyRef &attribute);
    std::optional<QHash<qint64, QList<qint64>>> loadToMany(const QVEntityDescription *entity, const QList<qint64> &pks,
                                                           const PropertyRef &relationship, QVError *error = nullptr);
    // The values at `keyPaths` of many rows of `entity` (each pk one of its own rows), read without making
    // objects: one joined statement for the attributes (stored apart or not) and the attributes one to-one away
    // ("sender.title"), one more for each to-many relationship whose attributes are asked for ("tags.title"),
    // which give a QVariantList of the related rows' values in the relationship's order, so that two paths through
    // one relationship pair up by position. A to-one key alone gives the related pk. Values as loadRow gives them;
    // each pk that has a row maps to its values in the order of `keyPaths`. Nothing (and `error` set) for a path
    // of another shape or a failed read.
    std::optional<QHash<qint64, QVariantList>> readKeyPaths(const QVEntityDescription *entity, const QList<qint64> &pks,
                                                            const QStringList &keyPaths, QVError *error = nullptr);
    // Pks as a JSON array, bound as one value and read with json_each: any number of keys, one statement text.
    static QString pkArray(const QList<qint64> &pks);

    struct Query {
        const QVEntityDescription *entity = nullptr;
        bool includeSubentities = true;
        QString where; // SQL over the alias "t", empty for all rows
        QVariantList bindings;
        QString orderBy; // SQL over the result columns, empty for none
        int limit = 0;
    };
    // Pks of the matching rows, in the order asked for; with `rows`, also each row's stored values by
    // property index of the query's entity (as loadRow gives them).
    std::optional<QList<qint64>> fetchPks(const Query &query, QVError *error,
                                          QList<std::vector<QVariant>> *rows = nullptr);
    // With `less`: the rows of `query` but those of `less` (a subset of them), counted in one read. Used
    // where "NOT (...)" would cost a scan of every row while both counts alone can use an index.
    std::optional<qint64> count(const Query &query, QVError *error, const Query *less = nullptr);
    // Counts grouped by one SQL expression over "t" (badge passes: many counts in one scan).
    std::optional<QList<QPair<QVariant, qint64>>> countGrouped(const Query &query, const QString &groupExpression,
                                                               QVError *error);
    // One key of countGroupedAll: a stored column of "t" (an attribute or a to-one), or a to-many relationship
    // held in `joinTable` (`joinSource`: the query's entity is the table's "Z_SRC" side).
    struct GroupKey {
        QString column;
        QString joinTable;
        bool joinSource = false;
    };
    // For each key, the matching rows counted per stored value (per related pk for a to-many; the rows that
    // point to none under a null value). One read of the matching rows' pks and columns (an index that holds
    // them all serves it alone) and one of each join table, merged here: a badge pass of many keys is one scan,
    // not one scan per key and a probe of the join table per row.
    std::optional<QList<QList<QPair<QVariant, qint64>>>> countGroupedAll(const Query &query,
                                                                         const QList<GroupKey> &keys, QVError *error);

    // Writes held back while the store's pages are checked beside an open that did not wait for the check: a save
    // on the main thread is refused at once (StoreWritesHeld; its changes stay in its context) and a write on
    // another thread (a work context's save, a row update, the text index's build, the planner's statistics)
    // waits. endWriteHold(true) lets them through; endWriteHold(false) (the check found damage) and close fail
    // them and every later write (StoreCorrupt), so that nothing is written over damaged pages.
    bool writesHeld() const;
    void endWriteHold(bool writable);
    // Off the main thread: waits while writes are held; false once they are refused.
    bool waitForWrites() { return passWriteHold(nullptr); }

    // Writes the changes and the metadata values in one transaction; all or nothing.
    bool save(const QList<ObjectChange> &changes, QVError *error, const QHash<QString, QString> &metadata = {});
    // The CPU time the threads that wrote saves spent in save since the open, in seconds, and the saves that
    // wrote (benches).
    double saveCpuSeconds() const { return double(m_saveCpuNanoseconds.load()) / 1e9; }
    qint64 saveCount() const { return m_saveCount.load(); }
    // Changes a few stored values of many rows of one entity in one transaction without objects: reads the
    // attributes `indexes` of the rows of `pks` (a few hundred rows a statement; rows gone are skipped), lets
    // `update` change them in place (values as loadRow gives them, row by row in the order of their keys) and
    // writes the values that then differ, one prepared statement for the rows that change the same keys; the text
    // index follows. Plain stored attributes only (not stored apart). `written` gets the rows that changed.
    using RowUpdate = std::function<void(qint64 pk, std::vector<QVariant> &values)>;
    // The rows of one updateRows that changed, without a change list per row: each row's key, a mask of the
    // keys it changed (bit i: indexes[i]) and every key's value before and after, indexes.size() values a row.
    struct RowChanges {
        const QVEntityDescription *entity = nullptr;
        QList<int> indexes;
        std::vector<qint64> pks;
        std::vector<quint64> masks;
        std::vector<QVariant> before;
        std::vector<QVariant> after;
    };
    bool updateRows(const QVEntityDescription *entity, const QList<qint64> &pks, const QList<int> &indexes,
                    const RowUpdate &update, RowChanges &written, QVError *error);
    // A value of the store's metadata (written by a save); null when there is none.
    QString metadataValue(const QString &key);

    // Brings the query planner's statistics up to date, off the calling thread, when a table has grown or
    // shrunk far beyond what they say (without them the planner takes the trash flag for a selective key and
    // reads every row through it). Runs by itself after open and after large saves; waited for by close.
    void refreshStatisticsInBackground();
    // The same, waited for (tools and tests).
    void refreshStatistics();

    // Whether the text index of `entity` holds every row. An open that finds the index missing, made by another
    // version or half built makes it on a thread of its own, a few hundred rows a transaction (a quit loses
    // nothing: the next open goes on from there); searches read the texts themselves meanwhile. Rows of new
    // objects waiting to be indexed (writeSearchIndex) do not count here.
    bool isSearchIndexReady(const QVEntityDescription *entity) const;
    // Whether a search of `entity` may ask its text index now: it is built, and the rows of new objects that wait
    // to be indexed are written first (false when they cannot be: the search then reads the texts themselves).
    bool prepareSearchIndex(const QVEntityDescription *entity);
    // Whether every text index holds every row (the library window says so while one is being built).
    bool isSearchIndexBuilt() const;
    // Writes the rows waiting to be indexed and waits until the text index is built and the tables it replaced are
    // dropped (tools, benches and tests).
    void waitForSearchIndex();
    // Forgets the rows of search words that the idle read connections keep between queries while the data is
    // unchanged (a search typed on asks its earlier words again), so that the next search asks them again
    // (benches time a search as its first).
    void forgetKeptSearchRows();

    // Table and column naming shared with the predicate schema and the tools.
    static QString quoted(const QString &identifier);
    static QString tableName(const QVEntityDescription *entity) { return entity->name(); }
    static QString apartTableName(const QVEntityDescription *entity);
    // The name of the text index table of an entity's short texts; its long texts have tables of their own, named
    // after it (StoreSearchTables_p.h).
    static QString searchTableName(const QVEntityDescription *entity);
    // The join table of a to-many relationship and whether `entity`'s side is its Z_SRC side;
    // empty when the relationship is read through its inverse's foreign key.
    QString joinTable(const QVEntityDescription *entity, const QVRelationshipDescription &relationship,
                      bool *sourceSide = nullptr) const;
    // The from-clause of an entity with or without its subentities, aliased "t".
    QString fromClause(const QVEntityDescription *entity, bool includeSubentities, const QString &alias) const;
    // SQL value of a model value, and back.
    static QVariant toSql(QVAttributeType type, const QVariant &value);
    static QVariant fromSql(QVAttributeType type, const QVariant &value);

    // The ICU collation registered on the connection for localised, case-insensitive sorting.
    static inline const QString kLocalizedCollation = QStringLiteral("QVLOCALIZED");

private:
    QVPersistentStoreCoordinator() = default;
    bool openFile(QVError *error);
    bool prepareSchema(QVError *error);
    // For an open that writes nothing: whether the store is in WAL mode already (else StoreOpenWouldWrite), and
    // the refusal of one that would change `what`.
    bool isInWalMode(QVError *error);
    void refuseOpenWrite(const QString &what, QVError *error) const;
    bool migrate(const QJsonObject &stored, QVError *error);
    bool createEntity(const QVEntityDescription *entity, QVError *error);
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
    class ReadLease;
    friend class ReadLease;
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
};
