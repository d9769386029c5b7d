// The store coordinator's reads: rows, long attributes, to-many pks and fetched pks.
#include "platform/store/QVPersistentStoreCoordinatorReadLease_p.h"
#include "platform/store/StoreSql.h"

#include <utility>

#include <sqlite3.h>

using namespace storesql;

// The entity id sits in the pk's bits above kPkShift. An unknown id gives null.
const QVEntityDescription *QVPersistentStoreCoordinator::entityForPk(qint64 pk) const
{
    return d->m_entityById.value(int(pk >> kPkShift));
}

// Reads one row's inline columns: every attribute not stored apart, plus each to-one's stored pk.
// Each value lands at its property's index in `values`, which is resized to the property count;
// slots of other properties keep whatever the vector already held. Returns false without an error
// when the row does not exist, and false with `error` set when the step fails.
bool QVPersistentStoreCoordinator::loadRow(qint64 pk, std::vector<QVariant> &values, QVError *error)
{
    const auto *entity = entityForPk(pk);
    if (!entity)
        return false;
    StoreReadLease lease(d.get(), error);
    if (!lease)
        return false;
    QStringList columns;
    QList<const PropertyRef *> refs;
    for (const auto &p : entity->properties())
        if ((p.attribute && !p.attribute->storedApart) || p.kind == PropertyRef::ToOne) {
            columns.append(quoted(p.name()));
            refs.append(&p);
        }
    // With no inline columns the pk is selected so the statement stays valid; nothing is copied
    // out in that case.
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

// Reads one attribute kept in the apart table. An unknown pk, a failed lease or statement, and a
// missing row all return an empty QVariant, and no error is reported.
QVariant QVPersistentStoreCoordinator::loadApart(qint64 pk, const PropertyRef &attribute)
{
    const auto *entity = entityForPk(pk);
    if (!entity)
        return {};
    StoreReadLease lease(d.get(), nullptr);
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

// Collects column 0 of each row. A failing step ends the list just as the last row does, so an
// error cannot be told apart from the end.
QList<qint64> QVPersistentStoreCoordinatorPrivate::pksFrom(sqlite3_stmt *stmt)
{
    QList<qint64> pks;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        pks.append(sqlite3_column_int64(stmt, 0));
    return pks;
}

// Returns one object's related pks in the same per-owner order that the batch reads use.
QList<qint64> QVPersistentStoreCoordinator::loadToMany(qint64 pk, const PropertyRef &relationship, QVError *error)
{
    const auto *entity = entityForPk(pk);
    if (!entity)
        return {};
    StoreReadLease lease(d.get(), error);
    if (!lease)
        return {};
    const auto &r = *relationship.relationship;
    bool source = false;
    const QString join = joinTable(entity, r, &source);
    QString sql;
    // Without a join table, related rows carry the owner's pk in their inverse column, across the
    // destination and all its descendants. ?1 in every branch of the union takes the same single
    // binding.
    if (join.isEmpty()) {
        const auto *dest = d->m_model->entity(r.destination);
        QStringList selects;
        for (const auto *e : dest->withDescendants())
            selects.append(
                QStringLiteral("SELECT \"Z_PK\" FROM %1 WHERE %2 = ?1").arg(quoted(tableName(e)), quoted(r.inverse)));
        sql = selects.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(" ORDER BY 1");
    } else if (source) {
        // From the source side the join table's Z_POS order is kept, with Z_DST breaking ties.
        sql = QStringLiteral("SELECT \"Z_DST\" FROM %1 WHERE \"Z_SRC\" = ?1 ORDER BY \"Z_POS\", \"Z_DST\"")
                  .arg(quoted(join));
    } else {
        // From the destination side there is no position column, so pks come back in ascending
        // order.
        sql = QStringLiteral("SELECT \"Z_SRC\" FROM %1 WHERE \"Z_DST\" = ?1 ORDER BY \"Z_SRC\"").arg(quoted(join));
    }
    auto *stmt = lease.statement(sql, error);
    if (!stmt)
        return {};
    StatementReset reset{stmt};
    sqlite3_bind_int64(stmt, 1, pk);
    return d->pksFrom(stmt);
}

// Turns pks into JSON array text for json_each: (3, 7) gives "[3,7]" and no pks give "[]". The
// reserve is only a size guess of 12 characters per key.
QString QVPersistentStoreCoordinator::pkArray(const QList<qint64> &pks)
{
    QString json(QLatin1Char('['));
    json.reserve(pks.size() * 12 + 2);
    for (qsizetype i = 0; i < pks.size(); ++i) {
        if (i)
            json += QLatin1Char(',');
        json += QString::number(pks[i]);
    }
    return json + QLatin1Char(']');
}

// Reads one apart attribute for many objects with a single statement. Pks with no row get no
// entry, and a failure gives an empty or partial map without any error.
QHash<qint64, QVariant> QVPersistentStoreCoordinator::loadApart(const QVEntityDescription *entity,
                                                                const QList<qint64> &pks, const PropertyRef &attribute)
{
    QHash<qint64, QVariant> values;
    if (!entity || pks.isEmpty() || !attribute.attribute)
        return values;
    StoreReadLease lease(d.get(), nullptr);
    if (!lease)
        return values;
    // One statement for any number of keys: the keys travel as one JSON array, so its text stays cached.
    auto *stmt =
        lease.statement(QStringLiteral("SELECT \"Z_PK\", %1 FROM %2 WHERE \"Z_PK\" IN (SELECT value FROM json_each(?))")
                            .arg(quoted(attribute.name()), quoted(apartTableName(entity))),
                        nullptr);
    if (!stmt)
        return values;
    StatementReset reset{stmt};
    if (!bindAll(stmt, {pkArray(pks)}))
        return values;
    values.reserve(pks.size());
    while (sqlite3_step(stmt) == SQLITE_ROW)
        values.insert(sqlite3_column_int64(stmt, 0), fromSql(attribute.attribute->type, columnValue(stmt, 1)));
    return values;
}

// Batch form of loadToMany. Every requested pk gets an entry, an empty list when nothing relates
// to it. Each list keeps the single form's order because the statement sorts by owner first.
// Repeated pks share one entry.
std::optional<QHash<qint64, QList<qint64>>> QVPersistentStoreCoordinator::loadToMany(const QVEntityDescription *entity,
                                                                                     const QList<qint64> &pks,
                                                                                     const PropertyRef &relationship,
                                                                                     QVError *error)
{
    if (!entity || !relationship.relationship)
        return std::nullopt;
    QHash<qint64, QList<qint64>> related;
    related.reserve(pks.size());
    for (qint64 pk : pks)
        related.insert(pk, {});
    if (pks.isEmpty())
        return related;
    StoreReadLease lease(d.get(), error);
    if (!lease)
        return std::nullopt;
    // Each statement answers (owner, related) pairs in the order loadToMany gives one owner's list.
    const auto &r = *relationship.relationship;
    bool source = false;
    const QString join = joinTable(entity, r, &source);
    const QString keys = QStringLiteral("(SELECT value FROM json_each(?1))");
    QString sql;
    if (join.isEmpty()) {
        const auto *dest = d->m_model->entity(r.destination);
        QStringList selects;
        for (const auto *e : dest->withDescendants())
            selects.append(QStringLiteral("SELECT %2, \"Z_PK\" FROM %1 WHERE %2 IN %3")
                               .arg(quoted(tableName(e)), quoted(r.inverse), keys));
        sql = selects.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(" ORDER BY 1, 2");
    } else if (source) {
        sql = QStringLiteral("SELECT \"Z_SRC\", \"Z_DST\" FROM %1 WHERE \"Z_SRC\" IN %2 ORDER BY \"Z_SRC\", "
                             "\"Z_POS\", \"Z_DST\"")
                  .arg(quoted(join), keys);
    } else {
        sql = QStringLiteral("SELECT \"Z_DST\", \"Z_SRC\" FROM %1 WHERE \"Z_DST\" IN %2 ORDER BY \"Z_DST\", \"Z_SRC\"")
                  .arg(quoted(join), keys);
    }
    auto *stmt = lease.statement(sql, error);
    if (!stmt)
        return std::nullopt;
    StatementReset reset{stmt};
    if (!bindAll(stmt, {pkArray(pks)})) {
        if (error)
            *error = lease.error(QStringLiteral("Cannot bind values"));
        return std::nullopt;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // A pair whose owner was not requested is ignored.
        const auto it = related.find(sqlite3_column_int64(stmt, 0));
        if (it != related.end())
            it->append(sqlite3_column_int64(stmt, 1));
    }
    if (rc != SQLITE_DONE) {
        if (error)
            *error = lease.error(QStringLiteral("Cannot read related objects"));
        return std::nullopt;
    }
    return related;
}

// Returns the pks of the rows `query` matches, in its order and capped at its limit when that is
// positive. With `rows`, one values vector per pk is appended in the same order, laid out as
// loadRow lays it out, with the other slots left as empty QVariants.
std::optional<QList<qint64>> QVPersistentStoreCoordinator::fetchPks(const Query &query, QVError *error,
                                                                    QList<std::vector<QVariant>> *rows)
{
    StoreReadLease lease(d.get(), error);
    if (!lease)
        return std::nullopt;
    // With rows: the entity's stored columns come along, so fetched objects need no read of their own.
    QString columns = QStringLiteral("t.\"Z_PK\"");
    QList<const PropertyRef *> refs;
    // Only the query entity's own properties are read from alias t: the same inline set that
    // loadRow reads.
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
    // A limit of zero or less adds no LIMIT clause.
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
        // Column 0 is the pk, so the column for property ref i is at i + 1.
        std::vector<QVariant> values(size_t(query.entity->propertyCount()));
        for (int i = 0; i < refs.size(); ++i) {
            const QVariant raw = columnValue(stmt, i + 1);
            values[size_t(refs[i]->index)] = refs[i]->attribute ? fromSql(refs[i]->attribute->type, raw) : raw;
        }
        rows->append(std::move(values));
    }
    // A failing step discards the pks gathered so far, but vectors already appended to `rows` stay
    // there.
    if (rc != SQLITE_DONE) {
        if (error)
            *error = lease.error(QStringLiteral("Fetch failed"));
        return std::nullopt;
    }
    return pks;
}
