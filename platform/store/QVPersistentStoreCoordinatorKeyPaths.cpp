// The store coordinator's reads of values along key paths for many rows at once, without objects.
#include "platform/store/QVPersistentStoreCoordinatorReadLease_p.h"
#include "platform/store/StoreSql.h"

#include <sqlite3.h>

#include <algorithm>

using namespace storesql;

namespace {

QVError keyPathError(const QString &path)
{
    // Error code 0 with the path quoted, used for every path this read cannot serve.
    return QVError::make(0, QStringLiteral("The key path \"%1\" cannot be read by a joined statement").arg(path));
}

// One to-many relationship's asked attributes and where their values go in a row.
struct ToManyRead {
    const PropertyRef *relationship = nullptr;
    QList<const QVAttributeDescription *> attributes;
    // The i-th attribute's values go to slot positions[i] of each row.
    QList<int> positions;
};

} // namespace

// Returns, per pk, one value per key path in the order of `keyPaths`. One statement reads the
// entity's own columns and its to-one joins, plus one statement per to-many relationship. A path
// is an attribute, a to-one key (which yields its stored pk), or a relationship key followed by
// one destination attribute not stored apart. For a to-many path the slot holds a list of that
// attribute's values. Every pk must belong to exactly `entity`, so a subentity's pk is refused
// too.
std::optional<QHash<qint64, QVariantList>> QVPersistentStoreCoordinator::readKeyPaths(const QVEntityDescription *entity,
                                                                                      const QList<qint64> &pks,
                                                                                      const QStringList &keyPaths,
                                                                                      QVError *error)
{
    QHash<qint64, QVariantList> rows;
    // A null entity fails without setting `error`.
    if (!entity)
        return std::nullopt;
    for (qint64 pk : pks)
        if (entityForPk(pk) != entity) {
            if (error)
                *error = QVError::make(0, QStringLiteral("A key of another entity"));
            return std::nullopt;
        }
    // Empty `pks` give an empty map once the check is done, before any lease is taken.
    if (pks.isEmpty())
        return rows;

    // The joined statement's columns after "Z_PK", each with the type that converts it and its slot in a row.
    QStringList columns;
    // columns, types and columnPositions are parallel lists: column c is converted with types[c]
    // into slot columnPositions[c].
    QList<QVAttributeType> types;
    QList<int> columnPositions;
    // Set when any requested attribute is stored apart, so the apart table is joined once, as
    // alias a.
    bool apart = false;
    QStringList joins;
    QHash<QString, QString> joinAliases; // to-one key -> alias of its destination
    QList<ToManyRead> toMany;
    for (int slot = 0; slot < keyPaths.size(); ++slot) {
        const QString &path = keyPaths[slot];
        const qsizetype dot = path.indexOf(QLatin1Char('.'));
        const QString key = dot < 0 ? path : path.left(dot);
        const QString rest = dot < 0 ? QString() : path.mid(dot + 1);
        const PropertyRef *p = entity->property(key);
        // A path with more than one dot is refused, as is any key the entity does not have.
        if (!p || rest.contains(QLatin1Char('.'))) {
            if (error)
                *error = keyPathError(path);
            return std::nullopt;
        }
        if (p->attribute) {
            if (!rest.isEmpty()) {
                if (error)
                    *error = keyPathError(path);
                return std::nullopt;
            }
            apart = apart || p->attribute->storedApart;
            columns.append((p->attribute->storedApart ? QStringLiteral("a.") : QStringLiteral("t.")) + quoted(key));
            types.append(p->attribute->type);
            columnPositions.append(slot);
            continue;
        }
        // A missing destination leaves target null, which only a bare to-one path can get past.
        const auto *destination = d->m_model->entity(p->relationship->destination);
        const PropertyRef *target = rest.isEmpty() || !destination ? nullptr : destination->property(rest);
        // A bare to-one reads its stored pk column as a 64-bit integer.
        if (p->kind == PropertyRef::ToOne && rest.isEmpty()) {
            columns.append(QStringLiteral("t.") + quoted(key));
            types.append(QVAttributeType::Integer64);
            columnPositions.append(slot);
            continue;
        }
        // A relationship path must end at a destination attribute kept in the main table, so a
        // bare to-many path is refused here too.
        if (!target || !target->attribute || target->attribute->storedApart) {
            if (error)
                *error = keyPathError(path);
            return std::nullopt;
        }
        if (p->kind == PropertyRef::ToOne) {
            QString alias = joinAliases.value(key);
            if (alias.isEmpty()) {
                // Each to-one key is joined once, however many of its attributes are requested.
                // For example, "author.name", "author.born" and "editor.name" join r0 once for
                // author and r1 for editor.
                alias = QStringLiteral("r%1").arg(joinAliases.size());
                joinAliases.insert(key, alias);
                // LEFT JOIN keeps rows whose to-one is null or points at no row; those rows get
                // null in the joined columns.
                joins.append(QStringLiteral(" LEFT JOIN %1 ON %2.\"Z_PK\" = t.%3")
                                 .arg(fromClause(destination, true, alias), alias, quoted(key)));
            }
            columns.append(alias + QLatin1Char('.') + quoted(rest));
            types.append(target->attribute->type);
            columnPositions.append(slot);
            continue;
        }
        // Attributes of one to-many are grouped so that a single statement reads them all.
        auto found =
            std::find_if(toMany.begin(), toMany.end(), [&](const ToManyRead &r) { return r.relationship == p; });
        if (found == toMany.end())
            found = toMany.insert(toMany.end(), ToManyRead{p, {}, {}});
        found->attributes.append(target->attribute);
        found->positions.append(slot);
    }

    // The lease is taken only after every path has been checked, so a bad path fails without
    // taking a connection.
    StoreReadLease lease(d.get(), error);
    if (!lease)
        return std::nullopt;
    // ?1 is bound once to the JSON array of the pks, and every statement of this read reuses that
    // one binding.
    const QString keys = QStringLiteral("(SELECT value FROM json_each(?1))");
    const QVariantList bindings{pkArray(pks)};
    // Runs one statement of this read over the keys, handing on each row; false (and `error` set) when it fails.
    const auto each = [&](const QString &sql, auto &&onRow) {
        auto *stmt = lease.statement(sql, error);
        if (!stmt)
            return false;
        StatementReset reset{stmt};
        if (!bindAll(stmt, bindings))
            return false;
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(stmt)) == SQLITE_ROW)
            onRow(stmt);
        if (step == SQLITE_DONE)
            return true;
        if (error)
            *error = lease.error(QStringLiteral("read key paths"));
        return false;
    };
    {
        QString sql = QStringLiteral("SELECT t.\"Z_PK\"");
        for (const QString &column : std::as_const(columns))
            sql += QStringLiteral(", ") + column;
        sql += QStringLiteral(" FROM ") + quoted(tableName(entity)) + QStringLiteral(" AS t");
        if (apart)
            sql += QStringLiteral(" LEFT JOIN %1 AS a ON a.\"Z_PK\" = t.\"Z_PK\"").arg(quoted(apartTableName(entity)));
        // A pk with no row in the table gets no entry in the result.
        sql += joins.join(QString()) + QStringLiteral(" WHERE t.\"Z_PK\" IN ") + keys;
        rows.reserve(pks.size());
        if (!each(sql, [&](sqlite3_stmt *stmt) {
                // Slots for to-many paths stay empty here and are filled by the loop below.
                QVariantList row(keyPaths.size());
                for (qsizetype c = 0; c < columns.size(); ++c)
                    row[columnPositions[c]] = fromSql(types[c], columnValue(stmt, int(c) + 1));
                rows.insert(sqlite3_column_int64(stmt, 0), std::move(row));
            }))
            return std::nullopt;
    }

    // Each to-many in the order loadToMany gives one owner's list: (owner, related, values...) rows.
    for (const ToManyRead &read : std::as_const(toMany)) {
        const auto &r = *read.relationship->relationship;
        const auto *destination = d->m_model->entity(r.destination);
        QStringList values;
        for (const QVAttributeDescription *attribute : read.attributes)
            values.append(QStringLiteral("r.") + quoted(attribute->name));
        bool source = false;
        const QString join = joinTable(entity, r, &source);
        QString sql;
        // Without a join table, the destination rows hold the owner's pk in their inverse column.
        // The destination and each of its descendants are read, and the union is ordered by owner,
        // then by related pk.
        if (join.isEmpty()) {
            QStringList selects;
            for (const auto *e : destination->withDescendants())
                selects.append(
                    QStringLiteral("SELECT r.%2, r.\"Z_PK\", %4 FROM %1 AS r WHERE r.%2 IN %3")
                        .arg(quoted(tableName(e)), quoted(r.inverse), keys, values.join(QStringLiteral(", "))));
            sql = selects.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(" ORDER BY 1, 2");
        } else {
            const QString owner = source ? QStringLiteral("Z_SRC") : QStringLiteral("Z_DST");
            const QString other = source ? QStringLiteral("Z_DST") : QStringLiteral("Z_SRC");
            // With a join table, `source` picks which column holds the owner. Only the source side
            // sorts by Z_POS, so its stored order is kept.
            sql = QStringLiteral("SELECT j.\"%1\", j.\"%2\", %3 FROM %4 AS j JOIN %5 ON r.\"Z_PK\" = j.\"%2\" WHERE "
                                 "j.\"%1\" IN %6 ORDER BY j.\"%1\", %7")
                      .arg(owner, other, values.join(QStringLiteral(", ")), quoted(join),
                           fromClause(destination, true, QStringLiteral("r")), keys,
                           source ? QStringLiteral("j.\"Z_POS\", j.\"Z_DST\"") : QStringLiteral("j.\"Z_SRC\""));
        }
        QHash<qint64, QList<QVariantList>> lists; // owner -> one list per attribute
        if (!each(sql, [&](sqlite3_stmt *stmt) {
                // Column 0 is the owner and column 1 the related pk, so attribute k's value is at
                // column k + 2.
                QList<QVariantList> &owned = lists[sqlite3_column_int64(stmt, 0)];
                owned.resize(read.attributes.size());
                for (qsizetype k = 0; k < read.attributes.size(); ++k)
                    owned[k].append(fromSql(read.attributes[k]->type, columnValue(stmt, int(k) + 2)));
            }))
            return std::nullopt;
        // Every row gets a list in each to-many slot, empty when the owner has no related objects.
        // `owned` is either empty or holds one list per attribute.
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            const QList<QVariantList> owned = lists.value(it.key());
            for (qsizetype k = 0; k < read.positions.size(); ++k)
                (*it)[read.positions[k]] = k < owned.size() ? owned[k] : QVariantList();
        }
    }
    return rows;
}
