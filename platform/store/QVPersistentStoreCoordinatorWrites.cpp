// The store coordinator's writes: primary keys, the one transaction of a save, the text index rows.
#include "platform/store/QVPersistentStoreCoordinator_p.h"

#include "platform/store/StoreSearchTables_p.h"
#include "platform/store/StoreSql.h"

#include "platform/predicate/DistinctWords.h"
#include "platform/predicate/ShortGrams.h"
#include "platform/predicate/TextFolding.h"

#include "kit/Assert.h"
#include "kit/QVLocalize.h"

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
    // A null value stays an empty QVariant, which writesShortGrams then skips as null.
    if (value.isNull())
        return {};
    // Folded both case- and diacritic-insensitively; for a words table the folded text is reduced
    // to its distinct words, so that is what the index stores and what its short grams are made
    // from.
    const QString folded =
        TextFolding::fold(value.toString(), TextFolding::CaseInsensitive | TextFolding::DiacriticInsensitive);
    return words ? QVariant(DistinctWords::of(folded)) : QVariant(folded);
}

// The short grams of a table's folded texts, in the order of its keys; absent and null ones are skipped.
QString writesShortGrams(const QStringList &keys, const QHash<QString, QVariant> &folded)
{
    // Keys missing from `folded` are skipped as well, so an update naming only some texts yields
    // grams of those alone unless appendShortGrams has read the others back first.
    QStringList texts;
    for (const QString &key : keys)
        if (const QVariant value = folded.value(key); !value.isNull())
            texts.append(value.toString());
    return ShortGrams::of(texts);
}

// A text index table's columns of the keys at `places`, then the short grams when there are any.
QStringList writesSearchColumns(const StoreSearchTable &table, const QList<int> &places)
{
    // The order here must match the order of values in writeSearchIndex: the texts by their place,
    // then the short grams.
    QStringList names;
    for (int k : places)
        names.append(QVPersistentStoreCoordinator::quoted(table.keys.at(k)));
    // The short grams column is named only when some text is, matching writeSearchIndex, which
    // appends grams only when `places` is not empty.
    if (!places.isEmpty())
        names.append(QVPersistentStoreCoordinator::quoted(QString::fromLatin1(ShortGrams::kColumn)));
    return names;
}

// The statements of a save, as a WriteShape's kind; a text index table's own are told apart by its place.
enum class WritesStatement {
    RowInsert,
    RowUpdate,
    RowDelete,
    ApartInsert,
    ApartUpdate,
    ApartEnsure,
    ApartDelete,
    JoinInsert,
    JoinDelete,
    SearchInsert,
    SearchUpdate,
    SearchDelete,
    SearchRead,
    // Count is the stride of writesKind and must stay last. With 13 kinds before it, search kinds
    // start at 13, above the plain kinds 0 to 12 that writeChange uses, so the two never share a
    // statement key.
    Count
};

int writesKind(int searchTable, WritesStatement kind)
{
    // Example: table 1 with SearchInsert (9) gives 2 * 13 + 9 = 35, and table 0 with SearchInsert
    // gives 22.
    return (searchTable + 1) * int(WritesStatement::Count) + int(kind);
}

// Adds the CPU time of the calling thread in its scope to `total`.
struct WritesCpuTime {
    static qint64 now()
    {
        // CLOCK_THREAD_CPUTIME_ID counts only the CPU time of the calling thread, not time spent
        // waiting on locks or disk.
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        // In nanoseconds: 2 s and 5 ns give 2000000005.
        return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
    }
    // An atomic, so saves on different threads can add to the same total.
    std::atomic<qint64> &total;
    // Taken when the object is built, at the start of its scope.
    const qint64 start = now();
    // Runs on every exit from the scope, early returns included.
    ~WritesCpuTime() { total += now() - start; }
};

} // namespace

// Skips changes already prepared, deletes, changes without an entity, and entities with no text
// index. The results go into change.searchTexts, which writeSearchIndex uses instead of folding
// again.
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
                // Only texts the change carries are folded; the rest of the table's keys stay out
                // of `folded`.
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
        // A change prepared here gets searchTexts even when none of its texts changed, so a second
        // call skips it.
        change.searchTexts = std::move(texts);
    }
}

// `folded` is taken by value so the texts read back can be added without touching the caller's
// map.
bool QVPersistentStoreCoordinatorPrivate::appendShortGrams(int tableIndex, const ObjectChange &change,
                                                           QHash<QString, QVariant> folded, QVariantList &values,
                                                           QVError *error)
{
    const StoreSearchTable &table = searchTables(change.entity).at(tableIndex);
    // An update names only the changed texts: the others are read back from the index, which holds them folded.
    if (change.kind == ObjectChange::Update && folded.size() < table.keys.size()) {
        // One cached statement per table, with no places: it always reads every key of the table.
        auto *stmt = writeStatement(
            {change.entity, writesKind(tableIndex, WritesStatement::SearchRead), {}},
            [&] {
                QStringList reads;
                for (const QString &key : table.keys)
                    reads.append(QVPersistentStoreCoordinator::quoted(key));
                return QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                    .arg(reads.join(QLatin1Char(',')), QVPersistentStoreCoordinator::quoted(table.name));
            },
            error);
        if (!stmt)
            return false;
        StatementReset reset{stmt};
        // The index row's rowid is the object's primary key.
        sqlite3_bind_int64(stmt, 1, change.pk);
        // With no row, nothing is added, and the grams come from the changed texts alone.
        if (sqlite3_step(stmt) == SQLITE_ROW)
            for (int i = 0; i < table.keys.size(); ++i)
                if (!folded.contains(table.keys.at(i)))
                    folded.insert(table.keys.at(i), columnValue(stmt, i));
    }
    // Appended last, after the texts, as the column list of writesSearchColumns expects.
    values.append(writesShortGrams(table.keys, folded));
    return true;
}

// Deletes remove the object's index row by rowid. Inserts are handed to deferSearchRow to be
// written later in key order. Updates rewrite only the changed texts and the short grams. Rows the
// build has not reached are skipped, and a waiting row is written before it is changed or removed.
bool QVPersistentStoreCoordinatorPrivate::writeSearchIndex(const ObjectChange &change, QVError *error)
{
    const auto *entity = change.entity;
    const QList<StoreSearchTable> &tables = searchTables(entity);
    const ObjectSearchTexts *prepared = change.searchTexts.get();
    for (int t = 0; t < tables.size(); ++t) {
        const StoreSearchTable &table = tables.at(t);
        // A row the build has not reached yet is indexed by it, as the save leaves it.
        if (searchRowLeftToBuild(table.name, change.pk))
            continue;
        // A row still waiting to be indexed is written before it changes or goes.
        if (change.kind != ObjectChange::Insert && isPendingSearchRow(table.name, change.pk) &&
            !writePendingSearchRows(table.name, error))
            return false;
        // A delete needs no texts, only the rowid.
        if (change.kind == ObjectChange::Delete) {
            auto *stmt = writeStatement(
                {entity, writesKind(t, WritesStatement::SearchDelete), {}},
                [&] {
                    return QStringLiteral("DELETE FROM %1 WHERE rowid = ?")
                        .arg(QVPersistentStoreCoordinator::quoted(table.name));
                },
                error);
            // Every table of the entity gets its own delete, so the object leaves all of them.
            if (!runWrite(stmt, {change.pk}, error))
                return false;
            continue;
        }
        // The texts the change holds, by their place among the table's keys; the short grams after them.
        QList<int> places;
        QVariantList values;
        QHash<QString, QVariant> folded;
        // For an insert the key leads the values: deferSearchRow reads it from values.first() and
        // writeSearchInsert binds it as the rowid.
        if (change.kind == ObjectChange::Insert)
            values.append(change.pk);
        for (int k = 0; k < table.keys.size(); ++k) {
            const auto *p = entity->property(table.keys.at(k));
            if (!p || !change.values.contains(p->index))
                continue;
            places.append(k);
            // Texts folded by prepareSearchTexts are reused, so folding happens once per change.
            if (prepared && prepared->folded.contains(p->index))
                values.append(prepared->folded.value(p->index));
            else
                values.append(writesSearchText(change.values.value(p->index), table.words));
            // Kept by key name so the short grams see the same folded value that is written.
            folded.insert(table.keys.at(k), values.last());
        }
        // Example: keys [title, body] with only body changed give places [1] and values [body,
        // grams] before the key.
        if (!places.isEmpty()) {
            // Grams prepared ahead are used only where prepareSearchTexts had every text, or the
            // change is an insert; otherwise they are built here with the missing texts read back.
            if (prepared && prepared->shortGrams.contains(table.name))
                values.append(prepared->shortGrams.value(table.name));
            else if (!appendShortGrams(t, change, folded, values, error))
                return false;
        }
        // deferSearchRow has no error parameter, so the error is made here from SQLite's state.
        if (change.kind == ObjectChange::Insert) {
            if (!deferSearchRow(entity, t, places, values)) {
                if (error)
                    *error = sqliteError(QStringLiteral("Save failed"));
                return false;
            }
            continue;
        }
        // A table none of whose texts changed is left alone: FTS5 would read every text of the row again.
        if (places.isEmpty())
            continue;
        // Bound last, to the rowid in the WHERE clause.
        values.append(change.pk);
        // Keyed by `places`, so each set of changed texts has its own cached statement.
        auto *stmt = writeStatement(
            {entity, writesKind(t, WritesStatement::SearchUpdate), places},
            [&] {
                QStringList sets;
                for (const QString &c : writesSearchColumns(table, places))
                    sets.append(c + QStringLiteral(" = ?"));
                return QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                    .arg(QVPersistentStoreCoordinator::quoted(table.name), sets.join(QLatin1Char(',')));
            },
            error);
        if (!runWrite(stmt, values, error))
            return false;
    }
    return true;
}

// Values are the rowid, the texts by place, then the short grams. Example: places [0, 1] give
// three column names and four markers, one more for the rowid. With no places only the rowid is
// inserted.
bool QVPersistentStoreCoordinatorPrivate::writeSearchInsert(const QVEntityDescription *entity, int table,
                                                            const QList<int> &places, const QVariantList &values,
                                                            QVError *error)
{
    const StoreSearchTable &searchTable = searchTables(entity).at(table);
    auto *stmt = writeStatement(
        {entity, writesKind(table, WritesStatement::SearchInsert), places},
        [&] {
            const QStringList names = writesSearchColumns(searchTable, places);
            const QStringList marks(names.size() + 1, QStringLiteral("?"));
            return QStringLiteral("INSERT INTO %1 (rowid%2) VALUES (%3)")
                .arg(QVPersistentStoreCoordinator::quoted(searchTable.name),
                     names.isEmpty() ? QString() : QLatin1Char(',') + names.join(QLatin1Char(',')),
                     marks.join(QLatin1Char(',')));
        },
        error);
    return runWrite(stmt, values, error);
}

// A null statement returns false without touching `error`. StatementReset resets the statement on
// every return, so it can be reused from the cache.
bool QVPersistentStoreCoordinatorPrivate::runWrite(sqlite3_stmt *stmt, const QVariantList &values, QVError *error)
{
    if (!stmt)
        return false;
    StatementReset reset{stmt};
    // The step must end in SQLITE_DONE; a statement that yields a row counts as failed.
    if (bindAll(stmt, values) && sqlite3_step(stmt) == SQLITE_DONE)
        return true;
    if (error)
        *error = sqliteError(QStringLiteral("Save failed"));
    return false;
}

// The entity's id sits above kPkShift and its sequence below. The sequence is incremented first,
// so with id 3 and sequence 41 the key is (3 << kPkShift) | 42. save recovers the id with pk >>
// kPkShift.
qint64 QVPersistentStoreCoordinator::allocatePk(const QVEntityDescription *entity)
{
    const int id = d->m_idByEntity.value(entity);
    return (qint64(id) << kPkShift) | (++d->m_sequences[size_t(id)]);
}

// The row of the main table comes first, then the apart table, then the join rows, and the text
// index last. Any failure returns false with the transaction still open; save rolls it back.
bool QVPersistentStoreCoordinatorPrivate::writeChange(const ObjectChange &change, QVError *error)
{
    const auto *entity = change.entity;
    // The property index is part of the statement key, so every join table gets its own cached
    // delete; -1 is passed for the row tables.
    const auto deleteBy = [&](WritesStatement kind, int property, const QString &table, const QString &column) {
        auto *stmt = writeStatement(
            {entity, int(kind), {property}},
            [&] {
                return QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                    .arg(QVPersistentStoreCoordinator::quoted(table), column);
            },
            error);
        return runWrite(stmt, {change.pk}, error);
    };
    const QString keyColumn = QStringLiteral("\"Z_PK\"");
    // A deleted object leaves its row, its apart row, every join row naming it on its own side,
    // and its index rows.
    if (change.kind == ObjectChange::Delete) {
        if (!deleteBy(WritesStatement::RowDelete, -1, QVPersistentStoreCoordinator::tableName(entity), keyColumn))
            return false;
        if (entity->hasApartAttributes() && !deleteBy(WritesStatement::ApartDelete, -1,
                                                      QVPersistentStoreCoordinator::apartTableName(entity), keyColumn))
            return false;
        for (const auto &p : entity->properties()) {
            if (p.kind != PropertyRef::ToMany)
                continue;
            bool source = false;
            // `source` tells whether this entity's keys are in Z_SRC or Z_DST of the join table.
            const QString join = q->joinTable(entity, *p.relationship, &source);
            if (!join.isEmpty() && !deleteBy(WritesStatement::JoinDelete, p.index, join,
                                             source ? QStringLiteral("\"Z_SRC\"") : QStringLiteral("\"Z_DST\"")))
                return false;
        }
        return writeSearchIndex(change, error);
    }
    const bool insert = change.kind == ObjectChange::Insert;
    // The columns in the order of their properties, so that the same set of changed keys finds its statement.
    QList<int> keys = change.values.keys();
    // Example: changed properties {5, 2} always bind as 2, 5, so the same statement is used
    // whatever the hash order.
    std::sort(keys.begin(), keys.end());
    QList<int> columns;
    QVariantList values;
    QList<int> apartColumns;
    QVariantList apartValues;
    // For an insert the key leads both lists, matching the leading "Z_PK" column.
    if (insert) {
        values.append(change.pk);
        apartValues.append(change.pk);
    }
    for (int index : std::as_const(keys)) {
        const auto &p = entity->properties()[index];
        const QVariant &value = *change.values.constFind(index);
        // Each attribute goes to the main or the apart table, converted by toSql for its type.
        if (p.attribute) {
            (p.attribute->storedApart ? apartColumns : columns).append(index);
            (p.attribute->storedApart ? apartValues : values)
                .append(QVPersistentStoreCoordinator::toSql(p.attribute->type, value));
        } else if (p.kind == PropertyRef::ToOne) {
            columns.append(index);
            values.append(value.isValid() ? value : QVariant());
        }
    }
    // An update with no columns in this table writes nothing. An insert always writes the row,
    // even one holding only the key.
    auto upsert = [&](bool apart, const QList<int> &cols, QVariantList &vals) {
        if (!insert && cols.isEmpty())
            return true;
        const QString table = apart ? QVPersistentStoreCoordinator::apartTableName(entity)
                                    : QVPersistentStoreCoordinator::tableName(entity);
        const auto names = [&] {
            QStringList quotedNames;
            for (int index : cols)
                quotedNames.append(QVPersistentStoreCoordinator::quoted(entity->properties()[index].name()));
            return quotedNames;
        };
        if (insert) {
            auto *stmt = writeStatement(
                {entity, int(apart ? WritesStatement::ApartInsert : WritesStatement::RowInsert), cols},
                [&] {
                    const QStringList quotedNames = names();
                    const QStringList marks(quotedNames.size() + 1, QStringLiteral("?"));
                    return QStringLiteral("INSERT INTO %1 (\"Z_PK\"%2) VALUES (%3)")
                        .arg(QVPersistentStoreCoordinator::quoted(table),
                             quotedNames.isEmpty() ? QString() : QLatin1Char(',') + quotedNames.join(QLatin1Char(',')),
                             marks.join(QLatin1Char(',')));
                },
                error);
            return runWrite(stmt, vals, error);
        }
        // The key goes last, for the WHERE clause.
        vals.append(change.pk);
        auto *stmt = writeStatement(
            {entity, int(apart ? WritesStatement::ApartUpdate : WritesStatement::RowUpdate), cols},
            [&] {
                QStringList sets;
                for (const QString &c : names())
                    sets.append(c + QStringLiteral(" = ?"));
                return QStringLiteral("UPDATE %1 SET %2 WHERE \"Z_PK\" = ?")
                    .arg(QVPersistentStoreCoordinator::quoted(table), sets.join(QLatin1Char(',')));
            },
            error);
        return runWrite(stmt, vals, error);
    };
    if (!upsert(false, columns, values))
        return false;
    // On insert the apart row is always created; on update only when some apart column changed.
    if (entity->hasApartAttributes() && (insert || !apartColumns.isEmpty())) {
        if (!insert) {
            // The apart row may not exist yet, and an UPDATE of a missing row changes nothing:
            // INSERT OR IGNORE creates it with only the key first.
            auto *stmt = writeStatement(
                {entity, int(WritesStatement::ApartEnsure), {}},
                [&] {
                    return QStringLiteral("INSERT OR IGNORE INTO %1 (\"Z_PK\") VALUES (?)")
                        .arg(
                            QVPersistentStoreCoordinator::quoted(QVPersistentStoreCoordinator::apartTableName(entity)));
                },
                error);
            if (!runWrite(stmt, {change.pk}, error))
                return false;
        }
        if (!upsert(true, apartColumns, apartValues))
            return false;
    }
    // To-many relationships are written from the side that owns their join table.
    for (int index : std::as_const(keys)) {
        const auto &p = entity->properties()[index];
        if (p.kind != PropertyRef::ToMany)
            continue;
        bool source = false;
        const QString join = q->joinTable(entity, *p.relationship, &source);
        if (join.isEmpty() || !source)
            continue;
        // An update replaces the whole list: the object's join rows are deleted, then the targets
        // are inserted again.
        if (!insert && !deleteBy(WritesStatement::JoinDelete, index, join, QStringLiteral("\"Z_SRC\"")))
            return false;
        // An empty list leaves no join rows.
        const auto targets = change.values.value(index).value<QList<qint64>>();
        if (targets.isEmpty())
            continue;
        auto *stmt = writeStatement(
            {entity, int(WritesStatement::JoinInsert), {index}},
            [&] {
                // Z_POS gets the target's place in the list, 0 first, so the order can be read
                // back.
                return QStringLiteral("INSERT OR REPLACE INTO %1 (\"Z_SRC\", \"Z_DST\", \"Z_POS\") VALUES (?, ?, ?)")
                    .arg(QVPersistentStoreCoordinator::quoted(join));
            },
            error);
        for (int i = 0; i < targets.size(); ++i)
            if (!runWrite(stmt, {change.pk, targets[i], i}, error))
                return false;
    }
    // The index comes after the rows, whatever the kind of change.
    return writeSearchIndex(change, error);
}

bool QVPersistentStoreCoordinator::writesHeld() const
{
    std::lock_guard lock(d->m_holdMutex);
    return d->m_writeHold == QVPersistentStoreCoordinatorPrivate::WriteHold::Held;
}

// Only a held store changes state: writable gives Open, otherwise Refused. Waiters are woken
// outside the lock.
void QVPersistentStoreCoordinator::endWriteHold(bool writable)
{
    {
        std::lock_guard lock(d->m_holdMutex);
        if (d->m_writeHold != QVPersistentStoreCoordinatorPrivate::WriteHold::Held)
            return;
        d->m_writeHold = writable ? QVPersistentStoreCoordinatorPrivate::WriteHold::Open
                                  : QVPersistentStoreCoordinatorPrivate::WriteHold::Refused;
    }
    d->m_holdWake.notify_all();
}

// The main thread is not made to wait: it gets StoreWritesHeld. Any other thread blocks until the
// hold ends, then passes only if the store is Open.
bool QVPersistentStoreCoordinatorPrivate::passWriteHold(QVError *error)
{
    std::unique_lock lock(m_holdMutex);
    if (m_writeHold == QVPersistentStoreCoordinatorPrivate::WriteHold::Held && qv::isMainThread()) {
        if (error)
            *error = QVError(
                kErrorDomain, StoreWritesHeld,
                qv::localize(QStringLiteral("The store is being checked; changes are saved once it is done (%1)."))
                    .arg(m_path));
        return false;
    }
    // The predicate guards against spurious wakeups and returns at once when the store is not
    // held.
    m_holdWake.wait(lock, [this] { return m_writeHold != QVPersistentStoreCoordinatorPrivate::WriteHold::Held; });
    if (m_writeHold == QVPersistentStoreCoordinatorPrivate::WriteHold::Open)
        return true;
    if (error)
        *error = QVError(
            kErrorDomain, StoreCorrupt,
            qv::localize(QStringLiteral("The store is damaged or closed; nothing is written to it (%1).")).arg(m_path));
    return false;
}

// All changes and metadata go into one transaction: any failure rolls all of it back, pending
// index rows included.
bool QVPersistentStoreCoordinator::save(const QList<ObjectChange> &changes, QVError *error,
                                        const QHash<QString, QString> &metadata)
{
    // The hold is passed before m_mutex is taken, so a thread waiting on it does not keep the
    // store's lock meanwhile. An empty save does not check it.
    if ((!changes.isEmpty() || !metadata.isEmpty()) && !d->passWriteHold(error))
        return false;
    QMutexLocker lock(&d->m_mutex);
    // Built after the lock, so the time spent waiting for it is not counted.
    const WritesCpuTime cpu{d->m_saveCpuNanoseconds};
    if (!d->m_db) {
        d->closedStore(error);
        return false;
    }
    if (changes.isEmpty() && metadata.isEmpty())
        return true;
    // Only saves that write something are counted.
    ++d->m_saveCount;
    // The transaction's own statements come from the cache too: a save is often a single small change.
    auto control = [this, error](const QString &sql) {
        auto *stmt = d->statement(sql, error);
        if (!stmt)
            return false;
        StatementReset reset{stmt};
        if (sqlite3_step(stmt) == SQLITE_DONE)
            return true;
        if (error)
            *error = d->sqliteError(sql);
        return false;
    };
    // BEGIN IMMEDIATE takes the write lock at the start, so a busy store fails here rather than
    // partway through the changes.
    if (!control(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    // Cleared so that rollbackWrite can tell whether this transaction wrote or marked any pending
    // index rows.
    d->m_pendingSearchTouched = false;
    QSet<int> deletedFrom;
    for (const auto &change : changes) {
        if (!d->writeChange(change, error)) {
            d->rollbackWrite();
            return false;
        }
        // The entity id is the high part of the key, as allocatePk builds it.
        if (change.kind == ObjectChange::Delete)
            deletedFrom.insert(int(change.pk >> kPkShift));
    }
    // Enough rows waiting to be indexed for FTS5 to write them in one pass: they go with this save.
    if (d->m_pendingSearchRows.size() >= kPendingSearchRows && !d->writePendingSearchRows({}, error)) {
        // rollbackWrite abandons the pending rows if this save touched them, and leaves them to
        // the index build.
        d->rollbackWrite();
        return false;
    }
    // A deleted row could free the highest key: the mark kept with the entity stops it from being
    // handed out again after a restart. Saves without deletes need not touch it (one page less).
    for (int id : std::as_const(deletedFrom)) {
        // max keeps Z_MAX from going down. Example: a stored 90 and a sequence of 42 leave 90.
        auto *stmt = d->statement(
            QStringLiteral("UPDATE \"Z_ENTITIES\" SET \"Z_MAX\" = max(\"Z_MAX\", ?) WHERE \"Z_ENT\" = ?"), error);
        StatementReset reset{stmt};
        // The sequence is read under m_mutex, where allocatePk writes it.
        if (!stmt || !bindAll(stmt, {qint64(d->m_sequences[size_t(id)]), id}) || sqlite3_step(stmt) != SQLITE_DONE) {
            if (stmt && error)
                *error = d->sqliteError(QStringLiteral("sequence"));
            d->rollbackWrite();
            return false;
        }
    }
    for (auto it = metadata.constBegin(); it != metadata.constEnd(); ++it) {
        // INSERT OR REPLACE, so an existing key takes the new value.
        auto *stmt = d->statement(
            QStringLiteral("INSERT OR REPLACE INTO \"Z_METADATA\" (\"key\", \"value\") VALUES (?, ?)"), error);
        StatementReset reset{stmt};
        if (!stmt || !bindAll(stmt, {it.key(), it.value()}) || sqlite3_step(stmt) != SQLITE_DONE) {
            if (stmt && error)
                *error = d->sqliteError(QStringLiteral("metadata"));
            d->rollbackWrite();
            return false;
        }
    }
    // A failed COMMIT is rolled back like any other failure.
    if (!control(QStringLiteral("COMMIT"))) {
        d->rollbackWrite();
        return false;
    }
    // Marks moved to committing by writePendingSearchRows are now stored, so prepareSearchIndex
    // stops counting them as waiting.
    d->settleCommittedSearchMarks();
    // Rows still waiting wake the flush thread, which writes them once saves pause.
    if (!d->m_pendingSearchRows.empty())
        d->noteSaveForPendingRows();
    const auto inserts = std::count_if(changes.cbegin(), changes.cend(),
                                       [](const ObjectChange &c) { return c.kind == ObjectChange::Insert; });
    // Statistics are refreshed once kStatisticsRecheckInserts inserts have gathered; the count is
    // reset when a refresh starts.
    if ((d->m_insertsSinceStatistics += inserts) >= kStatisticsRecheckInserts)
        refreshStatisticsInBackground();
    return true;
}

// A closed store, a missing key and a failed read all return an empty string, so they cannot be
// told apart.
QString QVPersistentStoreCoordinator::metadataValue(const QString &key)
{
    QMutexLocker lock(&d->m_mutex);
    if (!d->m_db)
        return {};
    auto *stmt = d->statement(QStringLiteral("SELECT \"value\" FROM \"Z_METADATA\" WHERE \"key\" = ?"), nullptr);
    if (!stmt)
        return {};
    StatementReset reset{stmt};
    if (!bindAll(stmt, {key}) || sqlite3_step(stmt) != SQLITE_ROW)
        return {};
    return columnValue(stmt, 0).toString();
}
