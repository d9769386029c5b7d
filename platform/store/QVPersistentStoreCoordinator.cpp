#include "platform/store/QVPersistentStoreCoordinator.h"

#include "platform/store/QVStoreCollation_p.h"

#include "platform/predicate/PredicateSQL.h"
#include "platform/predicate/PredicateSQLiteFunctions.h"
#include "platform/predicate/TextFolding.h"

#include "kit/QVAssert.h"
#include "kit/QVDecimal.h"
#include "kit/QVLog.h"

#include <QDataStream>
#include <QDateTime>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <utility>

#include <sqlite3.h>

namespace {
constexpr int kPkShift = 40;
constexpr qint64 kSeqMask = (qint64(1) << kPkShift) - 1;
// Sequences above this are refused at open, so that no run can count into the entity bits.
constexpr qint64 kSeqLimit = qint64(1) << (kPkShift - 1);
// Entity numbers index a table of sequences and fill the bits above a pk's sequence; a store from elsewhere
// with numbers beyond this is damaged, not trusted.
constexpr qint64 kMaxEntityNumber = 0xffff;
// Planner statistics: tables below this size are read whole whatever the plan; saves recheck them after this
// many inserted rows.
constexpr qint64 kStatisticsMinRows = 1000;
constexpr qint64 kStatisticsRecheckInserts = 5000;
// WAL frames after which a checkpoint copies them into the main file (SQLite's own default).
constexpr int kCheckpointFrames = 1000;

QString columnType(QVAttributeType type)
{
    switch (type) {
    case QVAttributeType::String:
    case QVAttributeType::Decimal:
        return QStringLiteral("TEXT");
    case QVAttributeType::Double:
        return QStringLiteral("REAL");
    case QVAttributeType::Binary:
    case QVAttributeType::Transformable:
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("INTEGER");
    }
}

QVariant columnValue(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                                          sqlite3_column_bytes(stmt, column)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)),
                                   sqlite3_column_bytes(stmt, column)));
    default:
        return {};
    }
}

bool bindValue(sqlite3_stmt *stmt, int index, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(stmt, index) == SQLITE_OK;
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return sqlite3_bind_int64(stmt, index, value.toLongLong()) == SQLITE_OK;
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, index, value.toDouble()) == SQLITE_OK;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT) ==
               SQLITE_OK;
    }
    case QMetaType::QDateTime:
        return sqlite3_bind_int64(stmt, index, value.toDateTime().toMSecsSinceEpoch()) == SQLITE_OK;
    default:
        break;
    }
    if (value.canConvert<QVDecimal>() && value.typeId() == qMetaTypeId<QVDecimal>()) {
        const QByteArray text = value.value<QVDecimal>().toString().toUtf8();
        return sqlite3_bind_text64(stmt, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8) == SQLITE_OK;
    }
    const QByteArray text = value.toString().toUtf8();
    return sqlite3_bind_text64(stmt, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                               SQLITE_UTF8) == SQLITE_OK;
}

bool bindAll(sqlite3_stmt *stmt, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        if (!bindValue(stmt, i + 1, values[i]))
            return false;
    return true;
}

// Resets a cached statement whatever path leaves the scope.
struct StatementReset {
    sqlite3_stmt *stmt;
    ~StatementReset()
    {
        if (stmt) {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    }
};

QString relationKey(const QString &entity, const QString &relationship)
{
    return entity + QLatin1Char('.') + relationship;
}
} // namespace

bool QVPersistentStoreCoordinator::isRepairableError(const QVError &error)
{
    return error.domain() == kErrorDomain && (error.code() == StoreCorrupt || error.code() == StoreNotADatabase);
}

QString QVPersistentStoreCoordinator::quoted(const QString &identifier)
{
    QString text = identifier;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString QVPersistentStoreCoordinator::apartTableName(const QVEntityDescription *entity)
{
    return QStringLiteral("Z_APART_") + entity->name();
}

QString QVPersistentStoreCoordinator::searchTableName(const QVEntityDescription *entity)
{
    return QStringLiteral("Z_SEARCH_") + entity->name();
}

QVariant QVPersistentStoreCoordinator::toSql(QVAttributeType type, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (type) {
    case QVAttributeType::String:
        return value.toString();
    case QVAttributeType::Integer16:
    case QVAttributeType::Integer32:
    case QVAttributeType::Integer64:
        return qint64(value.toLongLong());
    case QVAttributeType::Boolean:
        return qint64(value.toBool() ? 1 : 0);
    case QVAttributeType::Double:
        return value.toDouble();
    case QVAttributeType::Decimal:
        return value.value<QVDecimal>().toString();
    case QVAttributeType::Date:
        return qint64(value.toDateTime().toMSecsSinceEpoch());
    case QVAttributeType::Binary:
        return value.toByteArray();
    case QVAttributeType::Transformable: {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << value;
        return bytes;
    }
    }
    return {};
}

QVariant QVPersistentStoreCoordinator::fromSql(QVAttributeType type, const QVariant &value)
{
    if (!value.isValid())
        return {};
    switch (type) {
    case QVAttributeType::String:
        return value.toString();
    case QVAttributeType::Integer16:
    case QVAttributeType::Integer32:
    case QVAttributeType::Integer64:
        return qint64(value.toLongLong());
    case QVAttributeType::Boolean:
        return value.toLongLong() != 0;
    case QVAttributeType::Double:
        return value.toDouble();
    case QVAttributeType::Decimal:
        return QVariant::fromValue(QVDecimal::fromString(value.toString()));
    case QVAttributeType::Date:
        return QDateTime::fromMSecsSinceEpoch(value.toLongLong(), Qt::UTC);
    case QVAttributeType::Binary:
        return value.toByteArray();
    case QVAttributeType::Transformable: {
        QVariant result;
        QByteArray bytes = value.toByteArray();
        QDataStream stream(&bytes, QIODevice::ReadOnly);
        stream >> result;
        return result;
    }
    }
    return {};
}

std::shared_ptr<QVPersistentStoreCoordinator>
QVPersistentStoreCoordinator::open(const QString &path, std::shared_ptr<const QVManagedObjectModel> model,
                                   QVError *error)
{
    std::shared_ptr<QVPersistentStoreCoordinator> store(new QVPersistentStoreCoordinator);
    store->m_path = path;
    store->m_model = std::move(model);
    // WAL is switched on only once the store is known to be ours and of a reachable model version.
    if (!store->openFile(error) || !store->prepareSchema(error) ||
        !store->exec(QStringLiteral("PRAGMA journal_mode=WAL"), error) ||
        !store->exec(QStringLiteral("PRAGMA synchronous=NORMAL"), error)) {
        // Close without a checkpoint: a store that was refused is left as it was found.
        for (auto *stmt : std::as_const(store->m_statements))
            sqlite3_finalize(stmt);
        store->m_statements.clear();
        sqlite3_close_v2(store->m_db);
        store->m_db = nullptr;
        return nullptr;
    }
    // Replaces SQLite's checkpoint at the end of a commit: that one runs on the saving thread, mostly the
    // main one, and takes as long as a dozen saves (two syncs and a thousand pages copied).
    sqlite3_wal_hook(store->m_db, &QVPersistentStoreCoordinator::walCommitted, store.get());
    store->refreshStatisticsInBackground();
    return store;
}

int QVPersistentStoreCoordinator::walCommitted(void *store, sqlite3 *, const char *, int frames)
{
    if (frames >= kCheckpointFrames)
        static_cast<QVPersistentStoreCoordinator *>(store)->requestCheckpoint();
    return SQLITE_OK;
}

void QVPersistentStoreCoordinator::requestCheckpoint()
{
    std::lock_guard lock(m_checkpointMutex);
    if (m_checkpointStopped)
        return;
    m_checkpointWanted = true;
    if (!m_checkpointThread.joinable())
        m_checkpointThread = std::thread([this] { runCheckpoints(); });
    m_checkpointWake.notify_one();
}

void QVPersistentStoreCoordinator::runCheckpoints()
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFileInfo(m_path).absoluteFilePath().toUtf8().constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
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

void QVPersistentStoreCoordinator::stopCheckpoints()
{
    {
        std::lock_guard lock(m_checkpointMutex);
        m_checkpointStopped = true;
        m_checkpointWake.notify_one();
    }
    if (m_checkpointThread.joinable())
        m_checkpointThread.join();
}

std::shared_ptr<QVManagedObjectModel> QVPersistentStoreCoordinator::storedModel(const QString &path, QVError *error)
{
    sqlite3 *db = nullptr;
    QString json;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT \"value\" FROM \"Z_METADATA\" WHERE \"key\" = 'model'", -1, &stmt,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            json = columnValue(stmt, 0).toString();
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    if (json.isEmpty()) {
        if (error)
            *error = QVError(kErrorDomain, NotAStore, QStringLiteral("No store model in %1.").arg(path));
        return nullptr;
    }
    return QVManagedObjectModel::fromJson(QJsonDocument::fromJson(json.toUtf8()).object(), error);
}

QVPersistentStoreCoordinator::~QVPersistentStoreCoordinator()
{
    close();
}

bool QVPersistentStoreCoordinator::isOpen() const
{
    QMutexLocker lock(&m_mutex);
    return m_db != nullptr;
}

void QVPersistentStoreCoordinator::close()
{
    stopStatistics();
    stopCheckpoints();
    QMutexLocker lock(&m_mutex);
    {
        // Readers still in a call close when they come back.
        QMutexLocker pool(&m_poolMutex);
        m_readersClosed = true;
        for (auto *reader : std::as_const(m_idleReaders))
            closeReader(reader);
        m_idleReaders.clear();
        if (m_mainReader && !m_mainReaderBusy)
            closeReader(std::exchange(m_mainReader, nullptr));
    }
    if (!m_db)
        return;
    for (auto *stmt : std::as_const(m_statements))
        sqlite3_finalize(stmt);
    m_statements.clear();
    sqlite3_exec(m_db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

QVError QVPersistentStoreCoordinator::sqliteError(sqlite3 *db, const QString &context) const
{
    const int code = db ? sqlite3_extended_errcode(db) : SQLITE_CANTOPEN;
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("cannot open");
    int ours = StoreIO;
    if ((code & 0xff) == SQLITE_CORRUPT)
        ours = StoreCorrupt;
    else if ((code & 0xff) == SQLITE_NOTADB)
        ours = StoreNotADatabase;
    return QVError(kErrorDomain, ours, QStringLiteral("%1: %2 (%3)").arg(context, message, m_path),
                   {{QStringLiteral("sqliteCode"), code}, {QStringLiteral("path"), m_path}});
}

void QVPersistentStoreCoordinator::closedStore(QVError *error)
{
    if (error)
        *error = QVError(kErrorDomain, StoreIO, QStringLiteral("The store is closed (%1).").arg(m_path));
}

bool QVPersistentStoreCoordinator::exec(const QString &sql, QVError *error)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    sqlite3_free(message);
    if (error)
        *error = sqliteError(sql.left(200));
    return false;
}

sqlite3_stmt *QVPersistentStoreCoordinator::statement(const QString &sql, QVError *error)
{
    return cachedStatement(m_db, m_statements, sql, error);
}

sqlite3_stmt *QVPersistentStoreCoordinator::cachedStatement(sqlite3 *db, QHash<QString, sqlite3_stmt *> &cache,
                                                            const QString &sql, QVError *error) const
{
    if (auto *cached = cache.value(sql))
        return cached;
    // Predicates of many shapes (IN lists of every length) would grow the cache without end. Every
    // caller finishes with its statement before asking for the next, so none is in use here.
    if (cache.size() >= 256) {
        for (auto *stmt : std::as_const(cache))
            sqlite3_finalize(stmt);
        cache.clear();
    }
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
        SQLITE_OK) {
        const QVError failure = sqliteError(db, sql.left(300));
        if (error)
            *error = failure;
        QVLogError(QStringLiteral("SQL error %1").arg(failure.localizedDescription()));
        return nullptr;
    }
    cache.insert(sql, stmt);
    return stmt;
}

// One read connection for the length of one call; given back to the pool when the call ends.
class QVPersistentStoreCoordinator::ReadLease {
public:
    ReadLease(QVPersistentStoreCoordinator *store, QVError *error) : m_store(store)
    {
        m_reader = store->acquireReader(error);
    }
    ~ReadLease()
    {
        if (m_reader)
            m_store->releaseReader(m_reader);
    }
    ReadLease(const ReadLease &) = delete;
    ReadLease &operator=(const ReadLease &) = delete;
    explicit operator bool() const { return m_reader != nullptr; }
    sqlite3_stmt *statement(const QString &sql, QVError *error)
    {
        return m_store->cachedStatement(m_reader->db, m_reader->statements, sql, error);
    }
    QVError error(const QString &context) const { return m_store->sqliteError(m_reader->db, context); }

private:
    QVPersistentStoreCoordinator *m_store;
    Reader *m_reader = nullptr;
};

QVPersistentStoreCoordinator::Reader *QVPersistentStoreCoordinator::acquireReader(QVError *error)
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

QVPersistentStoreCoordinator::Reader *QVPersistentStoreCoordinator::openReader(QVError *error)
{
    auto reader = std::make_unique<Reader>();
    reader->statisticsGeneration = m_statisticsGeneration;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(QFileInfo(m_path).absoluteFilePath().toUtf8().constData(), &reader->db, flags, nullptr) !=
        SQLITE_OK) {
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

void QVPersistentStoreCoordinator::releaseReader(Reader *reader)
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

void QVPersistentStoreCoordinator::closeReader(Reader *reader)
{
    for (auto *stmt : std::as_const(reader->statements))
        sqlite3_finalize(stmt);
    sqlite3_close_v2(reader->db);
    delete reader;
}

bool QVPersistentStoreCoordinator::openFile(QVError *error)
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(QFileInfo(m_path).absoluteFilePath().toUtf8().constData(), &m_db, flags, nullptr) !=
        SQLITE_OK) {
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

QString QVPersistentStoreCoordinator::joinTable(const QVEntityDescription *entity,
                                                const QVRelationshipDescription &relationship, bool *sourceSide) const
{
    Q_UNUSED(entity);
    // The entity that declares the relationship names the table, so subentities share it.
    const QVEntityDescription *declaring = nullptr;
    for (const auto &e : m_model->entities())
        for (const auto &r : e->ownRelationships())
            if (&r == &relationship)
                declaring = e.get();
    if (!declaring || !relationship.toMany)
        return {};
    const QString own = relationKey(declaring->name(), relationship.name);
    if (relationship.inverse.isEmpty()) {
        if (sourceSide)
            *sourceSide = true;
        return QStringLiteral("Z_") + declaring->name() + QLatin1Char('_') + relationship.name;
    }
    const auto *dest = m_model->entity(relationship.destination);
    const auto *inverse = dest->property(relationship.inverse);
    if (!inverse->relationship->toMany) {
        if (!relationship.ordered)
            return {};
        if (sourceSide)
            *sourceSide = true;
        return QStringLiteral("Z_") + declaring->name() + QLatin1Char('_') + relationship.name;
    }
    // Many-to-many: one table, named after the side whose "Entity.relationship" sorts first.
    const QVEntityDescription *inverseDeclaring = nullptr;
    for (const auto &e : m_model->entities())
        for (const auto &r : e->ownRelationships())
            if (&r == inverse->relationship)
                inverseDeclaring = e.get();
    const QString other = relationKey(inverseDeclaring->name(), inverse->relationship->name);
    const bool ownerIsThis = own <= other;
    if (sourceSide)
        *sourceSide = ownerIsThis;
    return ownerIsThis
               ? QStringLiteral("Z_") + declaring->name() + QLatin1Char('_') + relationship.name
               : QStringLiteral("Z_") + inverseDeclaring->name() + QLatin1Char('_') + inverse->relationship->name;
}

QString QVPersistentStoreCoordinator::fromClause(const QVEntityDescription *entity, bool includeSubentities,
                                                 const QString &alias) const
{
    const auto entities = includeSubentities ? entity->withDescendants() : QList<const QVEntityDescription *>{entity};
    if (entities.size() == 1)
        return quoted(tableName(entity)) + QStringLiteral(" AS ") + alias;
    // Subentity tables hold every column of their superentity: a union over the shared columns.
    QStringList columns{quoted(QStringLiteral("Z_PK"))};
    for (const auto &p : entity->properties())
        if ((p.attribute && !p.attribute->storedApart) || p.kind == PropertyRef::ToOne)
            columns.append(quoted(p.name()));
    QStringList selects;
    for (const auto *e : entities)
        selects.append(QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QLatin1Char(',')), quoted(tableName(e))));
    return QLatin1Char('(') + selects.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(") AS ") + alias;
}

bool QVPersistentStoreCoordinator::createEntity(const QVEntityDescription *entity, QVError *error)
{
    QStringList columns{QStringLiteral("\"Z_PK\" INTEGER PRIMARY KEY")};
    QStringList apart{QStringLiteral("\"Z_PK\" INTEGER PRIMARY KEY")};
    for (const auto &p : entity->properties()) {
        if (p.attribute) {
            (p.attribute->storedApart ? apart : columns)
                .append(quoted(p.attribute->name) + QLatin1Char(' ') + columnType(p.attribute->type));
        } else if (p.kind == PropertyRef::ToOne) {
            columns.append(quoted(p.relationship->name) + QStringLiteral(" INTEGER"));
        }
    }
    if (!exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
                  .arg(quoted(tableName(entity)), columns.join(QStringLiteral(", "))),
              error))
        return false;
    if (apart.size() > 1 && !exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
                                      .arg(quoted(apartTableName(entity)), apart.join(QStringLiteral(", "))),
                                  error))
        return false;
    return true;
}

bool QVPersistentStoreCoordinator::ensureIndexes(QVError *error)
{
    for (const auto &e : m_model->entities()) {
        QList<QStringList> indexes = e->allIndexes();
        // Foreign keys are always indexed: to-many reads, nullify and cascade go through them. A declared index
        // led by the key serves them as well, and every index more is one more write per saved row.
        for (const auto &p : e->properties())
            if (p.kind == PropertyRef::ToOne &&
                std::none_of(indexes.cbegin(), indexes.cend(),
                             [&](const QStringList &index) { return index.first() == p.relationship->name; }))
                indexes.append(QStringList{p.relationship->name});
        QSet<QString> wanted;
        for (const auto &index : std::as_const(indexes)) {
            QStringList cols;
            for (const auto &c : index)
                cols.append(quoted(c));
            const QString name = QStringLiteral("Z_I_") + e->name() + QLatin1Char('_') + index.join(QLatin1Char('_'));
            wanted.insert(name);
            if (!exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                          .arg(quoted(name), quoted(tableName(e.get())), cols.join(QLatin1Char(','))),
                      error))
                return false;
        }
        // The store's own indexes that the model no longer declares only slow writes down and mislead the planner.
        QStringList stale;
        {
            auto *stmt =
                statement(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'index' AND tbl_name = ? "
                                         "AND substr(name, 1, 4) = 'Z_I_'"),
                          error);
            if (!stmt)
                return false;
            StatementReset reset{stmt};
            if (!bindAll(stmt, {tableName(e.get())}))
                return false;
            while (sqlite3_step(stmt) == SQLITE_ROW)
                if (const QString name = columnValue(stmt, 0).toString(); !wanted.contains(name))
                    stale.append(name);
        }
        for (const QString &name : std::as_const(stale))
            if (!exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(quoted(name)), error))
                return false;
        for (const auto &r : e->ownRelationships()) {
            bool source = false;
            const QString join = joinTable(e.get(), r, &source);
            if (join.isEmpty() || !source)
                continue;
            if (!exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"Z_SRC\" INTEGER NOT NULL, \"Z_DST\" INTEGER "
                                     "NOT NULL, \"Z_POS\" INTEGER, PRIMARY KEY (\"Z_SRC\", \"Z_DST\")) WITHOUT ROWID")
                          .arg(quoted(join)),
                      error) ||
                !exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (\"Z_DST\", \"Z_SRC\")")
                          .arg(quoted(join + QStringLiteral("_DST")), quoted(join)),
                      error))
                return false;
        }
    }
    return true;
}

bool QVPersistentStoreCoordinator::ensureSearchIndexes(QVError *error)
{
    // A store last written by another model version (its hash is still the stored one here) may have been changed
    // by a build that does not keep the indexes: they are made again.
    bool rebuild = false;
    {
        auto *stmt =
            statement(QStringLiteral("SELECT \"value\" FROM \"Z_METADATA\" WHERE \"key\" = 'versionHash'"), error);
        if (!stmt)
            return false;
        StatementReset reset{stmt};
        if (sqlite3_step(stmt) == SQLITE_ROW)
            rebuild = columnValue(stmt, 0).toString() != m_model->versionHash();
    }
    QSet<QString> wanted;
    for (const auto &e : m_model->entities()) {
        if (e->searchIndex().isEmpty())
            continue;
        // Short texts first: a row's record holds the long ones after them, so a scan of a short column never
        // reads through a long text.
        QStringList keys = e->searchIndex();
        std::stable_partition(keys.begin(), keys.end(), [&e](const QString &key) {
            const auto *p = e->property(key);
            return !p || !p->attribute || !p->attribute->storedApart;
        });
        const QString table = searchTableName(e.get());
        wanted.insert(table);
        QStringList columns;
        for (const QString &key : keys)
            columns.append(quoted(key));
        // The table says which columns it was made with; a changed list makes it again.
        const QString create =
            QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, tokenize='trigram case_sensitive 1')")
                .arg(quoted(table), columns.join(QStringLiteral(", ")));
        QString existing;
        {
            auto *stmt =
                statement(QStringLiteral("SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ?"), error);
            if (!stmt)
                return false;
            StatementReset reset{stmt};
            if (!bindAll(stmt, {table}))
                return false;
            if (sqlite3_step(stmt) == SQLITE_ROW)
                existing = columnValue(stmt, 0).toString();
        }
        if (existing == create && !rebuild)
            continue;
        if (!existing.isEmpty() && !exec(QStringLiteral("DROP TABLE %1").arg(quoted(table)), error))
            return false;
        if (!exec(create, error))
            return false;
        // The texts of the rows already stored, folded as a search folds them.
        QStringList reads;
        for (const QString &key : keys) {
            const auto *p = e->property(key);
            if (!p || !p->attribute || p->attribute->type != QVAttributeType::String) {
                if (error)
                    *error = QVError(kErrorDomain, IncompatibleModel,
                                     QStringLiteral("%1 has no text attribute \"%2\"").arg(e->name(), key));
                return false;
            }
            const QString read = p->attribute->storedApart
                                     ? QStringLiteral("(SELECT a.%1 FROM %2 AS a WHERE a.\"Z_PK\" = t.\"Z_PK\")")
                                           .arg(quoted(key), quoted(apartTableName(e.get())))
                                     : QStringLiteral("t.") + quoted(key);
            reads.append(QStringLiteral("%1(%2, %3)")
                             .arg(QString::fromLatin1(PredicateSQL::kFoldFunction), read)
                             .arg(TextFolding::CaseInsensitive | TextFolding::DiacriticInsensitive));
        }
        if (!exec(QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT t.\"Z_PK\", %3 FROM %4 AS t")
                      .arg(quoted(table), columns.join(QStringLiteral(", ")), reads.join(QStringLiteral(", ")),
                           quoted(tableName(e.get()))),
                  error))
            return false;
    }
    // Text indexes the model no longer declares.
    QStringList stale;
    {
        auto *stmt = statement(
            QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND substr(name, 1, 9) = 'Z_SEARCH_' "
                           "AND sql LIKE 'CREATE VIRTUAL TABLE%'"),
            error);
        if (!stmt)
            return false;
        StatementReset reset{stmt};
        while (sqlite3_step(stmt) == SQLITE_ROW)
            if (const QString name = columnValue(stmt, 0).toString(); !wanted.contains(name))
                stale.append(name);
    }
    for (const QString &name : std::as_const(stale))
        if (!exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoted(name)), error))
            return false;
    return true;
}

bool QVPersistentStoreCoordinator::writeSearchIndex(const ObjectChange &change, QVError *error)
{
    const auto *entity = change.entity;
    const QStringList &keys = entity->searchIndex();
    if (keys.isEmpty())
        return true;
    auto run = [&](const QString &sql, const QVariantList &values) {
        auto *stmt = statement(sql, error);
        if (!stmt)
            return false;
        StatementReset reset{stmt};
        if (!bindAll(stmt, values) || sqlite3_step(stmt) != SQLITE_DONE) {
            if (error)
                *error = sqliteError(QStringLiteral("Save failed"));
            return false;
        }
        return true;
    };
    const QString table = quoted(searchTableName(entity));
    if (change.kind == ObjectChange::Delete)
        return run(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(table), {change.pk});
    QStringList columns;
    QVariantList values;
    for (const QString &key : keys) {
        const auto *p = entity->property(key);
        if (!p || !change.values.contains(p->index))
            continue;
        const QVariant value = change.values.value(p->index);
        columns.append(quoted(key));
        values.append(value.isNull()
                          ? QVariant()
                          : QVariant(TextFolding::fold(value.toString(), TextFolding::CaseInsensitive |
                                                                             TextFolding::DiacriticInsensitive)));
    }
    if (change.kind == ObjectChange::Insert) {
        const QStringList marks(columns.size() + 1, QStringLiteral("?"));
        return run(QStringLiteral("INSERT INTO %1 (rowid%2) VALUES (%3)")
                       .arg(table, columns.isEmpty() ? QString() : QLatin1Char(',') + columns.join(QLatin1Char(',')),
                            marks.join(QLatin1Char(','))),
                   QVariantList{change.pk} + values);
    }
    if (columns.isEmpty())
        return true;
    QStringList sets;
    for (const auto &c : std::as_const(columns))
        sets.append(c + QStringLiteral(" = ?"));
    return run(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(table, sets.join(QLatin1Char(','))),
               values + QVariantList{change.pk});
}

bool QVPersistentStoreCoordinator::prepareSchema(QVError *error)
{
    QMutexLocker lock(&m_mutex);
    bool hasMetadata = false;
    bool hasTables = false;
    {
        auto *stmt = statement(QStringLiteral("SELECT name FROM sqlite_schema WHERE type='table'"), error);
        if (!stmt)
            return false;
        StatementReset reset{stmt};
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            hasTables = true;
            if (columnValue(stmt, 0).toString() == QLatin1String("Z_METADATA"))
                hasMetadata = true;
        }
        if (rc != SQLITE_DONE) {
            if (error)
                *error = sqliteError(QStringLiteral("Cannot read store"));
            return false;
        }
    }
    if (hasTables && !hasMetadata) {
        if (error)
            *error = QVError(kErrorDomain, NotAStore,
                             QStringLiteral("The file is a database of another kind (%1).").arg(m_path));
        return false;
    }
    QHash<QString, QString> metadata;
    if (hasMetadata) {
        auto *stmt = statement(QStringLiteral("SELECT \"key\", \"value\" FROM \"Z_METADATA\""), error);
        if (!stmt)
            return false;
        StatementReset reset{stmt};
        while (sqlite3_step(stmt) == SQLITE_ROW)
            metadata.insert(columnValue(stmt, 0).toString(), columnValue(stmt, 1).toString());
    }
    const QString storedHash = metadata.value(QStringLiteral("versionHash"));
    const bool fresh = !hasMetadata;
    if (!exec(QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    auto rollback = [this] { sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); };
    if (fresh) {
        m_uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        if (!exec(QStringLiteral("CREATE TABLE \"Z_METADATA\" (\"key\" TEXT PRIMARY KEY, \"value\" TEXT)"), error) ||
            !exec(QStringLiteral("CREATE TABLE \"Z_ENTITIES\" (\"Z_ENT\" INTEGER PRIMARY KEY, \"name\" TEXT UNIQUE "
                                 "NOT NULL, \"Z_MAX\" INTEGER NOT NULL DEFAULT 0)"),
                  error)) {
            rollback();
            return false;
        }
    } else {
        m_uuid = metadata.value(QStringLiteral("uuid"));
        if (storedHash != m_model->versionHash()) {
            const QJsonObject stored =
                QJsonDocument::fromJson(metadata.value(QStringLiteral("model")).toUtf8()).object();
            if (!migrate(stored, error)) {
                rollback();
                return false;
            }
        }
    }
    // Entity numbers are kept in the store, so pks stay valid when entities are added.
    QHash<QString, int> ids;
    QHash<QString, qint64> maxima;
    {
        auto *stmt = statement(QStringLiteral("SELECT \"Z_ENT\", \"name\", \"Z_MAX\" FROM \"Z_ENTITIES\""), error);
        if (!stmt) {
            rollback();
            return false;
        }
        StatementReset reset{stmt};
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const qint64 number = sqlite3_column_int64(stmt, 0);
            if (sqlite3_column_type(stmt, 0) != SQLITE_INTEGER || number < 1 || number > kMaxEntityNumber ||
                sqlite3_column_type(stmt, 2) != SQLITE_INTEGER) {
                if (error)
                    *error = QVError(kErrorDomain, StoreCorrupt,
                                     QStringLiteral("The store's entity table is damaged (entity \"%1\" has the "
                                                    "number %2) in %3.")
                                         .arg(columnValue(stmt, 1).toString().left(80),
                                              columnValue(stmt, 0).toString().left(40), m_path));
                rollback();
                return false;
            }
            const int id = int(number);
            ids.insert(columnValue(stmt, 1).toString(), id);
            maxima.insert(columnValue(stmt, 1).toString(), sqlite3_column_int64(stmt, 2));
            m_maxEntityId = std::max(m_maxEntityId, id);
        }
    }
    for (const auto &e : m_model->entities()) {
        if (!ids.contains(e->name())) {
            if (m_maxEntityId >= kMaxEntityNumber) {
                if (error)
                    *error = QVError(
                        kErrorDomain, StoreCorrupt,
                        QStringLiteral("The store has no entity number left for \"%1\" (%2).").arg(e->name(), m_path));
                rollback();
                return false;
            }
            ids.insert(e->name(), ++m_maxEntityId);
            auto *stmt =
                statement(QStringLiteral("INSERT INTO \"Z_ENTITIES\" (\"Z_ENT\", \"name\") VALUES (?, ?)"), error);
            StatementReset reset{stmt};
            if (!stmt || !bindAll(stmt, {m_maxEntityId, e->name()}) || sqlite3_step(stmt) != SQLITE_DONE) {
                if (error)
                    *error = sqliteError(QStringLiteral("Cannot number entities"));
                rollback();
                return false;
            }
        }
        if (!createEntity(e.get(), error)) {
            rollback();
            return false;
        }
    }
    if (!ensureIndexes(error) || !ensureSearchIndexes(error)) {
        rollback();
        return false;
    }
    if (fresh || storedHash != m_model->versionHash()) {
        auto *stmt = statement(
            QStringLiteral("INSERT OR REPLACE INTO \"Z_METADATA\" (\"key\", \"value\") VALUES (?, ?)"), error);
        const QList<QPair<QString, QString>> values{
            {QStringLiteral("uuid"), m_uuid},
            {QStringLiteral("versionHash"), m_model->versionHash()},
            {QStringLiteral("model"),
             QString::fromUtf8(QJsonDocument(m_model->toJson()).toJson(QJsonDocument::Compact))}};
        for (const auto &[key, value] : values) {
            StatementReset reset{stmt};
            if (!stmt || !bindAll(stmt, {key, value}) || sqlite3_step(stmt) != SQLITE_DONE) {
                if (error)
                    *error = sqliteError(QStringLiteral("Cannot write metadata"));
                rollback();
                return false;
            }
        }
    }
    if (!exec(QStringLiteral("COMMIT"), error)) {
        rollback();
        return false;
    }
    m_sequences.reset(new std::atomic<qint64>[size_t(m_maxEntityId) + 1]);
    for (int i = 0; i <= m_maxEntityId; ++i)
        m_sequences[size_t(i)] = 0;
    for (const auto &e : m_model->entities()) {
        const int id = ids.value(e->name());
        m_entityById.insert(id, e.get());
        m_idByEntity.insert(e.get(), id);
        auto *stmt = statement(QStringLiteral("SELECT max(\"Z_PK\") FROM %1").arg(quoted(tableName(e.get()))), error);
        if (!stmt)
            return false;
        StatementReset reset{stmt};
        const qint64 mark = maxima.value(e->name());
        const qint64 row = sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) == SQLITE_INTEGER
                               ? qint64(sqlite3_column_int64(stmt, 0))
                               : (qint64(id) << kPkShift);
        // A key's sequence that reaches the entity bits would hand out another entity's keys: such a mark or row
        // was never written by us (no library holds 2^39 objects of one entity).
        if (mark < 0 || mark > kSeqLimit || (row >> kPkShift) != id || (row & kSeqMask) > kSeqLimit) {
            if (error)
                *error = QVError(kErrorDomain, StoreCorrupt,
                                 QStringLiteral("The store's key sequence of \"%1\" is damaged (%2, %3) in %4.")
                                     .arg(e->name())
                                     .arg(mark)
                                     .arg(row)
                                     .arg(m_path));
            return false;
        }
        m_sequences[size_t(id)] = std::max(mark, row & kSeqMask);
    }
    return true;
}

QSet<QString> QVPersistentStoreCoordinator::columnNames(const QString &table)
{
    QSet<QString> names;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql = "SELECT name FROM pragma_table_info(?)";
    if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
        return names;
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        names.insert(columnValue(stmt, 0).toString());
    sqlite3_finalize(stmt);
    return names;
}

bool QVPersistentStoreCoordinator::migrate(const QJsonObject &stored, QVError *error)
{
    const QJsonObject storedEntities = stored.value(QStringLiteral("entities")).toObject();
    auto refuse = [&](const QString &why) {
        if (error)
            *error = QVError(kErrorDomain, IncompatibleModel,
                             QStringLiteral("The store was written by another model version and cannot be migrated: "
                                            "%1 (%2).")
                                 .arg(why, m_path));
        return false;
    };
    // Check everything before changing anything: a refused store is left untouched.
    struct Addition {
        const QVEntityDescription *entity;
        const PropertyRef *property;
    };
    QList<Addition> additions;
    for (const auto &e : m_model->entities()) {
        if (!storedEntities.contains(e->name()))
            continue; // created whole below
        const QJsonObject old = storedEntities.value(e->name()).toObject();
        const QJsonObject oldAttributes = old.value(QStringLiteral("attributes")).toObject();
        const QJsonObject oldRelationships = old.value(QStringLiteral("relationships")).toObject();
        for (const auto &p : e->properties()) {
            if (p.attribute) {
                if (oldRelationships.contains(p.name()))
                    return refuse(
                        QStringLiteral("\"%1.%2\" changed from relationship to attribute").arg(e->name(), p.name()));
                if (!oldAttributes.contains(p.name())) {
                    additions.append({e.get(), &p});
                    continue;
                }
                const QString now = qvAttributeTypeName(p.attribute->type) +
                                    (p.attribute->storedApart ? QStringLiteral(" apart") : QString());
                if (oldAttributes.value(p.name()).toString() != now)
                    return refuse(QStringLiteral("\"%1.%2\" changed its type from %3 to %4")
                                      .arg(e->name(), p.name(), oldAttributes.value(p.name()).toString(), now));
            } else {
                if (oldAttributes.contains(p.name()))
                    return refuse(
                        QStringLiteral("\"%1.%2\" changed from attribute to relationship").arg(e->name(), p.name()));
                if (!oldRelationships.contains(p.name())) {
                    additions.append({e.get(), &p});
                    continue;
                }
                const QJsonObject r = oldRelationships.value(p.name()).toObject();
                if (r.value(QStringLiteral("toMany")).toBool() != p.relationship->toMany)
                    return refuse(
                        QStringLiteral("\"%1.%2\" changed between to-one and to-many").arg(e->name(), p.name()));
                if (r.value(QStringLiteral("destination")).toString() != p.relationship->destination ||
                    r.value(QStringLiteral("inverse")).toString() != p.relationship->inverse ||
                    r.value(QStringLiteral("ordered")).toBool() != p.relationship->ordered)
                    return refuse(
                        QStringLiteral("\"%1.%2\" changed its destination, inverse or order").arg(e->name(), p.name()));
            }
        }
    }
    for (const auto &[entity, property] : std::as_const(additions)) {
        if (property->kind == PropertyRef::ToMany)
            continue; // join tables are made by ensureIndexes
        const bool apart = property->attribute && property->attribute->storedApart;
        // An entity's first long attribute makes its side table, which then already holds the column.
        if (apart && !createEntity(entity, error))
            return false;
        const QString table = apart ? apartTableName(entity) : tableName(entity);
        if (columnNames(table).contains(property->name()))
            continue;
        const QString type = property->attribute ? columnType(property->attribute->type) : QStringLiteral("INTEGER");
        if (!exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(quoted(table), quoted(property->name()), type),
                  error))
            return false;
    }
    QVLogInfo(QStringLiteral("Store migrated to model %1 (%2)").arg(m_model->versionHash().left(12), m_path));
    return true;
}

qint64 QVPersistentStoreCoordinator::allocatePk(const QVEntityDescription *entity)
{
    const int id = m_idByEntity.value(entity);
    return (qint64(id) << kPkShift) | (++m_sequences[size_t(id)]);
}

const QVEntityDescription *QVPersistentStoreCoordinator::entityForPk(qint64 pk) const
{
    return m_entityById.value(int(pk >> kPkShift));
}

bool QVPersistentStoreCoordinator::loadRow(qint64 pk, std::vector<QVariant> &values, QVError *error)
{
    const auto *entity = entityForPk(pk);
    if (!entity)
        return false;
    ReadLease lease(this, error);
    if (!lease)
        return false;
    QStringList columns;
    QList<const PropertyRef *> refs;
    for (const auto &p : entity->properties())
        if ((p.attribute && !p.attribute->storedApart) || p.kind == PropertyRef::ToOne) {
            columns.append(quoted(p.name()));
            refs.append(&p);
        }
    auto *stmt =
        lease.statement(QStringLiteral("SELECT %1 FROM %2 WHERE \"Z_PK\" = ?")
                            .arg(columns.isEmpty() ? QStringLiteral("\"Z_PK\"") : columns.join(QLatin1Char(',')),
                                 quoted(tableName(entity))),
                        error);
    if (!stmt)
        return false;
    StatementReset reset{stmt};
    sqlite3_bind_int64(stmt, 1, pk);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE && error)
            *error = lease.error(QStringLiteral("Cannot read object"));
        return false;
    }
    values.resize(size_t(entity->propertyCount()));
    for (int i = 0; i < refs.size(); ++i) {
        const QVariant raw = columnValue(stmt, i);
        values[size_t(refs[i]->index)] =
            refs[i]->attribute ? fromSql(refs[i]->attribute->type, raw) : (raw.isValid() ? raw : QVariant());
    }
    return true;
}

QVariant QVPersistentStoreCoordinator::loadApart(qint64 pk, const PropertyRef &attribute)
{
    const auto *entity = entityForPk(pk);
    if (!entity)
        return {};
    ReadLease lease(this, nullptr);
    if (!lease)
        return {};
    auto *stmt = lease.statement(QStringLiteral("SELECT %1 FROM %2 WHERE \"Z_PK\" = ?")
                                     .arg(quoted(attribute.name()), quoted(apartTableName(entity))),
                                 nullptr);
    if (!stmt)
        return {};
    StatementReset reset{stmt};
    sqlite3_bind_int64(stmt, 1, pk);
    if (sqlite3_step(stmt) != SQLITE_ROW)
        return {};
    return fromSql(attribute.attribute->type, columnValue(stmt, 0));
}

QList<qint64> QVPersistentStoreCoordinator::pksFrom(sqlite3_stmt *stmt)
{
    QList<qint64> pks;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        pks.append(sqlite3_column_int64(stmt, 0));
    return pks;
}

QList<qint64> QVPersistentStoreCoordinator::loadToMany(qint64 pk, const PropertyRef &relationship, QVError *error)
{
    const auto *entity = entityForPk(pk);
    if (!entity)
        return {};
    ReadLease lease(this, error);
    if (!lease)
        return {};
    const auto &r = *relationship.relationship;
    bool source = false;
    const QString join = joinTable(entity, r, &source);
    QString sql;
    if (join.isEmpty()) {
        const auto *dest = m_model->entity(r.destination);
        QStringList selects;
        for (const auto *e : dest->withDescendants())
            selects.append(
                QStringLiteral("SELECT \"Z_PK\" FROM %1 WHERE %2 = ?1").arg(quoted(tableName(e)), quoted(r.inverse)));
        sql = selects.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(" ORDER BY 1");
    } else if (source) {
        sql = QStringLiteral("SELECT \"Z_DST\" FROM %1 WHERE \"Z_SRC\" = ?1 ORDER BY \"Z_POS\", \"Z_DST\"")
                  .arg(quoted(join));
    } else {
        sql = QStringLiteral("SELECT \"Z_SRC\" FROM %1 WHERE \"Z_DST\" = ?1 ORDER BY \"Z_SRC\"").arg(quoted(join));
    }
    auto *stmt = lease.statement(sql, error);
    if (!stmt)
        return {};
    StatementReset reset{stmt};
    sqlite3_bind_int64(stmt, 1, pk);
    return pksFrom(stmt);
}

std::optional<QList<qint64>> QVPersistentStoreCoordinator::fetchPks(const Query &query, QVError *error,
                                                                    QList<std::vector<QVariant>> *rows)
{
    ReadLease lease(this, error);
    if (!lease)
        return std::nullopt;
    // With rows: the entity's stored columns come along, so fetched objects need no read of their own.
    QString columns = QStringLiteral("t.\"Z_PK\"");
    QList<const PropertyRef *> refs;
    if (rows)
        for (const auto &p : query.entity->properties())
            if ((p.attribute && !p.attribute->storedApart) || p.kind == PropertyRef::ToOne) {
                columns += QStringLiteral(", t.") + quoted(p.name());
                refs.append(&p);
            }
    QString sql = QStringLiteral("SELECT %1 FROM ").arg(columns) +
                  fromClause(query.entity, query.includeSubentities, QStringLiteral("t"));
    if (!query.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + query.where;
    if (!query.orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + query.orderBy;
    if (query.limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(query.limit);
    auto *stmt = lease.statement(sql, error);
    if (!stmt)
        return std::nullopt;
    StatementReset reset{stmt};
    if (!bindAll(stmt, query.bindings)) {
        if (error)
            *error = lease.error(QStringLiteral("Cannot bind values"));
        return std::nullopt;
    }
    QList<qint64> pks;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        pks.append(sqlite3_column_int64(stmt, 0));
        if (!rows)
            continue;
        std::vector<QVariant> values(size_t(query.entity->propertyCount()));
        for (int i = 0; i < refs.size(); ++i) {
            const QVariant raw = columnValue(stmt, i + 1);
            values[size_t(refs[i]->index)] = refs[i]->attribute ? fromSql(refs[i]->attribute->type, raw) : raw;
        }
        rows->append(std::move(values));
    }
    if (rc != SQLITE_DONE) {
        if (error)
            *error = lease.error(QStringLiteral("Fetch failed"));
        return std::nullopt;
    }
    return pks;
}

std::optional<qint64> QVPersistentStoreCoordinator::count(const Query &query, QVError *error, const Query *less)
{
    ReadLease lease(this, error);
    if (!lease)
        return std::nullopt;
    auto countSql = [this](const Query &q) {
        QString sql =
            QStringLiteral("SELECT count(*) FROM ") + fromClause(q.entity, q.includeSubentities, QStringLiteral("t"));
        if (!q.where.isEmpty())
            sql += QStringLiteral(" WHERE ") + q.where;
        return sql;
    };
    QString sql = countSql(query);
    QVariantList bindings = query.bindings;
    if (less) {
        // One statement, so both counts see the same snapshot.
        sql = QStringLiteral("SELECT (%1) - (%2)").arg(sql, countSql(*less));
        bindings += less->bindings;
    }
    auto *stmt = lease.statement(sql, error);
    if (!stmt)
        return std::nullopt;
    StatementReset reset{stmt};
    if (!bindAll(stmt, bindings) || sqlite3_step(stmt) != SQLITE_ROW) {
        if (error)
            *error = lease.error(QStringLiteral("Count failed"));
        return std::nullopt;
    }
    return qint64(sqlite3_column_int64(stmt, 0));
}

std::optional<QList<QPair<QVariant, qint64>>>
QVPersistentStoreCoordinator::countGrouped(const Query &query, const QString &groupExpression, QVError *error)
{
    ReadLease lease(this, error);
    if (!lease)
        return std::nullopt;
    QString sql = QStringLiteral("SELECT %1, count(*) FROM ").arg(groupExpression) +
                  fromClause(query.entity, query.includeSubentities, QStringLiteral("t"));
    if (!query.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + query.where;
    sql += QStringLiteral(" GROUP BY 1");
    auto *stmt = lease.statement(sql, error);
    if (!stmt)
        return std::nullopt;
    StatementReset reset{stmt};
    if (!bindAll(stmt, query.bindings))
        return std::nullopt;
    QList<QPair<QVariant, qint64>> rows;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        rows.append({columnValue(stmt, 0), sqlite3_column_int64(stmt, 1)});
    if (rc != SQLITE_DONE) {
        if (error)
            *error = lease.error(QStringLiteral("Count failed"));
        return std::nullopt;
    }
    return rows;
}

std::optional<QList<QList<QPair<QVariant, qint64>>>>
QVPersistentStoreCoordinator::countGroupedAll(const Query &query, const QList<GroupKey> &keys, QVError *error)
{
    ReadLease lease(this, error);
    if (!lease)
        return std::nullopt;
    auto failed = [&] {
        if (error)
            *error = lease.error(QStringLiteral("Count failed"));
        return std::nullopt;
    };
    // Every read of the pass sees one snapshot.
    auto *begin = lease.statement(QStringLiteral("BEGIN"), error);
    auto *commit = lease.statement(QStringLiteral("COMMIT"), error);
    if (!begin || !commit)
        return std::nullopt;
    const int begun = sqlite3_step(begin);
    sqlite3_reset(begin);
    if (begun != SQLITE_DONE)
        return failed();
    struct EndRead {
        sqlite3_stmt *commit;
        ~EndRead()
        {
            sqlite3_step(commit);
            sqlite3_reset(commit);
        }
    } endRead{commit};

    // Per key: integer values (numbers, dates, flags, pks) gathered and counted after one sort (dates are often
    // all distinct, where a hash would grow by every row), any other stored value by its text with a type mark,
    // and null apart.
    struct Tally {
        std::vector<qint64> integers;
        QHash<QString, QPair<QVariant, qint64>> others;
        qint64 nulls = 0;
    };
    std::vector<Tally> tallies(size_t(keys.size()));
    QStringList columns{QStringLiteral("t.\"Z_PK\"")};
    QList<int> columnKeys;
    bool needPks = false;
    for (int k = 0; k < keys.size(); ++k) {
        if (keys[k].joinTable.isEmpty()) {
            columns.append(QStringLiteral("t.") + quoted(keys[k].column));
            columnKeys.append(k);
        } else {
            needPks = true;
        }
    }
    QString sql = QStringLiteral("SELECT %1 FROM ").arg(columns.join(QStringLiteral(", "))) +
                  fromClause(query.entity, query.includeSubentities, QStringLiteral("t"));
    if (!query.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + query.where;
    auto *stmt = lease.statement(sql, error);
    if (!stmt)
        return std::nullopt;
    std::vector<qint64> matching;
    {
        StatementReset reset{stmt};
        if (!bindAll(stmt, query.bindings))
            return failed();
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (needPks)
                matching.push_back(sqlite3_column_int64(stmt, 0));
            for (int c = 0; c < columnKeys.size(); ++c) {
                Tally &tally = tallies[size_t(columnKeys[c])];
                switch (sqlite3_column_type(stmt, c + 1)) {
                case SQLITE_NULL:
                    ++tally.nulls;
                    break;
                case SQLITE_INTEGER:
                    tally.integers.push_back(sqlite3_column_int64(stmt, c + 1));
                    break;
                default: {
                    const QVariant value = columnValue(stmt, c + 1);
                    auto &slot = tally.others[QString::number(value.typeId()) + QLatin1Char(':') + value.toString()];
                    slot.first = value;
                    ++slot.second;
                }
                }
            }
        }
        if (rc != SQLITE_DONE)
            return failed();
    }
    std::sort(matching.begin(), matching.end());

    for (int k = 0; k < keys.size(); ++k) {
        const GroupKey &key = keys[k];
        if (key.joinTable.isEmpty())
            continue;
        // The join table in the order of the query's side (its primary key, or its index on the other column),
        // so that it and the sorted pks walk up together.
        const QString near = key.joinSource ? QStringLiteral("\"Z_SRC\"") : QStringLiteral("\"Z_DST\"");
        const QString far = key.joinSource ? QStringLiteral("\"Z_DST\"") : QStringLiteral("\"Z_SRC\"");
        auto *pairs = lease.statement(
            QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1, %2").arg(near, far, quoted(key.joinTable)), error);
        if (!pairs)
            return std::nullopt;
        StatementReset reset{pairs};
        Tally &tally = tallies[size_t(k)];
        qint64 withAny = 0;
        std::optional<qint64> lastCounted;
        auto it = matching.cbegin();
        int rc;
        while ((rc = sqlite3_step(pairs)) == SQLITE_ROW) {
            const qint64 pk = sqlite3_column_int64(pairs, 0);
            it = std::lower_bound(it, matching.cend(), pk);
            if (it == matching.cend())
                break;
            if (*it != pk)
                continue;
            tally.integers.push_back(sqlite3_column_int64(pairs, 1));
            if (lastCounted != pk) {
                ++withAny;
                lastCounted = pk;
            }
        }
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return failed();
        tally.nulls = qint64(matching.size()) - withAny;
    }

    QList<QList<QPair<QVariant, qint64>>> result;
    result.reserve(keys.size());
    for (Tally &tally : tallies) {
        QList<QPair<QVariant, qint64>> rows;
        std::sort(tally.integers.begin(), tally.integers.end());
        for (auto run = tally.integers.cbegin(); run != tally.integers.cend();) {
            const auto end = std::upper_bound(run, tally.integers.cend(), *run);
            rows.append({QVariant(*run), qint64(end - run)});
            run = end;
        }
        for (const auto &[value, n] : tally.others)
            rows.append({value, n});
        if (tally.nulls > 0)
            rows.append({QVariant(), tally.nulls});
        result.append(rows);
    }
    return result;
}

bool QVPersistentStoreCoordinator::writeChange(const ObjectChange &change, QVError *error)
{
    const auto *entity = change.entity;
    auto run = [&](const QString &sql, const QVariantList &values) {
        auto *stmt = statement(sql, error);
        if (!stmt)
            return false;
        StatementReset reset{stmt};
        if (!bindAll(stmt, values) || sqlite3_step(stmt) != SQLITE_DONE) {
            if (error)
                *error = sqliteError(QStringLiteral("Save failed"));
            return false;
        }
        return true;
    };
    if (change.kind == ObjectChange::Delete) {
        if (!run(QStringLiteral("DELETE FROM %1 WHERE \"Z_PK\" = ?").arg(quoted(tableName(entity))), {change.pk}))
            return false;
        if (entity->hasApartAttributes() &&
            !run(QStringLiteral("DELETE FROM %1 WHERE \"Z_PK\" = ?").arg(quoted(apartTableName(entity))), {change.pk}))
            return false;
        for (const auto &p : entity->properties()) {
            if (p.kind != PropertyRef::ToMany)
                continue;
            bool source = false;
            const QString join = joinTable(entity, *p.relationship, &source);
            if (!join.isEmpty() &&
                !run(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                         .arg(quoted(join), source ? QStringLiteral("\"Z_SRC\"") : QStringLiteral("\"Z_DST\"")),
                     {change.pk}))
                return false;
        }
        return writeSearchIndex(change, error);
    }
    QStringList columns;
    QVariantList values;
    QStringList apartColumns;
    QVariantList apartValues;
    for (auto it = change.values.constBegin(); it != change.values.constEnd(); ++it) {
        const auto &p = entity->properties()[it.key()];
        if (p.attribute) {
            (p.attribute->storedApart ? apartColumns : columns).append(quoted(p.name()));
            (p.attribute->storedApart ? apartValues : values).append(toSql(p.attribute->type, it.value()));
        } else if (p.kind == PropertyRef::ToOne) {
            columns.append(quoted(p.name()));
            values.append(it.value().isValid() ? it.value() : QVariant());
        }
    }
    auto upsert = [&](const QString &table, const QStringList &cols, const QVariantList &vals, bool insert) {
        if (insert) {
            QStringList marks(cols.size() + 1, QStringLiteral("?"));
            return run(QStringLiteral("INSERT INTO %1 (\"Z_PK\"%2) VALUES (%3)")
                           .arg(quoted(table),
                                cols.isEmpty() ? QString() : QLatin1Char(',') + cols.join(QLatin1Char(',')),
                                marks.join(QLatin1Char(','))),
                       QVariantList{change.pk} + vals);
        }
        if (cols.isEmpty())
            return true;
        QStringList sets;
        for (const auto &c : cols)
            sets.append(c + QStringLiteral(" = ?"));
        return run(
            QStringLiteral("UPDATE %1 SET %2 WHERE \"Z_PK\" = ?").arg(quoted(table), sets.join(QLatin1Char(','))),
            vals + QVariantList{change.pk});
    };
    const bool insert = change.kind == ObjectChange::Insert;
    if (!upsert(tableName(entity), columns, values, insert))
        return false;
    if (entity->hasApartAttributes() && (insert || !apartColumns.isEmpty())) {
        if (!insert &&
            !run(QStringLiteral("INSERT OR IGNORE INTO %1 (\"Z_PK\") VALUES (?)").arg(quoted(apartTableName(entity))),
                 {change.pk}))
            return false;
        if (!upsert(apartTableName(entity), apartColumns, apartValues, insert))
            return false;
    }
    // To-many relationships are written from the side that owns their join table.
    for (auto it = change.values.constBegin(); it != change.values.constEnd(); ++it) {
        const auto &p = entity->properties()[it.key()];
        if (p.kind != PropertyRef::ToMany)
            continue;
        bool source = false;
        const QString join = joinTable(entity, *p.relationship, &source);
        if (join.isEmpty() || !source)
            continue;
        if (!insert && !run(QStringLiteral("DELETE FROM %1 WHERE \"Z_SRC\" = ?").arg(quoted(join)), {change.pk}))
            return false;
        const auto targets = it.value().value<QList<qint64>>();
        for (int i = 0; i < targets.size(); ++i)
            if (!run(QStringLiteral("INSERT OR REPLACE INTO %1 (\"Z_SRC\", \"Z_DST\", \"Z_POS\") VALUES (?, ?, ?)")
                         .arg(quoted(join)),
                     {change.pk, targets[i], i}))
                return false;
    }
    return writeSearchIndex(change, error);
}

bool QVPersistentStoreCoordinator::save(const QList<ObjectChange> &changes, QVError *error,
                                        const QHash<QString, QString> &metadata)
{
    QMutexLocker lock(&m_mutex);
    if (!m_db) {
        closedStore(error);
        return false;
    }
    if (changes.isEmpty() && metadata.isEmpty())
        return true;
    // The transaction's own statements come from the cache too: a save is often a single small change.
    auto control = [this, error](const QString &sql) {
        auto *stmt = statement(sql, error);
        if (!stmt)
            return false;
        StatementReset reset{stmt};
        if (sqlite3_step(stmt) == SQLITE_DONE)
            return true;
        if (error)
            *error = sqliteError(sql);
        return false;
    };
    if (!control(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    QSet<int> deletedFrom;
    for (const auto &change : changes) {
        if (!writeChange(change, error)) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        if (change.kind == ObjectChange::Delete)
            deletedFrom.insert(int(change.pk >> kPkShift));
    }
    // A deleted row could free the highest key: the mark kept with the entity stops it from being
    // handed out again after a restart. Saves without deletes need not touch it (one page less).
    for (int id : std::as_const(deletedFrom)) {
        auto *stmt = statement(
            QStringLiteral("UPDATE \"Z_ENTITIES\" SET \"Z_MAX\" = max(\"Z_MAX\", ?) WHERE \"Z_ENT\" = ?"), error);
        StatementReset reset{stmt};
        if (!stmt || !bindAll(stmt, {qint64(m_sequences[size_t(id)]), id}) || sqlite3_step(stmt) != SQLITE_DONE) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
    }
    for (auto it = metadata.constBegin(); it != metadata.constEnd(); ++it) {
        auto *stmt = statement(
            QStringLiteral("INSERT OR REPLACE INTO \"Z_METADATA\" (\"key\", \"value\") VALUES (?, ?)"), error);
        StatementReset reset{stmt};
        if (!stmt || !bindAll(stmt, {it.key(), it.value()}) || sqlite3_step(stmt) != SQLITE_DONE) {
            if (stmt && error)
                *error = sqliteError(QStringLiteral("metadata"));
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
    }
    if (!control(QStringLiteral("COMMIT"))) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    const auto inserts = std::count_if(changes.cbegin(), changes.cend(),
                                       [](const ObjectChange &c) { return c.kind == ObjectChange::Insert; });
    if ((m_insertsSinceStatistics += inserts) >= kStatisticsRecheckInserts)
        refreshStatisticsInBackground();
    return true;
}

QString QVPersistentStoreCoordinator::metadataValue(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    if (!m_db)
        return {};
    auto *stmt = statement(QStringLiteral("SELECT \"value\" FROM \"Z_METADATA\" WHERE \"key\" = ?"), nullptr);
    if (!stmt)
        return {};
    StatementReset reset{stmt};
    if (!bindAll(stmt, {key}) || sqlite3_step(stmt) != SQLITE_ROW)
        return {};
    return columnValue(stmt, 0).toString();
}

void QVPersistentStoreCoordinator::refreshStatisticsInBackground()
{
    QMutexLocker lock(&m_statisticsMutex);
    if (m_statisticsStopped || m_statisticsRunning)
        return;
    if (m_statisticsThread.joinable())
        m_statisticsThread.join();
    m_insertsSinceStatistics = 0;
    m_statisticsRunning = true;
    m_statisticsThread = std::thread([this] {
        analyzeStaleTables();
        m_statisticsRunning = false;
    });
}

void QVPersistentStoreCoordinator::refreshStatistics()
{
    refreshStatisticsInBackground();
    // Joined without the lock: the refresh takes it to publish its connection.
    std::thread running;
    {
        QMutexLocker lock(&m_statisticsMutex);
        running = std::move(m_statisticsThread);
    }
    if (running.joinable())
        running.join();
}

void QVPersistentStoreCoordinator::stopStatistics()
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

void QVPersistentStoreCoordinator::analyzeStaleTables()
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFileInfo(m_path).absoluteFilePath().toUtf8().constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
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
            const QByteArray sql = "SELECT count(*) FROM " + quoted(table).toUtf8();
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
        const QByteArray sql = "ANALYZE " + quoted(index).toUtf8();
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
