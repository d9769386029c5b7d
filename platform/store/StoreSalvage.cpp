#include "platform/store/StoreSalvage.h"

#include "platform/store/QVPersistentStoreCoordinator.h"
#include "platform/store/StoreFile.h"
#include "platform/store/StoreReadAhead_p.h"
#include "platform/store/StoreSql.h"
#include "platform/store/StoreUntrusted_p.h"

#include "kit/QVError.h"
#include "kit/QVLocalize.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QUtf8StringView>

#include <limits>

#include <sqlite3.h>

using namespace storesql;

namespace {

struct Connection {
    sqlite3 *db = nullptr;
    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection() { sqlite3_close_v2(db); }
};

struct Statement {
    sqlite3_stmt *stmt = nullptr;
    Statement(sqlite3 *db, const QString &sql)
    {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            stmt = nullptr;
        }
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement() { sqlite3_finalize(stmt); }
    explicit operator bool() const { return stmt; }
};

enum class Use { Write, Read, ReadAsFound };

// Reads, too, go through a connection that may write: a read-only one leaves the log and index files of a store in
// log mode behind. Nothing is written: queries only, and no checkpoint at close of a file to be left as found.
bool openFile(const QString &path, Use use, Connection &connection)
{
    if (StoreUntrusted::open(StoreFile::sqlitePath(path), &connection.db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW) != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(connection.db, 5000);
    if (use != Use::Write)
        sqlite3_exec(connection.db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
    if (use == Use::ReadAsFound)
        sqlite3_db_config(connection.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return true;
}

bool exec(sqlite3 *db, const QString &sql, const QVariantList &values = {})
{
    Statement statement(db, sql);
    return statement && bindAll(statement.stmt, values) && sqlite3_step(statement.stmt) == SQLITE_DONE;
}

QStringList column(sqlite3 *db, const QString &sql, const QVariantList &values = {}, bool *read = nullptr)
{
    QStringList found;
    Statement statement(db, sql);
    int rc = SQLITE_ERROR;
    if (statement && bindAll(statement.stmt, values))
        while ((rc = sqlite3_step(statement.stmt)) == SQLITE_ROW)
            found.append(columnValue(statement.stmt, 0).toString());
    if (read)
        *read = rc == SQLITE_DONE;
    return found;
}

QStringList columnsOf(sqlite3 *db, const QString &table, bool *read = nullptr)
{
    return column(db, QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table}, read);
}

// Whether the table has the column, stored as it is written: a generated one would run the file's own expression
// at every read.
bool storedColumn(sqlite3 *db, const QString &table, const QString &name)
{
    return column(db, QStringLiteral("SELECT hidden FROM pragma_table_xinfo(?) WHERE name = ?"), {table, name}) ==
           QStringList{QStringLiteral("0")};
}

// A store this process writes whole before anyone uses it (the new store, the texts it takes back) is written
// without waiting for the disk at each commit: its log keeps it consistent through a kill, and it is synced once,
// when it is whole (writeWithoutSyncs, then syncWhole, before its connection closes and the caller renames or reads
// it).
void writeWithoutSyncs(sqlite3 *db)
{
    sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
}

// Its log copied into the file and both synced, the log emptied: the store is whole on the disk.
bool syncWhole(sqlite3 *db)
{
    bool read = false;
    return exec(db, QStringLiteral("PRAGMA synchronous=FULL")) &&
           column(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {}, &read).value(0) == QLatin1String("0") &&
           read;
}

// Whether the file has the store's metadata table, as every store of the model does.
bool hasMetadataTable(sqlite3 *db)
{
    return column(db, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'Z_METADATA'"))
               .value(0) == QLatin1String("1");
}

// Copies the rows of one table that can be read; false when a read met damage.
class TableCopy {
public:
    TableCopy(sqlite3 *from, sqlite3 *to, const QString &table, const QStringList &columns)
        : m_from(from), m_table(QVPersistentStoreCoordinator::quoted(table))
    {
        QStringList quoted;
        for (const QString &name : columns)
            quoted.append(QVPersistentStoreCoordinator::quoted(name));
        m_columns = quoted.join(QLatin1Char(','));
        m_insert = std::make_unique<Statement>(
            to, QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                    .arg(m_table, m_columns, QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','))));
        m_count = int(columns.size());
        m_rowid = Statement(from, QStringLiteral("SELECT rowid FROM %1 LIMIT 0").arg(m_table)).stmt != nullptr;
        if (!m_rowid)
            m_keys =
                column(from, QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk"), {table});
    }

    bool run()
    {
        if (!*m_insert)
            return false;
        if (!m_rowid) {
            // Without a row key (the join tables): from both ends.
            if (scanAll(QString()))
                return true;
            QStringList descending;
            for (const QString &key : std::as_const(m_keys))
                descending.append(QVPersistentStoreCoordinator::quoted(key) + QStringLiteral(" DESC"));
            if (!descending.isEmpty())
                scanAll(QStringLiteral(" ORDER BY ") + descending.join(QLatin1Char(',')));
            return false;
        }
        constexpr qint64 kLowest = std::numeric_limits<qint64>::min();
        constexpr qint64 kHighest = std::numeric_limits<qint64>::max();
        const Scan forward = scan(kLowest, kHighest, true);
        if (!forward.damaged)
            return true;
        const Scan backward = scan(forward.reached, kHighest, false);
        if (!backward.damaged)
            return false;
        // Between the damage met from both ends lie more leaves, perhaps sound: read on from keys spread over the
        // gap, each as far as it goes.
        constexpr int kProbes = 64;
        const auto low = static_cast<long double>(forward.reached);
        const auto high = static_cast<long double>(backward.reached);
        qint64 reached = forward.reached;
        for (int i = 1; i <= kProbes; ++i) {
            const auto from = static_cast<qint64>(low + (high - low) * i / (kProbes + 1));
            if (from <= reached)
                continue;
            // From the key down to what was read before, and up to the damage met from above.
            scan(reached, from + 1, false);
            reached = std::max(from, scan(from, backward.reached, true).reached);
        }
        return false;
    }

private:
    struct Scan {
        qint64 reached; // the last key read, or where the scan started
        bool damaged;
    };

    // The rows with keys strictly between the bounds, upwards or downwards.
    Scan scan(qint64 above, qint64 below, bool upwards)
    {
        Statement select(m_from,
                         QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid > ? AND rowid < ? ORDER BY rowid %3")
                             .arg(m_columns, m_table, upwards ? QStringLiteral("ASC") : QStringLiteral("DESC")));
        Scan result{upwards ? above : below, true};
        if (!select)
            return result;
        sqlite3_bind_int64(select.stmt, 1, above);
        sqlite3_bind_int64(select.stmt, 2, below);
        int rc;
        while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW) {
            result.reached = sqlite3_column_int64(select.stmt, 0);
            insert(select.stmt, 1);
        }
        result.damaged = rc != SQLITE_DONE;
        return result;
    }

    bool scanAll(const QString &order)
    {
        Statement select(m_from, QStringLiteral("SELECT %1 FROM %2%3").arg(m_columns, m_table, order));
        if (!select)
            return false;
        int rc;
        while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW)
            insert(select.stmt, 0);
        return rc == SQLITE_DONE;
    }

    void insert(sqlite3_stmt *row, int first)
    {
        for (int i = 0; i < m_count; ++i)
            sqlite3_bind_value(m_insert->stmt, i + 1, sqlite3_column_value(row, first + i));
        if (sqlite3_step(m_insert->stmt) != SQLITE_DONE)
            m_refused = true;
        else
            ++m_rows;
        sqlite3_reset(m_insert->stmt);
        sqlite3_clear_bindings(m_insert->stmt);
    }

    sqlite3 *m_from;
    QString m_table;
    QString m_columns;
    int m_count = 0;
    bool m_rowid = true;
    QStringList m_keys;
    std::unique_ptr<Statement> m_insert;

public:
    bool m_refused = false;
    qint64 m_rows = 0;
};

} // namespace

StoreSalvage::Result StoreSalvage::salvage(const QString &damaged, const QString &work,
                                           std::shared_ptr<const QVManagedObjectModel> model, const QStringList &tidy)
{
    Result result;
    if (QFileInfo::exists(work)) {
        result.why = qv::localize(QStringLiteral("The file %1 is already there.")).arg(work);
        return result;
    }
    {
        QVError error;
        auto store = QVPersistentStoreCoordinator::open(work, model, &error);
        if (!store) {
            result.why = error.localizedDescription();
            return result;
        }
        store->close();
    }
    Connection from;
    Connection to;
    if (!openFile(damaged, Use::ReadAsFound, from) || !openFile(work, Use::Write, to)) {
        result.why = qv::localize(QStringLiteral("The file %1 could not be opened.")).arg(damaged);
        return result;
    }
    writeWithoutSyncs(to.db);
    // Read only: the damaged file and its log stay as they were found. A schema whose tables' first pages were cut
    // off does not load unless its faults are passed over, which only a writable schema does (and defensive mode
    // forbids): this connection writes nothing, runs no trigger or view, and takes no function from the schema.
    sqlite3_db_config(from.db, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
    sqlite3_db_config(from.db, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 1, nullptr);
    // The model's tables are those of the new store; its text indexes are made again from the rows.
    const QStringList tables =
        column(to.db, QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND substr(name, 1, 7) <> "
                                     "'sqlite_' AND substr(name, 1, 9) <> 'Z_SEARCH_' ORDER BY name"));
    const auto ownMetadata = [&to](const QString &key) {
        return column(to.db, QStringLiteral("SELECT \"value\" FROM \"Z_METADATA\" WHERE \"key\" = ?"), {key}).value(0);
    };
    const QString version = ownMetadata(QStringLiteral("versionHash"));
    const QString modelText = ownMetadata(QStringLiteral("model"));
    QList<QVariantList> numbers;
    {
        Statement entities(to.db, QStringLiteral("SELECT \"Z_ENT\", \"name\", \"Z_MAX\" FROM \"Z_ENTITIES\""));
        while (entities && sqlite3_step(entities.stmt) == SQLITE_ROW)
            numbers.append(
                {columnValue(entities.stmt, 0), columnValue(entities.stmt, 1), columnValue(entities.stmt, 2)});
    }
    if (!exec(to.db, QStringLiteral("BEGIN")) || !exec(to.db, QStringLiteral("DELETE FROM \"Z_ENTITIES\""))) {
        result.why = QString::fromUtf8(sqlite3_errmsg(to.db));
        return result;
    }
    // The new store's text indexes go before the rows come: the store makes them again from its rows. Its other
    // indexes (the model's own statements, never the damaged file's) are made once the rows are in, each in one pass
    // over its table, rather than kept up with every row the copy writes; the unique ones stay, they decide which
    // row a second one of the same key replaces.
    for (const QString &index :
         column(to.db, QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND substr(name, 1, 9) = "
                                      "'Z_SEARCH_' AND sql LIKE 'CREATE VIRTUAL TABLE%'")))
        exec(to.db, QStringLiteral("DROP TABLE %1").arg(QVPersistentStoreCoordinator::quoted(index)));
    QStringList laterIndexes;
    QStringList dropped;
    {
        Statement indexes(to.db, QStringLiteral("SELECT s.name, s.sql FROM sqlite_schema AS s WHERE s.type = 'index' "
                                                "AND s.sql IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
                                                "pragma_index_list(s.tbl_name) AS l WHERE l.name = s.name AND "
                                                "l.\"unique\")"));
        while (indexes && sqlite3_step(indexes.stmt) == SQLITE_ROW) {
            dropped.append(columnValue(indexes.stmt, 0).toString());
            laterIndexes.append(columnValue(indexes.stmt, 1).toString());
        }
    }
    for (const QString &name : std::as_const(dropped))
        if (!exec(to.db, QStringLiteral("DROP INDEX %1").arg(QVPersistentStoreCoordinator::quoted(name)))) {
            result.why = QString::fromUtf8(sqlite3_errmsg(to.db));
            return result;
        }
    for (const QString &table : tables) {
        bool read = false;
        const QStringList own = columnsOf(to.db, table);
        const QStringList found = columnsOf(from.db, table, &read);
        if (!read) {
            result.complete = false;
            continue;
        }
        QStringList shared;
        for (const QString &name : own)
            if (found.contains(name))
                shared.append(name);
        if (shared.isEmpty())
            continue; // a table of a later model
        TableCopy copy(from.db, to.db, table, shared);
        if (!copy.run() || copy.m_refused)
            result.complete = false;
        if (copy.m_rows > 0)
            result.read.insert(table);
    }
    // The entity numbers the keys were made with; the model's own when none could be read.
    if (column(to.db, QStringLiteral("SELECT count(*) FROM \"Z_ENTITIES\"")).value(0).toLongLong() == 0)
        for (const QVariantList &row : std::as_const(numbers))
            exec(to.db, QStringLiteral("INSERT INTO \"Z_ENTITIES\" (\"Z_ENT\", \"name\", \"Z_MAX\") VALUES (?, ?, ?)"),
                 row);
    // The rows are in the model's tables: the new store says so, and has no text index filled in part.
    exec(to.db, QStringLiteral("INSERT OR REPLACE INTO \"Z_METADATA\" (\"key\", \"value\") VALUES (?, ?)"),
         {QStringLiteral("versionHash"), version});
    exec(to.db, QStringLiteral("INSERT OR REPLACE INTO \"Z_METADATA\" (\"key\", \"value\") VALUES (?, ?)"),
         {QStringLiteral("model"), modelText});
    exec(to.db,
         QStringLiteral("DELETE FROM \"Z_METADATA\" WHERE substr(\"key\", 1, %1) = ?").arg(kSearchMarkPrefix.size()),
         {kSearchMarkPrefix});
    // A record read without its partners: long texts of lost records go, and each key sequence starts above every
    // key still held, with room to spare, so that no new record takes the key of a lost one something still names.
    const QStringList tablesNow = column(to.db, QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table'"));
    for (const auto &entity : model->entities()) {
        const QString table =
            QVPersistentStoreCoordinator::quoted(QVPersistentStoreCoordinator::tableName(entity.get()));
        if (const QString apart = QVPersistentStoreCoordinator::apartTableName(entity.get()); tablesNow.contains(apart))
            exec(to.db, QStringLiteral("DELETE FROM %1 WHERE \"Z_PK\" NOT IN (SELECT \"Z_PK\" FROM %2)")
                            .arg(QVPersistentStoreCoordinator::quoted(apart), table));
        exec(to.db,
             QStringLiteral(
                 "UPDATE \"Z_ENTITIES\" SET \"Z_MAX\" = max(\"Z_MAX\", ifnull((SELECT max(\"Z_PK\" & %1) FROM "
                 "%2), 0)) + %3 WHERE \"name\" = ?")
                 .arg(kSeqMask)
                 .arg(table)
                 .arg(qint64(1) << 30),
             {entity->name()});
    }
    for (const QString &statement : tidy)
        exec(to.db, statement);
    for (const QString &create : std::as_const(laterIndexes))
        if (!exec(to.db, create)) {
            result.why = QString::fromUtf8(sqlite3_errmsg(to.db));
            return result;
        }
    if (!exec(to.db, QStringLiteral("COMMIT")) || !syncWhole(to.db)) {
        result.why = QString::fromUtf8(sqlite3_errmsg(to.db));
        return result;
    }
    result.made = true;
    return result;
}

StoreSalvage::SchemaObject StoreSalvage::foreignObject(const QString &damaged, const QString &reference)
{
    Connection from;
    Connection own;
    if (!openFile(damaged, Use::ReadAsFound, from) || !openFile(reference, Use::Read, own))
        return {};
    // As the salvage reads it: nothing of the schema is run, and a schema that does not load is read as it stands.
    sqlite3_db_config(from.db, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
    sqlite3_db_config(from.db, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 1, nullptr);
    const QStringList tables = column(own.db, QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table'"));
    const StoreUntrusted::Object found =
        StoreUntrusted::foreignObject(from.db, QSet<QString>(tables.cbegin(), tables.cend()));
    // The name is the file's: one line of it.
    return {found.type, found.name.simplified()};
}

qint64 StoreSalvage::fillLostTexts(const QString &store, const QString &table, const QString &name,
                                   const std::function<QString(const QString &uid)> &textOf)
{
    Connection connection;
    if (!openFile(store, Use::Write, connection))
        return 0;
    writeWithoutSyncs(connection.db);
    const QString records = QVPersistentStoreCoordinator::quoted(table);
    const QString apart = QVPersistentStoreCoordinator::quoted(QStringLiteral("Z_APART_") + table);
    const QString text = QVPersistentStoreCoordinator::quoted(name);
    QList<QPair<qint64, QString>> found;
    {
        Statement lacking(connection.db,
                          QStringLiteral("SELECT t.\"Z_PK\", t.\"uid\" FROM %1 AS t LEFT JOIN %2 AS a ON "
                                         "a.\"Z_PK\" = t.\"Z_PK\" WHERE a.%3 IS NULL")
                              .arg(records, apart, text));
        while (lacking && sqlite3_step(lacking.stmt) == SQLITE_ROW)
            found.append({sqlite3_column_int64(lacking.stmt, 0), columnValue(lacking.stmt, 1).toString()});
    }
    if (found.isEmpty() || !exec(connection.db, QStringLiteral("BEGIN")))
        return 0;
    qint64 filled = 0;
    for (const auto &[pk, uid] : std::as_const(found)) {
        const QString value = uid.isEmpty() ? QString() : textOf(uid);
        if (value.isEmpty())
            continue;
        // The row apart may still hold the record's other long texts: only this column is set.
        if (exec(connection.db, QStringLiteral("INSERT OR IGNORE INTO %1 (\"Z_PK\") VALUES (?)").arg(apart), {pk}) &&
            exec(connection.db, QStringLiteral("UPDATE %1 SET %2 = ? WHERE \"Z_PK\" = ?").arg(apart, text),
                 {value, pk}))
            ++filled;
    }
    return exec(connection.db, QStringLiteral("COMMIT")) && syncWhole(connection.db) ? filled : 0;
}

bool StoreSalvage::isSound(const QString &path, Check check, const std::atomic<bool> *stop)
{
    Connection connection;
    if (!QFileInfo(path).isFile() || QFileInfo(path).isSymLink() || !openFile(path, Use::Read, connection))
        return false;
    // The check reads every page in the order of its trees: from a disk, the file read whole in large pieces first
    // costs a fraction of the seeks.
    storereadahead::readWhole(connection.db, [stop] { return stop && stop->load(); });
    if (stop)
        sqlite3_progress_handler(
            connection.db, 1000,
            [](void *flag) { return static_cast<const std::atomic<bool> *>(flag)->load() ? 1 : 0; },
            const_cast<std::atomic<bool> *>(stop));
    bool read = false;
    const QStringList answer =
        column(connection.db,
               check == Check::Full ? QStringLiteral("PRAGMA integrity_check") : QStringLiteral("PRAGMA quick_check"),
               {}, &read);
    if (stop && stop->load())
        return false;
    return read && answer == QStringList{QStringLiteral("ok")} && hasMetadataTable(connection.db);
}

bool StoreSalvage::looksLikeModel(const QString &path, const QString &reference)
{
    Connection file;
    Connection own;
    if (!QFileInfo(path).isFile() || QFileInfo(path).isSymLink() || !openFile(path, Use::Read, file) ||
        !openFile(reference, Use::Read, own))
        return false;
    if (!hasMetadataTable(file.db))
        return false;
    const QStringList tables = column(own.db, QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table'"));
    return StoreUntrusted::foreignObject(file.db, QSet<QString>(tables.cbegin(), tables.cend())).type.isEmpty() &&
           StoreUntrusted::differingTable(file.db, own.db).isEmpty();
}

std::optional<qint64> StoreSalvage::count(const QString &path, const QString &table, bool asFound)
{
    Connection connection;
    if (!openFile(path, asFound ? Use::ReadAsFound : Use::Read, connection))
        return std::nullopt;
    bool read = false;
    const QStringList answer =
        column(connection.db,
               QStringLiteral("SELECT count(*) FROM %1").arg(QVPersistentStoreCoordinator::quoted(table)), {}, &read);
    if (!read || answer.size() != 1)
        return std::nullopt;
    return answer.first().toLongLong();
}

std::optional<QSet<QString>> StoreSalvage::texts(const QString &path, const QString &table, const QString &name)
{
    Connection connection;
    if (!openFile(path, Use::Read, connection) || !storedColumn(connection.db, table, name))
        return std::nullopt;
    bool read = false;
    const QStringList found =
        column(connection.db,
               QStringLiteral("SELECT %1 FROM %2 WHERE %1 IS NOT NULL")
                   .arg(QVPersistentStoreCoordinator::quoted(name), QVPersistentStoreCoordinator::quoted(table)),
               {}, &read);
    if (!read)
        return std::nullopt;
    return QSet<QString>(found.cbegin(), found.cend());
}

std::optional<QSet<QByteArray>> StoreSalvage::textDigests(const QString &path, const QString &table,
                                                          const QString &name)
{
    Connection connection;
    if (!openFile(path, Use::Read, connection) || !storedColumn(connection.db, table, name))
        return std::nullopt;
    Statement select(connection.db,
                     QStringLiteral("SELECT %1 FROM %2 WHERE %1 IS NOT NULL")
                         .arg(QVPersistentStoreCoordinator::quoted(name), QVPersistentStoreCoordinator::quoted(table)));
    if (!select)
        return std::nullopt;
    QSet<QByteArray> digests;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    int rc;
    while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW) {
        hash.reset();
        // Each text as texts() answers it: sound UTF-8 as it stands, anything else as it reads.
        QUtf8StringView text;
        if (sqlite3_column_type(select.stmt, 0) == SQLITE_TEXT)
            text = QUtf8StringView(reinterpret_cast<const char *>(sqlite3_column_text(select.stmt, 0)),
                                   sqlite3_column_bytes(select.stmt, 0));
        if (!text.isNull() && text.isValidUtf8())
            hash.addData(QByteArrayView(text.data(), text.size()));
        else
            hash.addData(columnValue(select.stmt, 0).toString().toUtf8());
        digests.insert(hash.result());
    }
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return digests;
}

QString StoreSalvage::metadata(const QString &path, const QString &key)
{
    Connection connection;
    if (!openFile(path, Use::Read, connection) ||
        !storedColumn(connection.db, QStringLiteral("Z_METADATA"), QStringLiteral("key")) ||
        !storedColumn(connection.db, QStringLiteral("Z_METADATA"), QStringLiteral("value")))
        return {};
    return column(connection.db, QStringLiteral("SELECT \"value\" FROM \"Z_METADATA\" WHERE \"key\" = ?"), {key})
        .value(0);
}
