#pragma once
// What the store coordinator's sources share below its class: the layout of a primary key, the thresholds of
// statistics and checkpoints, and the conversions between QVariant and SQLite's columns and bindings.

#include "platform/store/QVManagedObjectModel.h"

#include "kit/QVDecimal.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

namespace storesql {
inline constexpr int kPkShift = 40;
inline constexpr qint64 kSeqMask = (qint64(1) << kPkShift) - 1;
// Sequences above this are refused at open, so that no run can count into the entity bits.
inline constexpr qint64 kSeqLimit = qint64(1) << (kPkShift - 1);
// Entity numbers index a table of sequences and fill the bits above a pk's sequence; a store from elsewhere
// with numbers beyond this is damaged, not trusted.
inline constexpr qint64 kMaxEntityNumber = 0xffff;
// Planner statistics: tables below this size are read whole whatever the plan; saves recheck them after this
// many inserted rows.
inline constexpr qint64 kStatisticsMinRows = 1000;
inline constexpr qint64 kStatisticsRecheckInserts = 5000;
// The text index's build: the metadata key (and the table's name after it) of a table still being filled, holding
// the highest key filled so far; the name prefix of a replaced table left for the build to drop.
inline const QString kSearchMarkPrefix = QStringLiteral("searchIndexFilledTo:");
inline const QString kRetiredSearchPrefix = QStringLiteral("Z_SEARCH_RETIRED_");
// Text index rows of new objects that wait before a save writes them all: about a hundred objects' rows, enough
// for FTS5 to write them at a fraction of the cost of a few at a time.
inline constexpr size_t kPendingSearchRows = 384;
// How long saves pause before the rows waiting are written by themselves.
inline constexpr int kPendingSearchQuietMs = 100;
// Prepared statements a connection keeps; the next one empties its cache (predicates of many shapes).
inline constexpr qsizetype kStatementCacheSize = 256;
// WAL frames after which a checkpoint copies them into the main file (SQLite's own default).
inline constexpr int kCheckpointFrames = 1000;

inline QString columnType(QVAttributeType type)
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

inline QVariant columnValue(sqlite3_stmt *stmt, int column)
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

inline bool bindValue(sqlite3_stmt *stmt, int index, const QVariant &value)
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

inline bool bindAll(sqlite3_stmt *stmt, const QVariantList &values)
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

inline QString relationKey(const QString &entity, const QString &relationship)
{
    return entity + QLatin1Char('.') + relationship;
}
} // namespace storesql
