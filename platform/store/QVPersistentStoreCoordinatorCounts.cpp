// The store coordinator's counts, plain and grouped.
#include "platform/store/QVPersistentStoreCoordinatorReadLease_p.h"
#include "platform/store/StoreSql.h"

#include <algorithm>

#include <sqlite3.h>

using namespace storesql;

// Counts the rows `query` matches. With `less`, it returns that count minus the rows `less`
// matches: 120 matching and 20 in `less` give 100. Any failure returns nullopt.
std::optional<qint64> QVPersistentStoreCoordinator::count(const Query &query, QVError *error, const Query *less)
{
    StoreReadLease lease(d.get(), error);
    if (!lease)
        return std::nullopt;
    // Builds one count statement over the alias t, so a where clause written against t works in
    // either half of the subtraction.
    auto countSql = [this](const Query &q) {
        QString sql =
            QStringLiteral("SELECT count(*) FROM ") + fromClause(q.entity, q.includeSubentities, QStringLiteral("t"));
        if (!q.where.isEmpty())
            sql += QStringLiteral(" WHERE ") + q.where;
        return sql;
    };
    QString sql = countSql(query);
    QVariantList bindings = query.bindings;
    // The bindings of `less` follow those of `query` because its subquery comes second in the
    // statement text.
    if (less) {
        // One statement, so both counts see the same snapshot.
        sql = QStringLiteral("SELECT (%1) - (%2)").arg(sql, countSql(*less));
        bindings += less->bindings;
    }
    auto *stmt = lease.statement(sql, error);
    if (!stmt)
        return std::nullopt;
    StatementReset reset{stmt};
    // A count(*) without GROUP BY yields exactly one row, so anything but SQLITE_ROW here is a
    // failure. A failed bind reports the same message.
    if (!bindAll(stmt, bindings) || sqlite3_step(stmt) != SQLITE_ROW) {
        if (error)
            *error = lease.error(QStringLiteral("Count failed"));
        return std::nullopt;
    }
    return qint64(sqlite3_column_int64(stmt, 0));
}

// Counts matching rows per value of `groupExpression`, which is pasted into the SQL text as given.
// GROUP BY 1 groups by that first result column, so the expression is written only once, and rows
// where it is null form one group of their own. There is no ORDER BY, so groups come back in
// whatever order SQLite produces.
std::optional<QList<QPair<QVariant, qint64>>>
QVPersistentStoreCoordinator::countGrouped(const Query &query, const QString &groupExpression, QVError *error)
{
    StoreReadLease lease(d.get(), error);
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
    // Any step result other than SQLITE_DONE after the rows throws away the groups gathered so far
    // and returns nullopt.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        rows.append({columnValue(stmt, 0), sqlite3_column_int64(stmt, 1)});
    if (rc != SQLITE_DONE) {
        if (error)
            *error = lease.error(QStringLiteral("Count failed"));
        return std::nullopt;
    }
    return rows;
}

// Counts the matching rows per value of each key in one pass and returns one list per key, in the
// order of `keys`. Each list holds integer values in ascending order, then every other value in no
// fixed order, then the null group last. For a join-table key the values are related pks, and the
// null group counts matching rows that have none.
std::optional<QList<QList<QPair<QVariant, qint64>>>>
QVPersistentStoreCoordinator::countGroupedAll(const Query &query, const QList<GroupKey> &keys, QVError *error)
{
    StoreReadLease lease(d.get(), error);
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
    // Both statements are prepared before BEGIN runs, so a failure to prepare COMMIT cannot leave
    // a read transaction open.
    if (!begin || !commit)
        return std::nullopt;
    const int begun = sqlite3_step(begin);
    // Reset at once so the cached BEGIN can run again on a later pass.
    sqlite3_reset(begin);
    if (begun != SQLITE_DONE)
        return failed();
    // Ends the read transaction on every return after BEGIN succeeded, failures included. It is
    // declared after the lease, so it runs while the connection is still leased.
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
    // Column 0 is always the pk. Key k's column, when it has one, sits at c + 1 where
    // columnKeys[c] == k. For example, keys (rating, tags via a join table, date) give columns pk,
    // rating, date, with columnKeys (0, 2) and needPks true.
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
            // Matching pks are gathered only when some key needs the join-table walk below.
            if (needPks)
                matching.push_back(sqlite3_column_int64(stmt, 0));
            for (int c = 0; c < columnKeys.size(); ++c) {
                Tally &tally = tallies[size_t(columnKeys[c])];
                // Real, text and blob values all fall to the default case.
                switch (sqlite3_column_type(stmt, c + 1)) {
                case SQLITE_NULL:
                    ++tally.nulls;
                    break;
                case SQLITE_INTEGER:
                    tally.integers.push_back(sqlite3_column_int64(stmt, c + 1));
                    break;
                default: {
                    const QVariant value = columnValue(stmt, c + 1);
                    // The type id in the hash key keeps a real 1.5 and a text "1.5" in separate
                    // groups.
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
    // Sorted ascending so the join rows, which arrive ordered by the same pk, can be merged
    // against it.
    std::sort(matching.begin(), matching.end());

    for (int k = 0; k < keys.size(); ++k) {
        const GroupKey &key = keys[k];
        if (key.joinTable.isEmpty())
            continue;
        // The join table in the order of the query's side (its primary key, or its index on the other column),
        // so that it and the sorted pks walk up together.
        const QString near = key.joinSource ? QStringLiteral("\"Z_SRC\"") : QStringLiteral("\"Z_DST\"");
        const QString far = key.joinSource ? QStringLiteral("\"Z_DST\"") : QStringLiteral("\"Z_SRC\"");
        // Pairs come ordered by the query side's pk, then by the related pk.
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
            // Each search starts where the last one stopped, so the walk only moves forward. Once
            // past the last matching pk no later pair can match, and a pk absent from `matching`
            // is skipped.
            it = std::lower_bound(it, matching.cend(), pk);
            if (it == matching.cend())
                break;
            if (*it != pk)
                continue;
            tally.integers.push_back(sqlite3_column_int64(pairs, 1));
            // A pk is counted once however many pairs it has, because its pairs arrive together.
            // Matching (3, 5, 9) with pairs (3,7), (3,8), (4,1), (9,7) gives values 7, 8, 7,
            // withAny 2, and one null for pk 5.
            if (lastCounted != pk) {
                ++withAny;
                lastCounted = pk;
            }
        }
        // The early break leaves rc at SQLITE_ROW, which counts as success.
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
            // After the sort, each run of equal values is one group: (7, 7, 8) gives (7, 2) and
            // (8, 1).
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
