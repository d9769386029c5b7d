// The store coordinator's writes: primary keys, the one transaction of a save, the text index rows.
#include "platform/store/QVPersistentStoreCoordinator.h"

#include "platform/store/StoreSearchTables_p.h"
#include "platform/store/StoreSql.h"

#include "platform/predicate/DistinctWords.h"
#include "platform/predicate/ShortGrams.h"
#include "platform/predicate/TextFolding.h"

#include "kit/QVAssert.h"

#include <QSet>
#include <algorithm>
#include <ctime>
#include <utility>

#include <sqlite3.h>

using namespace storesql;

namespace {

// What the text index holds for one indexed text: folded, or a long text's distinct words.
QVariant writesSearchText(const QVariant &value, bool words)
{
    if (value.isNull())
        return {};
    const QString folded =
        TextFolding::fold(value.toString(), TextFolding::CaseInsensitive | TextFolding::DiacriticInsensitive);
    return words ? QVariant(DistinctWords::of(folded)) : QVariant(folded);
}

// The short grams of a table's folded texts, in the order of its keys; absent and null ones are skipped.
QString writesShortGrams(const QStringList &keys, const QHash<QString, QVariant> &folded)
{
    QStringList texts;
    for (const QString &key : keys)
        if (const QVariant value = folded.value(key); !value.isNull())
            texts.append(value.toString());
    return ShortGrams::of(texts);
}

// Adds the CPU time of the calling thread in its scope to `total`.
struct WritesCpuTime {
    static qint64 now()
    {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
    }
    std::atomic<qint64> &total;
    const qint64 start = now();
    ~WritesCpuTime() { total += now() - start; }
};

} // namespace

void QVPersistentStoreCoordinator::prepareSearchTexts(QList<ObjectChange> &changes)
{
    for (ObjectChange &change : changes) {
        if (change.searchTexts || change.kind == ObjectChange::Delete || !change.entity ||
            change.entity->searchIndex().isEmpty())
            continue;
        auto texts = std::make_shared<ObjectSearchTexts>();
        for (const auto &[name, tableKeys, words] : storeSearchTables(change.entity)) {
            QHash<QString, QVariant> folded;
            for (const QString &key : tableKeys) {
                const auto *p = change.entity->property(key);
                if (!p || !change.values.contains(p->index))
                    continue;
                const QVariant text = writesSearchText(change.values.value(p->index), words);
                texts->folded.insert(p->index, text);
                folded.insert(key, text);
            }
            // An update that leaves some texts out needs them read back from the index: the writer makes those.
            if (!folded.isEmpty() && (change.kind == ObjectChange::Insert || folded.size() == tableKeys.size()))
                texts->shortGrams.insert(name, writesShortGrams(tableKeys, folded));
        }
        change.searchTexts = std::move(texts);
    }
}

bool QVPersistentStoreCoordinator::appendShortGrams(const QString &table, const ObjectChange &change,
                                                    const QStringList &keys, QHash<QString, QVariant> folded,
                                                    QStringList &columns, QVariantList &values, QVError *error)
{
    // An update names only the changed texts: the others are read back from the index, which holds them folded.
    if (change.kind == ObjectChange::Update && folded.size() < keys.size()) {
        QStringList reads;
        for (const QString &key : keys)
            reads.append(quoted(key));
        auto *stmt = statement(
            QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(reads.join(QLatin1Char(',')), table), error);
        if (!stmt)
            return false;
        StatementReset reset{stmt};
        sqlite3_bind_int64(stmt, 1, change.pk);
        if (sqlite3_step(stmt) == SQLITE_ROW)
            for (int i = 0; i < keys.size(); ++i)
                if (!folded.contains(keys.at(i)))
                    folded.insert(keys.at(i), columnValue(stmt, i));
    }
    columns.append(quoted(QString::fromLatin1(ShortGrams::kColumn)));
    values.append(writesShortGrams(keys, folded));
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
    const ObjectSearchTexts *prepared = change.searchTexts.get();
    for (const auto &[name, tableKeys, words] : storeSearchTables(entity)) {
        // A row the build has not reached yet is indexed by it, as the save leaves it.
        if (searchRowLeftToBuild(name, change.pk))
            continue;
        const QString table = quoted(name);
        if (change.kind == ObjectChange::Delete) {
            if (!run(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(table), {change.pk}))
                return false;
            continue;
        }
        QStringList columns;
        QVariantList values;
        QHash<QString, QVariant> folded;
        for (const QString &key : tableKeys) {
            const auto *p = entity->property(key);
            if (!p || !change.values.contains(p->index))
                continue;
            columns.append(quoted(key));
            if (prepared && prepared->folded.contains(p->index))
                values.append(prepared->folded.value(p->index));
            else
                values.append(writesSearchText(change.values.value(p->index), words));
            folded.insert(key, values.last());
        }
        if (!columns.isEmpty()) {
            if (prepared && prepared->shortGrams.contains(name)) {
                columns.append(quoted(QString::fromLatin1(ShortGrams::kColumn)));
                values.append(prepared->shortGrams.value(name));
            } else if (!appendShortGrams(table, change, tableKeys, folded, columns, values, error)) {
                return false;
            }
        }
        if (change.kind == ObjectChange::Insert) {
            const QStringList marks(columns.size() + 1, QStringLiteral("?"));
            if (!run(QStringLiteral("INSERT INTO %1 (rowid%2) VALUES (%3)")
                         .arg(table, columns.isEmpty() ? QString() : QLatin1Char(',') + columns.join(QLatin1Char(',')),
                              marks.join(QLatin1Char(','))),
                     QVariantList{change.pk} + values))
                return false;
            continue;
        }
        // A table none of whose texts changed is left alone: FTS5 would read every text of the row again.
        if (columns.isEmpty())
            continue;
        QStringList sets;
        for (const auto &c : std::as_const(columns))
            sets.append(c + QStringLiteral(" = ?"));
        if (!run(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(table, sets.join(QLatin1Char(','))),
                 values + QVariantList{change.pk}))
            return false;
    }
    return true;
}

qint64 QVPersistentStoreCoordinator::allocatePk(const QVEntityDescription *entity)
{
    const int id = m_idByEntity.value(entity);
    return (qint64(id) << kPkShift) | (++m_sequences[size_t(id)]);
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

bool QVPersistentStoreCoordinator::writesHeld() const
{
    std::lock_guard lock(m_holdMutex);
    return m_writeHold == WriteHold::Held;
}

void QVPersistentStoreCoordinator::endWriteHold(bool writable)
{
    {
        std::lock_guard lock(m_holdMutex);
        if (m_writeHold != WriteHold::Held)
            return;
        m_writeHold = writable ? WriteHold::Open : WriteHold::Refused;
    }
    m_holdWake.notify_all();
}

bool QVPersistentStoreCoordinator::passWriteHold(QVError *error)
{
    std::unique_lock lock(m_holdMutex);
    if (m_writeHold == WriteHold::Held && qv::isMainThread()) {
        if (error)
            *error = QVError(
                kErrorDomain, StoreWritesHeld,
                QStringLiteral("The store is being checked; changes are saved once it is done (%1).").arg(m_path));
        return false;
    }
    m_holdWake.wait(lock, [this] { return m_writeHold != WriteHold::Held; });
    if (m_writeHold == WriteHold::Open)
        return true;
    if (error)
        *error = QVError(kErrorDomain, StoreCorrupt,
                         QStringLiteral("The store is damaged or closed; nothing is written to it (%1).").arg(m_path));
    return false;
}

bool QVPersistentStoreCoordinator::save(const QList<ObjectChange> &changes, QVError *error,
                                        const QHash<QString, QString> &metadata)
{
    if ((!changes.isEmpty() || !metadata.isEmpty()) && !passWriteHold(error))
        return false;
    QMutexLocker lock(&m_mutex);
    const WritesCpuTime cpu{m_saveCpuNanoseconds};
    if (!m_db) {
        closedStore(error);
        return false;
    }
    if (changes.isEmpty() && metadata.isEmpty())
        return true;
    ++m_saveCount;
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
            if (stmt && error)
                *error = sqliteError(QStringLiteral("sequence"));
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
