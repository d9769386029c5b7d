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
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVPersistentStoreCoordinatorPrivate;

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
        // The store holds a trigger, a view or a table the model does not make (a file from elsewhere): it is
        // not opened, so that nothing of it runs; a repair makes a store of the model's own tables.
        ForeignSchemaObject = 134102,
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

    const QVManagedObjectModel &model() const;
    QString path() const;
    QString storeUUID() const;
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
    bool waitForWrites();

    // Writes the changes and the metadata values in one transaction; all or nothing.
    bool save(const QList<ObjectChange> &changes, QVError *error, const QHash<QString, QString> &metadata = {});
    // The CPU time the threads that wrote saves spent in save since the open, in seconds, and the saves that
    // wrote (benches).
    double saveCpuSeconds() const;
    qint64 saveCount() const;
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
    // What the user is told of a schema object the model does not make, found in the store file at `path`: its type
    // ("trigger", "view", else a table) and name.
    static QString foreignObjectText(const QString &type, const QString &name, const QString &path);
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
    QVPersistentStoreCoordinator();
    friend class QVPersistentStoreCoordinatorPrivate;
    std::unique_ptr<QVPersistentStoreCoordinatorPrivate> d;
};
