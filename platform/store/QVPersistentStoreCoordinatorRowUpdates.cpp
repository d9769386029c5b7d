// The store coordinator's changes of a few values of many rows, read and written in one transaction without
// objects (a library's documents converted to another currency).
#include "platform/store/QVPersistentStoreCoordinator_p.h"

#include "platform/store/StoreSql.h"

#include <sqlite3.h>

#include <algorithm>

using namespace storesql;

namespace {
// The statements of one update, prepared for it and finalized with it: they stay in use across other statements
// (the text index's), which the shared cache may finalize when it fills.
class RowUpdateStatements {
public:
    explicit RowUpdateStatements(sqlite3 *db) : m_db(db) {}
    ~RowUpdateStatements()
    {
        for (sqlite3_stmt *stmt : std::as_const(m_owned))
            sqlite3_finalize(stmt);
    }
    RowUpdateStatements(const RowUpdateStatements &) = delete;
    RowUpdateStatements &operator=(const RowUpdateStatements &) = delete;
    sqlite3_stmt *prepare(const QString &sql)
    {
        sqlite3_stmt *stmt = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return nullptr;
        }
        m_owned.append(stmt);
        return stmt;
    }

private:
    sqlite3 *m_db;
    QList<sqlite3_stmt *> m_owned;
};

// Unchanged when the store would hold the same: an equal decimal written in other digits ("1.0850" for "1.085")
// is written again, as an object's save writes what it set.
bool rowUpdateHoldsSame(QVAttributeType type, const QVariant &a, const QVariant &b)
{
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    if (a.typeId() != b.typeId())
        return false;
    // The value read, left as it was: most keys of most rows.
    if (a.constData() == b.constData())
        return true;
    if (!(a == b))
        return false;
    switch (type) {
    case QVAttributeType::Decimal:
        if (a.typeId() == qMetaTypeId<QVDecimal>()) {
            // The stored text follows from the digits and the exponent alone.
            const auto &x = *static_cast<const QVDecimal *>(a.constData());
            const auto &y = *static_cast<const QVDecimal *>(b.constData());
            return x.isNaN() == y.isNaN() && x.isNegative() == y.isNegative() && x.coefficient() == y.coefficient() &&
                   x.exponent() == y.exponent();
        }
        break;
    case QVAttributeType::Transformable:
        break;
    default:
        // Equal values of one type are stored alike.
        return true;
    }
    return QVPersistentStoreCoordinator::toSql(type, a) == QVPersistentStoreCoordinator::toSql(type, b);
}
// Rows read by one statement.
constexpr int kRowUpdateReadChunk = 500;
} // namespace

bool QVPersistentStoreCoordinator::updateRows(const QVEntityDescription *entity, const QList<qint64> &pks,
                                              const QList<int> &indexes, const RowUpdate &update, RowChanges &written,
                                              QVError *error)
{
    // A mask of the changed keys names each row's statement.
    if (!entity || indexes.isEmpty() || indexes.size() > 64) {
        if (error)
            *error = QVError(kErrorDomain, StoreSaveFailed, QStringLiteral("Rows cannot be updated by these keys."));
        return false;
    }
    QList<const PropertyRef *> refs;
    QStringList columns;
    quint64 indexed = 0; // the keys in the text index
    for (int index : indexes) {
        const PropertyRef *p = index >= 0 && index < entity->propertyCount() ? &entity->properties()[index] : nullptr;
        if (!p || !p->attribute || p->attribute->storedApart) {
            if (error)
                *error =
                    QVError(kErrorDomain, StoreSaveFailed,
                            QStringLiteral("Only stored attributes of %1 can be updated by rows.").arg(entity->name()));
            return false;
        }
        if (entity->searchIndex().contains(p->name()))
            indexed |= quint64(1) << refs.size();
        refs.append(p);
        columns.append(quoted(p->name()));
    }
    if (!pks.isEmpty() && !d->passWriteHold(error))
        return false;
    QMutexLocker lock(&d->m_mutex);
    if (!d->m_db) {
        d->closedStore(error);
        return false;
    }
    if (pks.isEmpty())
        return true;
    const QString table = quoted(tableName(entity));
    auto fail = [this, error](const QString &context) {
        if (error)
            *error = d->sqliteError(context);
        d->rollbackWrite();
        return false;
    };
    if (!d->exec(QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    d->m_pendingSearchTouched = false;
    // Read in the write transaction: no other save can come between a row's read and its write. A chunk of rows
    // at a time by one d->statement(the chunk's keys bound as one JSON array), read whole before any is written.
    RowUpdateStatements statements(d->m_db);
    sqlite3_stmt *read =
        statements.prepare(QStringLiteral("SELECT \"Z_PK\",%1 FROM %2 WHERE \"Z_PK\" IN (SELECT \"value\" FROM "
                                          "json_each(?))")
                               .arg(columns.join(QLatin1Char(',')), table));
    if (!read)
        return fail(QStringLiteral("Rows not read"));
    QList<qint64> sorted = pks;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QHash<quint64, sqlite3_stmt *> writes;
    const size_t width = size_t(refs.size());
    // A hash of keys per row would cost more than the row's write: the changed rows are kept in flat lists.
    RowChanges changes;
    changes.entity = entity;
    changes.indexes = indexes;
    std::vector<qint64> chunkPks;
    std::vector<QVariant> chunkValues; // `width` values a row
    std::vector<QVariant> values(width);
    for (qsizetype from = 0; from < sorted.size(); from += kRowUpdateReadChunk) {
        const qsizetype to = std::min(sorted.size(), from + kRowUpdateReadChunk);
        chunkPks.clear();
        chunkValues.clear();
        {
            StatementReset reset{read};
            QByteArray keys("[");
            for (qsizetype i = from; i < to; ++i)
                keys.append(QByteArray::number(sorted[i])).append(',');
            keys.back() = ']';
            sqlite3_bind_text64(read, 1, keys.constData(), sqlite3_uint64(keys.size()), SQLITE_STATIC, SQLITE_UTF8);
            int rc;
            while ((rc = sqlite3_step(read)) == SQLITE_ROW) {
                chunkPks.push_back(sqlite3_column_int64(read, 0));
                for (int i = 0; i < refs.size(); ++i)
                    chunkValues.push_back(fromSql(refs[i]->attribute->type, columnValue(read, i + 1)));
            }
            if (rc != SQLITE_DONE)
                return fail(QStringLiteral("Rows not read"));
        }
        // Rows gone meanwhile are not read.
        for (size_t row = 0; row < chunkPks.size(); ++row) {
            const qint64 pk = chunkPks[row];
            const QVariant *before = chunkValues.data() + row * width;
            std::copy(before, before + width, values.begin());
            update(pk, values);
            quint64 mask = 0;
            for (int i = 0; i < refs.size(); ++i) {
                const QVariant &a = before[i];
                const QVariant &b = values[size_t(i)];
                if (!rowUpdateHoldsSame(refs[i]->attribute->type, a, b))
                    mask |= quint64(1) << i;
            }
            if (!mask)
                continue;
            sqlite3_stmt *&write = writes[mask];
            if (!write) {
                QStringList sets;
                for (int i = 0; i < refs.size(); ++i)
                    if (mask & (quint64(1) << i))
                        sets.append(columns[i] + QStringLiteral(" = ?"));
                write = statements.prepare(
                    QStringLiteral("UPDATE %1 SET %2 WHERE \"Z_PK\" = ?").arg(table, sets.join(QLatin1Char(','))));
                if (!write)
                    return fail(QStringLiteral("Rows not written"));
            }
            int bound = 0;
            {
                StatementReset reset{write};
                for (int i = 0; i < refs.size(); ++i) {
                    if (!(mask & (quint64(1) << i)))
                        continue;
                    if (!bindValue(write, ++bound, toSql(refs[i]->attribute->type, values[size_t(i)])))
                        return fail(QStringLiteral("Cannot bind values"));
                }
                sqlite3_bind_int64(write, bound + 1, pk);
                if (sqlite3_step(write) != SQLITE_DONE)
                    return fail(QStringLiteral("Save failed"));
            }
            // The text index reads only the texts that changed: a row whose indexed texts stay is left alone there.
            if (mask & indexed) {
                ObjectChange change;
                change.kind = ObjectChange::Update;
                change.pk = pk;
                change.entity = entity;
                for (int i = 0; i < refs.size(); ++i)
                    if (mask & (quint64(1) << i))
                        change.values.insert(refs[i]->index, values[size_t(i)]);
                if (!d->writeSearchIndex(change, error)) {
                    d->rollbackWrite();
                    return false;
                }
            }
            changes.pks.push_back(pk);
            changes.masks.push_back(mask);
            changes.before.insert(changes.before.end(), before, before + width);
            changes.after.insert(changes.after.end(), values.cbegin(), values.cend());
        }
    }
    if (!d->exec(QStringLiteral("COMMIT"), error)) {
        d->rollbackWrite();
        return false;
    }
    d->settleCommittedSearchMarks();
    written = std::move(changes);
    return true;
}
