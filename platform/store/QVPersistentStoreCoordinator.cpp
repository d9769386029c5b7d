#include "platform/store/QVPersistentStoreCoordinator_p.h"

#include "platform/store/StoreSearchTables_p.h"

#include "platform/store/StoreSql.h"

#include "kit/Log.h"
#include "kit/QVDecimal.h"
#include "kit/QVLocalize.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <cerrno>
#include <cstring>
#include <utility>

#include <sqlite3.h>

using namespace storesql;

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
                                   QVError *error, bool holdWrites, bool writesNothing)
{
    // SQLite counts every allocation under one lock of the process by default, which the lanes' reads and the
    // writer's text index would share; nothing here reads the counts. Set before SQLite's first use, else ignored.
    static const int noMemoryCounts = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(noMemoryCounts)
    std::shared_ptr<QVPersistentStoreCoordinator> store(new QVPersistentStoreCoordinator);
    // Before the background work below starts, which writes.
    if (holdWrites)
        store->d->m_writeHold = QVPersistentStoreCoordinatorPrivate::WriteHold::Held;
    store->d->m_openWritesNothing = holdWrites && writesNothing;
    store->d->m_path = path;
    store->d->m_model = std::move(model);
    // WAL is switched on only once the store is known to be ours and of a reachable model version.
    if (!store->d->openFile(error) || (store->d->m_openWritesNothing && !store->d->isInWalMode(error)) ||
        !store->d->prepareSchema(error) || !store->d->exec(QStringLiteral("PRAGMA journal_mode=WAL"), error) ||
        !store->d->exec(QStringLiteral("PRAGMA synchronous=NORMAL"), error)) {
        // Close without a checkpoint: a store that was refused is left as it was found.
        for (auto *stmt : std::as_const(store->d->m_statements))
            sqlite3_finalize(stmt);
        store->d->m_statements.clear();
        store->d->m_writeStatements.clear();
        sqlite3_close_v2(store->d->m_db);
        store->d->m_db = nullptr;
        return nullptr;
    }
    // Replaces SQLite's checkpoint at the end of a commit: that one runs on the saving thread, mostly the
    // main one, and takes as long as a dozen saves (two syncs and a thousand pages copied).
    sqlite3_wal_hook(store->d->m_db, &QVPersistentStoreCoordinatorPrivate::walCommitted, store->d.get());
    store->refreshStatisticsInBackground();
    store->d->startSearchBuild();
    return store;
}

QVPersistentStoreCoordinator::QVPersistentStoreCoordinator()
    : d(std::make_unique<QVPersistentStoreCoordinatorPrivate>(this))
{
}

QVPersistentStoreCoordinator::~QVPersistentStoreCoordinator()
{
    close();
}

const QVManagedObjectModel &QVPersistentStoreCoordinator::model() const
{
    return *d->m_model;
}

QString QVPersistentStoreCoordinator::path() const
{
    return d->m_path;
}

QString QVPersistentStoreCoordinator::storeUUID() const
{
    return d->m_uuid;
}

bool QVPersistentStoreCoordinator::waitForWrites()
{
    return d->passWriteHold(nullptr);
}

double QVPersistentStoreCoordinator::saveCpuSeconds() const
{
    return double(d->m_saveCpuNanoseconds.load()) / 1e9;
}

qint64 QVPersistentStoreCoordinator::saveCount() const
{
    return d->m_saveCount.load();
}

bool QVPersistentStoreCoordinator::isOpen() const
{
    QMutexLocker lock(&d->m_mutex);
    return d->m_db != nullptr;
}

void QVPersistentStoreCoordinator::close()
{
    // Writes waiting for the hold fail now, or the threads below could not be joined.
    {
        std::lock_guard lock(d->m_holdMutex);
        if (d->m_writeHold == QVPersistentStoreCoordinatorPrivate::WriteHold::Held)
            d->m_writeHold = QVPersistentStoreCoordinatorPrivate::WriteHold::Refused;
    }
    d->m_holdWake.notify_all();
    d->stopSearchBuild();
    // The rows waiting to be indexed are written now; any that cannot be are left to the next open's build.
    d->stopPendingSearchFlush();
    if (QVError error; !d->flushPendingSearchRows(&error))
        QVLogWarn(QStringLiteral("Text index rows of new objects left to the next open: %1").arg(error.toString()));
    d->stopStatistics();
    d->stopCheckpoints();
    QMutexLocker lock(&d->m_mutex);
    {
        // Readers still in a call close when they come back.
        QMutexLocker pool(&d->m_poolMutex);
        d->m_readersClosed = true;
        for (auto *reader : std::as_const(d->m_idleReaders))
            d->closeReader(reader);
        d->m_idleReaders.clear();
        if (d->m_mainReader && !d->m_mainReaderBusy)
            d->closeReader(std::exchange(d->m_mainReader, nullptr));
    }
    if (!d->m_db)
        return;
    for (auto *stmt : std::as_const(d->m_statements))
        sqlite3_finalize(stmt);
    d->m_statements.clear();
    d->m_writeStatements.clear();
    sqlite3_exec(d->m_db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close_v2(d->m_db);
    d->m_db = nullptr;
}

QVError QVPersistentStoreCoordinatorPrivate::sqliteError(sqlite3 *db, const QString &context) const
{
    const int code = db ? sqlite3_extended_errcode(db) : SQLITE_CANTOPEN;
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("cannot open");
    int ours = StoreIO;
    if ((code & 0xff) == SQLITE_CORRUPT)
        ours = StoreCorrupt;
    else if ((code & 0xff) == SQLITE_NOTADB)
        ours = StoreNotADatabase;
    const int systemError = db ? sqlite3_system_errno(db) : 0;
    if ((code & 0xff) == SQLITE_FULL ||
        ((code & 0xff) == SQLITE_IOERR && (systemError == ENOSPC || systemError == EDQUOT))) {
        // SQLite says "database or disk is full", which tells the user neither which nor what to do.
        const QString reason = QString::fromLocal8Bit(std::strerror(systemError == EDQUOT ? EDQUOT : ENOSPC));
        // Marked "diskFull": nothing was written, the changes can be saved again once there is room.
        return QVError(kErrorDomain, StoreIO,
                       qv::localize(QStringLiteral("The library could not be saved: %1")).arg(reason),
                       {{QStringLiteral("sqliteCode"), code},
                        {QStringLiteral("path"), m_path},
                        {QStringLiteral("diskFull"), true},
                        {QStringLiteral("detail"), QStringLiteral("%1: %2").arg(context, message)}});
    }
    return QVError(kErrorDomain, ours, QStringLiteral("%1: %2 (%3)").arg(context, message, m_path),
                   {{QStringLiteral("sqliteCode"), code}, {QStringLiteral("path"), m_path}});
}

void QVPersistentStoreCoordinatorPrivate::closedStore(QVError *error)
{
    if (error)
        *error = QVError(kErrorDomain, StoreIO, qv::localize(QStringLiteral("The store is closed (%1).")).arg(m_path));
}

bool QVPersistentStoreCoordinatorPrivate::exec(const QString &sql, QVError *error)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    sqlite3_free(message);
    if (error)
        *error = sqliteError(sql.left(200));
    return false;
}

sqlite3_stmt *QVPersistentStoreCoordinatorPrivate::statement(const QString &sql, QVError *error)
{
    // A new statement may empty the cache (cachedStatement): the shapes' pointers into it go with it.
    if (m_statements.size() >= kStatementCacheSize && !m_statements.contains(sql))
        m_writeStatements.clear();
    return cachedStatement(m_db, m_statements, sql, error);
}

sqlite3_stmt *QVPersistentStoreCoordinatorPrivate::writeStatement(const WriteShape &shape,
                                                                  const std::function<QString()> &sql, QVError *error)
{
    if (auto *cached = m_writeStatements.value(shape))
        return cached;
    auto *stmt = statement(sql(), error);
    if (stmt)
        m_writeStatements.insert(shape, stmt);
    return stmt;
}

const QList<StoreSearchTable> &QVPersistentStoreCoordinatorPrivate::searchTables(const QVEntityDescription *entity)
{
    auto &tables = m_searchTables[entity];
    if (!tables)
        tables = std::make_shared<const QList<StoreSearchTable>>(storeSearchTables(entity));
    return *tables;
}

sqlite3_stmt *QVPersistentStoreCoordinatorPrivate::cachedStatement(sqlite3 *db, QHash<QString, sqlite3_stmt *> &cache,
                                                                   const QString &sql, QVError *error) const
{
    if (auto *cached = cache.value(sql))
        return cached;
    // Predicates of many shapes (IN lists of every length) would grow the cache without end. Every
    // caller finishes with its statement before asking for the next, so none is in use here.
    if (cache.size() >= kStatementCacheSize) {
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
