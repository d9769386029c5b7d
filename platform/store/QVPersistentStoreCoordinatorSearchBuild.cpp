// The store coordinator's text index build: the rows already stored are indexed on a thread of its own, a step of a
// few hundred rows at a time in a transaction of its own on the writing connection (a save waits for one step at
// most), with the highest key done written in the same transaction. A quit loses nothing; the next open goes on.
#include "platform/store/QVPersistentStoreCoordinator_p.h"

#include "platform/store/StoreSearchTables_p.h"
#include "platform/store/StoreSql.h"

#include "platform/predicate/PredicateSQL.h"
#include "platform/predicate/ShortGrams.h"
#include "platform/predicate/TextFolding.h"

#include "kit/Log.h"

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <utility>

#include <sqlite3.h>

using namespace storesql;

namespace {
// A step's length: long enough that the build costs little more than one statement, short enough that a save
// waiting for the writing connection is not kept past a frame or two.
constexpr qint64 kSearchBuildStepMs = 20;
// Row count of the first step for each table; every later step's count is rescaled from how long
// the previous step took.
constexpr int kSearchBuildFirstRows = 200;

// Finds the first entity, in model order, whose search tables include one named `table`, and
// copies that table's description into *found. It returns null when no entity has such a table,
// and *found is then left as it was.
const QVEntityDescription *searchBuildEntity(const QVManagedObjectModel &model, const QString &table,
                                             StoreSearchTable *found)
{
    for (const auto &e : model.entities())
        for (const auto &candidate : storeSearchTables(e.get()))
            if (candidate.name == table) {
                *found = candidate;
                return e.get();
            }
    return nullptr;
}
} // namespace

// An entity's index is ready when none of its search tables still has a mark (highest key done) in
// m_searchMarks. With no marks at all, every entity is ready without looking up its tables.
bool QVPersistentStoreCoordinator::isSearchIndexReady(const QVEntityDescription *entity) const
{
    QMutexLocker state(&d->m_searchStateMutex);
    if (d->m_searchMarks.isEmpty())
        return true;
    const auto tables = storeSearchTables(entity);
    return std::none_of(tables.begin(), tables.end(),
                        [this](const StoreSearchTable &table) { return d->m_searchMarks.contains(table.name); });
}

// True once every mark is gone; fillSearchTable removes a table's mark when a step finds no rows
// above it.
bool QVPersistentStoreCoordinator::isSearchIndexBuilt() const
{
    QMutexLocker state(&d->m_searchStateMutex);
    return d->m_searchMarks.isEmpty();
}

// A row is left to the build only if its table still has a mark and the row's key is above it.
// With mark 500, key 501 is left and key 500 is done; a table without a mark has nothing left.
bool QVPersistentStoreCoordinatorPrivate::searchRowLeftToBuild(const QString &table, qint64 pk) const
{
    QMutexLocker state(&m_searchStateMutex);
    const auto it = m_searchMarks.constFind(table);
    return it != m_searchMarks.constEnd() && pk > it.value();
}

// The state mutex is released before the thread mutex is taken, so here the two are never held
// together. No thread starts after a stop or while one is still held, joinable or not yet joined.
void QVPersistentStoreCoordinatorPrivate::startSearchBuild()
{
    {
        QMutexLocker state(&m_searchStateMutex);
        if (m_searchMarks.isEmpty() && m_searchRetired.isEmpty())
            return;
    }
    std::lock_guard lock(m_searchThreadMutex);
    if (m_searchStopped || m_searchThread.joinable())
        return;
    m_searchThread = std::thread([this] { runSearchBuild(); });
}

// A failed flush is only logged and the join still happens. The thread is moved out under the lock
// and joined outside it, so startSearchBuild is not blocked during the join. Afterwards
// m_searchThread is empty.
void QVPersistentStoreCoordinator::waitForSearchIndex()
{
    if (QVError error; !d->flushPendingSearchRows(&error))
        QVLogError(QStringLiteral("Text index rows of new objects not written: %1").arg(error.toString()));
    std::thread running;
    {
        std::lock_guard lock(d->m_searchThreadMutex);
        running = std::move(d->m_searchThread);
    }
    if (running.joinable())
        running.join();
}

// The flag is set before the join so the running loop returns at its next check and
// startSearchBuild refuses a new thread. The join then waits for at most the step in progress.
void QVPersistentStoreCoordinatorPrivate::stopSearchBuild()
{
    m_searchStopped = true;
    q->waitForSearchIndex();
}

// Works from a copy of the marks' names and the retired list taken under the state lock, so later
// changes to either wait for another run. Any failure ends the whole run and leaves the rest
// marked for the next open.
void QVPersistentStoreCoordinatorPrivate::runSearchBuild()
{
    QStringList tables;
    QStringList retired;
    {
        QMutexLocker state(&m_searchStateMutex);
        tables = m_searchMarks.keys();
        retired = m_searchRetired;
    }
    // The short texts first: they are indexed in moments and answer most searches' words.
    std::sort(tables.begin(), tables.end(), [](const QString &a, const QString &b) {
        // false sorts before true, so names without "_by_" come first, each group in name order.
        return std::make_pair(a.contains(QStringLiteral("_by_")), a) <
               std::make_pair(b.contains(QStringLiteral("_by_")), b);
    });
    // Never restarted, so each logged time counts from the start of the run, not from the start of
    // that table.
    QElapsedTimer all;
    all.start();
    for (const QString &table : std::as_const(tables)) {
        int rows = kSearchBuildFirstRows;
        bool done = false;
        while (!done) {
            if (m_searchStopped)
                return;
            QElapsedTimer step;
            step.start();
            QVError error;
            if (!fillSearchTable(table, rows, &done, &error)) {
                // The index stays unfinished: searches go on reading the texts, the next open tries again.
                QVLogError(QStringLiteral("The text index %1 could not be built: %2").arg(table, error.toString()));
                return;
            }
            // At least 1 ms, so the division below never divides by zero.
            const qint64 ms = std::max<qint64>(step.elapsed(), 1);
            // Scales the count so the next step lasts about 20 ms. For example, 200 rows in 50 ms
            // gives 200*20/50 = 80, and 200 rows in 2 ms gives 2000; the result is kept between 16
            // and 20000.
            rows = int(std::clamp<qint64>(rows * kSearchBuildStepMs / ms, 16, 20000));
            // A save waiting for the writing connection goes first.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        QVLogInfo(QStringLiteral("Text index %1 built in %2 ms").arg(table).arg(all.elapsed()));
    }
    for (const QString &table : std::as_const(retired)) {
        if (m_searchStopped)
            return;
        QVError error;
        if (!dropRetiredSearchTable(table, &error)) {
            QVLogError(QStringLiteral("The old text index %1 could not be dropped: %2").arg(table, error.toString()));
            return;
        }
    }
}

// One step: inside an immediate transaction it finds the step's highest key, inserts the folded
// texts and short grams of the rows up to it, and writes the new mark. It commits, and only then
// updates the in-memory mark. *done is true when no rows were left or the table no longer needs
// building.
bool QVPersistentStoreCoordinatorPrivate::fillSearchTable(const QString &table, int rows, bool *done, QVError *error)
{
    if (!passWriteHold(error))
        return false;
    StoreSearchTable searchTable;
    const QVEntityDescription *e = searchBuildEntity(*m_model, table, &searchTable);
    QMutexLocker lock(&m_mutex);
    if (!m_db) {
        closedStore(error);
        return false;
    }
    qint64 mark = 0;
    {
        QMutexLocker state(&m_searchStateMutex);
        // A table the model no longer has, or whose mark is gone, counts as done and nothing is
        // written.
        if (!e || !m_searchMarks.contains(table)) {
            *done = true;
            return true;
        }
        mark = m_searchMarks.value(table);
    }
    // Binds the values and steps once, so only a first row's column 0 reaches *first.
    // StatementReset resets the statement on every way out.
    auto run = [this, error](const QString &sql, const QVariantList &values, QVariant *first = nullptr) {
        auto *stmt = statement(sql, error);
        if (!stmt)
            return false;
        StatementReset reset{stmt};
        if (!bindAll(stmt, values)) {
            if (error)
                *error = sqliteError(sql.left(200));
            return false;
        }
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW && first)
            *first = columnValue(stmt, 0);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            if (error)
                *error = sqliteError(sql.left(200));
            return false;
        }
        return true;
    };
    // IMMEDIATE takes the write lock at once, so the key range read below and the insert see the
    // same rows.
    if (!run(QStringLiteral("BEGIN IMMEDIATE"), {}))
        return false;
    // The rollback's own result is ignored. It undoes the insert and the mark together, and the
    // in-memory mark stays unchanged.
    auto fail = [this] {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    };
    const QString rowsTable = QVPersistentStoreCoordinator::quoted(QVPersistentStoreCoordinator::tableName(e));
    QVariant upper;
    // The highest of at most `rows` keys above the mark: with mark 500, rows 200 and keys 501 to
    // 1000, upper is 700. It is null when no key is above the mark.
    if (!run(QStringLiteral("SELECT max(\"Z_PK\") FROM (SELECT \"Z_PK\" FROM %1 WHERE \"Z_PK\" > ? ORDER BY \"Z_PK\" "
                            "LIMIT ?)")
                 .arg(rowsTable),
             {mark, rows}, &upper))
        return fail();
    *done = upper.isNull();
    if (!*done) {
        // The texts folded as a search folds them (once: the step's rows are materialised), and their short grams.
        // A row above the mark may be indexed already (QVPersistentStoreCoordinatorSearchPending.cpp): it stays.
        QStringList columns;
        QStringList folded;
        QStringList names;
        for (const QString &key : std::as_const(searchTable.keys)) {
            const auto *p = e->property(key);
            // A property stored apart is read from the apart table by a subquery keyed on the
            // row's Z_PK.
            const QString read =
                p && p->attribute && p->attribute->storedApart
                    ? QStringLiteral("(SELECT a.%1 FROM %2 AS a WHERE a.\"Z_PK\" = t.\"Z_PK\")")
                          .arg(QVPersistentStoreCoordinator::quoted(key),
                               QVPersistentStoreCoordinator::quoted(QVPersistentStoreCoordinator::apartTableName(e)))
                    : QStringLiteral("t.") + QVPersistentStoreCoordinator::quoted(key);
            // Aliases f0, f1, ... let the key columns and the short-grams call share the same
            // folded values.
            const QString name = QStringLiteral("f%1").arg(columns.size());
            columns.append(QVPersistentStoreCoordinator::quoted(key));
            names.append(name);
            QString fold = QStringLiteral("%1(%2, %3)")
                               .arg(QString::fromLatin1(PredicateSQL::kFoldFunction), read)
                               .arg(TextFolding::CaseInsensitive | TextFolding::DiacriticInsensitive);
            // For word tables, the folded text is reduced further by the distinct-words function.
            if (searchTable.words)
                fold = QStringLiteral("%1(%2)").arg(QString::fromLatin1(PredicateSQL::kDistinctWordsFunction), fold);
            folded.append(QStringLiteral("%1 AS %2").arg(fold, name));
        }
        // Every folded alias goes both into its own column and, as a list, into one short-grams
        // call. The NOT EXISTS test on rowid skips rows that are already present.
        const QString fill =
            QStringLiteral(
                "WITH r AS MATERIALIZED (SELECT t.\"Z_PK\" AS k, %1 FROM %2 AS t WHERE t.\"Z_PK\" > ? AND "
                "t.\"Z_PK\" <= ?) INSERT INTO %3 (rowid, %4, %5) SELECT k, %6, %7(%6) FROM r WHERE NOT EXISTS "
                "(SELECT 1 FROM %3 WHERE rowid = r.k)")
                .arg(folded.join(QStringLiteral(", ")), rowsTable, QVPersistentStoreCoordinator::quoted(table),
                     columns.join(QStringLiteral(", ")),
                     QVPersistentStoreCoordinator::quoted(QString::fromLatin1(ShortGrams::kColumn)),
                     names.join(QStringLiteral(", ")), QString::fromLatin1(PredicateSQL::kShortGramsFunction));
        if (!run(fill, {mark, upper}))
            return fail();
    }
    // The mark is written in the same transaction as the rows, so a commit keeps both and a
    // failure loses both. std::nullopt is passed when the table is finished.
    const bool written =
        writeSearchMark(table, *done ? std::nullopt : std::optional<qint64>(upper.toLongLong()), error);
    if (!written || !run(QStringLiteral("COMMIT"), {}))
        return fail();
    // Updated only after COMMIT, so searchRowLeftToBuild never calls a row done that a rollback
    // would undo.
    QMutexLocker state(&m_searchStateMutex);
    if (*done)
        m_searchMarks.remove(table);
    else
        m_searchMarks.insert(table, upper.toLongLong());
    return true;
}

// IF EXISTS lets a repeated drop succeed. The name leaves m_searchRetired only after the drop
// succeeds, so a failed drop stays listed for a later run.
bool QVPersistentStoreCoordinatorPrivate::dropRetiredSearchTable(const QString &table, QVError *error)
{
    if (!passWriteHold(error))
        return false;
    QMutexLocker lock(&m_mutex);
    if (!m_db) {
        closedStore(error);
        return false;
    }
    if (!exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QVPersistentStoreCoordinator::quoted(table)), error))
        return false;
    QMutexLocker state(&m_searchStateMutex);
    m_searchRetired.removeAll(table);
    return true;
}
