// The store coordinator's schema: tables, indexes and the text index made from the model, and lightweight
// migration of a store written by an older model.
#include "platform/store/QVPersistentStoreCoordinator_p.h"

#include "platform/store/StoreSearchTables_p.h"
#include "platform/store/StoreSql.h"
#include "platform/store/StoreUntrusted_p.h"

#include "platform/predicate/PredicateSQL.h"
#include "platform/predicate/ShortGrams.h"
#include "platform/predicate/TextFolding.h"

#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include <QJsonDocument>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <utility>

#include <sqlite3.h>

using namespace storesql;

// Picks the wording by the object's type: "trigger" and "view" each have their own message, and
// any other type is worded as a table. The name fills %1 and the path fills %2.
QString QVPersistentStoreCoordinator::foreignObjectText(const QString &type, const QString &name, const QString &path)
{
    const QString text =
        type == QLatin1String("trigger")
            ? qv::localize(QStringLiteral("The database holds a trigger \"%1\" that this program does not make (%2)."))
        : type == QLatin1String("view")
            ? qv::localize(QStringLiteral("The database holds a view \"%1\" that this program does not make (%2)."))
            : qv::localize(QStringLiteral("The database holds a table \"%1\" that this program does not make (%2)."));
    return text.arg(name, path);
}

// Reads a store's model without opening it as a coordinator. The file is opened read-only through
// StoreUntrusted, the 'model' row of Z_METADATA is read, and its JSON goes to
// QVManagedObjectModel::fromJson. A failed open, a missing table or row, or an empty value all end
// as NotAStore with a null result.
std::shared_ptr<QVManagedObjectModel> QVPersistentStoreCoordinator::storedModel(const QString &path, QVError *error)
{
    sqlite3 *db = nullptr;
    QString json;
    if (StoreUntrusted::open(path.toUtf8(), &db, SQLITE_OPEN_READONLY) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT \"value\" FROM \"Z_METADATA\" WHERE \"key\" = 'model'", -1, &stmt,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            json = columnValue(stmt, 0).toString();
        sqlite3_finalize(stmt);
    }
    // Runs whether or not the open succeeded; sqlite3_close does nothing when given a null handle.
    sqlite3_close(db);
    if (json.isEmpty()) {
        if (error)
            *error = QVError(kErrorDomain, NotAStore, qv::localize(QStringLiteral("No store model in %1.")).arg(path));
        return nullptr;
    }
    // A parse failure is not reported here: QJsonDocument gives an empty object for malformed
    // text, and that object goes on to fromJson.
    return QVManagedObjectModel::fromJson(QJsonDocument::fromJson(json.toUtf8()).object(), error);
}

// Names the table that holds a to-many relationship's pairs, or returns an empty string when there
// is none. There is none for a to-one, for an unordered to-many whose inverse is to-one, and for a
// relationship that no model entity declares. sourceSide tells whether this side writes Z_SRC;
// only that side creates the table.
QString QVPersistentStoreCoordinator::joinTable(const QVEntityDescription *entity,
                                                const QVRelationshipDescription &relationship, bool *sourceSide) const
{
    // The declaring entity is found from the relationship itself, so the entity passed in,
    // possibly a subentity, plays no part.
    Q_UNUSED(entity);
    // The entity that declares the relationship names the table, so subentities share it.
    const QVEntityDescription *declaring = nullptr;
    // Matched by address, so the relationship must be the object held by its entity, not a copy.
    for (const auto &e : d->m_model->entities())
        for (const auto &r : e->ownRelationships())
            if (&r == &relationship)
                declaring = e.get();
    if (!declaring || !relationship.toMany)
        return {};
    const QString own = relationKey(declaring->name(), relationship.name);
    // With no inverse, nothing on the other side can hold the pairs, so this side always owns a
    // table of its own.
    if (relationship.inverse.isEmpty()) {
        if (sourceSide)
            *sourceSide = true;
        return QStringLiteral("Z_") + declaring->name() + QLatin1Char('_') + relationship.name;
    }
    const auto *dest = d->m_model->entity(relationship.destination);
    const auto *inverse = dest->property(relationship.inverse);
    // Inverse is to-one: an unordered relationship is read through the inverse's foreign key and
    // needs no table. An ordered one needs a table for its positions.
    if (!inverse->relationship->toMany) {
        if (!relationship.ordered)
            return {};
        if (sourceSide)
            *sourceSide = true;
        return QStringLiteral("Z_") + declaring->name() + QLatin1Char('_') + relationship.name;
    }
    // Many-to-many: one table, named after the side whose "Entity.relationship" sorts first.
    const QVEntityDescription *inverseDeclaring = nullptr;
    for (const auto &e : d->m_model->entities())
        for (const auto &r : e->ownRelationships())
            if (&r == inverse->relationship)
                inverseDeclaring = e.get();
    const QString other = relationKey(inverseDeclaring->name(), inverse->relationship->name);
    // Both sides compute the same two keys, so they resolve to one table name. Only the side whose
    // key sorts first gets sourceSide true; a relationship that is its own inverse compares equal
    // and is the source.
    const bool ownerIsThis = own <= other;
    if (sourceSide)
        *sourceSide = ownerIsThis;
    return ownerIsThis
               ? QStringLiteral("Z_") + declaring->name() + QLatin1Char('_') + relationship.name
               : QStringLiteral("Z_") + inverseDeclaring->name() + QLatin1Char('_') + inverse->relationship->name;
}

// Builds the FROM source of a fetch. It is the entity's table under alias, or, with subentities, a
// UNION ALL that selects the entity's own columns from each table, so every subentity's rows read
// as rows of the entity.
QString QVPersistentStoreCoordinator::fromClause(const QVEntityDescription *entity, bool includeSubentities,
                                                 const QString &alias) const
{
    const auto entities = includeSubentities ? entity->withDescendants() : QList<const QVEntityDescription *>{entity};
    // One table needs no union and is read directly under the alias.
    if (entities.size() == 1)
        return quoted(tableName(entity)) + QStringLiteral(" AS ") + alias;
    // Subentity tables hold every column of their superentity: a union over the shared columns.
    QStringList columns{quoted(QStringLiteral("Z_PK"))};
    // Only the columns of the main table: Z_PK, attributes not stored apart, and to-one keys.
    // Subentities' extra columns are left out so that every SELECT in the union has the same
    // shape.
    for (const auto &p : entity->properties())
        if ((p.attribute && !p.attribute->storedApart) || p.kind == PropertyRef::ToOne)
            columns.append(quoted(p.name()));
    QStringList selects;
    for (const auto *e : entities)
        selects.append(QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QLatin1Char(',')), quoted(tableName(e))));
    return QLatin1Char('(') + selects.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(") AS ") + alias;
}

namespace {

// Key-value rows of the store: uuid, versionHash, the model JSON, and the search marks under
// kSearchMarkPrefix.
const QString kMetadataTable = QStringLiteral("CREATE TABLE \"Z_METADATA\" (\"key\" TEXT PRIMARY KEY, \"value\" TEXT)");
// One row per entity: its number in this store (Z_ENT, the high bits of each of its keys), and
// Z_MAX, a saved mark of its key sequence that prepareSchema reads back.
const QString kEntitiesTable = QStringLiteral(
    "CREATE TABLE \"Z_ENTITIES\" (\"Z_ENT\" INTEGER PRIMARY KEY, \"name\" TEXT UNIQUE NOT NULL, \"Z_MAX\" INTEGER "
    "NOT NULL DEFAULT 0)");

// One row per pair; the primary key keeps a pair from appearing twice and serves reads from the
// source side. WITHOUT ROWID stores each row in the primary key's b-tree. ensureIndexes adds the
// reverse index on Z_DST.
QString joinTableStatement(const QString &join)
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"Z_SRC\" INTEGER NOT NULL, \"Z_DST\" INTEGER NOT NULL, "
                          "\"Z_POS\" INTEGER, PRIMARY KEY (\"Z_SRC\", \"Z_DST\")) WITHOUT ROWID")
        .arg(QVPersistentStoreCoordinator::quoted(join));
}

} // namespace

// Makes the CREATE statements of one entity. The main table gets Z_PK, each attribute not stored
// apart, and an integer column per to-one key. A side table, keyed by the same Z_PK, is made only
// for attributes stored apart. IF NOT EXISTS lets migrate call this on an existing entity just to
// get the side table.
QStringList QVPersistentStoreCoordinatorPrivate::entityTableStatements(const QVEntityDescription *entity)
{
    QStringList columns{QStringLiteral("\"Z_PK\" INTEGER PRIMARY KEY")};
    QStringList apart{QStringLiteral("\"Z_PK\" INTEGER PRIMARY KEY")};
    for (const auto &p : entity->properties()) {
        if (p.attribute) {
            (p.attribute->storedApart ? apart : columns)
                .append(QVPersistentStoreCoordinator::quoted(p.attribute->name) + QLatin1Char(' ') +
                        columnType(p.attribute->type));
        } else if (p.kind == PropertyRef::ToOne) {
            // A to-one is an integer column holding the destination's key; to-many relationships
            // get no column here.
            columns.append(QVPersistentStoreCoordinator::quoted(p.relationship->name) + QStringLiteral(" INTEGER"));
        }
    }
    QStringList statements{
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
            .arg(QVPersistentStoreCoordinator::quoted(QVPersistentStoreCoordinator::tableName(entity)),
                 columns.join(QStringLiteral(", ")))};
    // More than the Z_PK column means at least one attribute was stored apart.
    if (apart.size() > 1)
        statements.append(
            QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
                .arg(QVPersistentStoreCoordinator::quoted(QVPersistentStoreCoordinator::apartTableName(entity)),
                     apart.join(QStringLiteral(", "))));
    return statements;
}

// The tables a fresh store gets: metadata, entities, each entity's tables, and each join table
// once, from its source side. Indexes and text indexes are not part of it. differingTable uses it
// as its reference.
QStringList QVPersistentStoreCoordinatorPrivate::modelTableStatements() const
{
    QStringList statements{kMetadataTable, kEntitiesTable};
    for (const auto &e : m_model->entities()) {
        statements.append(entityTableStatements(e.get()));
        for (const auto &r : e->ownRelationships()) {
            bool source = false;
            if (const QString join = q->joinTable(e.get(), r, &source); !join.isEmpty() && source)
                statements.append(joinTableStatement(join));
        }
    }
    return statements;
}

// Compares the open store's tables with the ones the model would make. The model's statements run
// in a fresh in-memory database, and StoreUntrusted::differingTable names a table that differs. An
// empty string comes back both when all match and when the in-memory reference cannot be opened or
// built.
QString QVPersistentStoreCoordinatorPrivate::differingTable() const
{
    // The model's tables as a fresh store has them, made in memory: a few milliseconds.
    sqlite3 *reference = nullptr;
    QString found;
    if (sqlite3_open_v2(":memory:", &reference, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        // Joined with ';' so that a single sqlite3_exec runs them all.
        const QByteArray statements = modelTableStatements().join(QLatin1Char(';')).toUtf8();
        if (sqlite3_exec(reference, statements.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
            found = StoreUntrusted::differingTable(m_db, reference);
    }
    sqlite3_close(reference);
    return found;
}

// Runs the entity's CREATE statements in order; all_of stops at the first failure, which has set
// error. Existing tables are left as they are.
bool QVPersistentStoreCoordinatorPrivate::createEntity(const QVEntityDescription *entity, QVError *error)
{
    const QStringList statements = entityTableStatements(entity);
    return std::all_of(statements.cbegin(), statements.cend(),
                       [this, error](const QString &statement) { return exec(statement, error); });
}

// Brings each entity's indexes in line with the model. It creates each declared index and each
// missing foreign-key index, and drops Z_I_ indexes the model no longer names. It also makes every
// join table owned by its source side, with a (Z_DST, Z_SRC) index. It runs inside prepareSchema's
// transaction, which rolls back a failure here.
bool QVPersistentStoreCoordinatorPrivate::ensureIndexes(QVError *error)
{
    // An open that is to write nothing is refused before it makes a missing index: made only to be rolled back, one
    // index of 100,000 rows costs the opening thread a tenth of a second or more.
    auto refuseMissing = [this, error](const QString &name) {
        // True means stop. That happens when an open that must write nothing finds the index
        // missing, which sets the refusal error.
        if (!m_openWritesNothing)
            return false;
        auto *stmt = statement(QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'index' AND name = ?"), error);
        // A failed lookup also stops the caller; statement has already reported into error.
        if (!stmt)
            return true;
        StatementReset reset{stmt};
        // The index is present: there is nothing to make, so nothing is refused.
        if (!bindAll(stmt, {name}) || sqlite3_step(stmt) == SQLITE_ROW)
            return false;
        refuseOpenWrite(QStringLiteral("make its index %1").arg(name), error);
        return true;
    };
    for (const auto &e : m_model->entities()) {
        // Each index is a list of column names; its first entry is the leading column.
        QList<QStringList> indexes = e->allIndexes();
        // Foreign keys are always indexed: to-many reads, nullify and cascade go through them. A declared index
        // led by the key serves them as well, and every index more is one more write per saved row.
        for (const auto &p : e->properties())
            if (p.kind == PropertyRef::ToOne &&
                std::none_of(indexes.cbegin(), indexes.cend(),
                             [&](const QStringList &index) { return index.first() == p.relationship->name; }))
                indexes.append(QStringList{p.relationship->name});
        // The names this entity's indexes should have, used below to tell stale indexes apart.
        QSet<QString> wanted;
        for (const auto &index : std::as_const(indexes)) {
            QStringList cols;
            for (const auto &c : index)
                cols.append(QVPersistentStoreCoordinator::quoted(c));
            // The name follows from the entity and the columns, so a declaration maps to the same
            // name on every open and IF NOT EXISTS finds it. For example, Book indexed on title
            // and author gives Z_I_Book_title_author.
            const QString name = QStringLiteral("Z_I_") + e->name() + QLatin1Char('_') + index.join(QLatin1Char('_'));
            wanted.insert(name);
            if (refuseMissing(name) ||
                !exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                          .arg(QVPersistentStoreCoordinator::quoted(name),
                               QVPersistentStoreCoordinator::quoted(QVPersistentStoreCoordinator::tableName(e.get())),
                               cols.join(QLatin1Char(','))),
                      error))
                return false;
        }
        // The store's own indexes that the model no longer declares only slow writes down and mislead the planner.
        QStringList stale;
        {
            // Limited to this entity's table and the Z_I_ prefix. SQLite's automatic indexes and
            // the join tables' _DST indexes have other names or tables, so they are never dropped
            // here.
            auto *stmt =
                statement(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'index' AND tbl_name = ? "
                                         "AND substr(name, 1, 4) = 'Z_I_'"),
                          error);
            if (!stmt)
                return false;
            StatementReset reset{stmt};
            if (!bindAll(stmt, {QVPersistentStoreCoordinator::tableName(e.get())}))
                return false;
            // Names are only collected here. The drops run after the block resets the statement,
            // because a DROP while a statement is still stepping can fail with SQLITE_LOCKED.
            while (sqlite3_step(stmt) == SQLITE_ROW)
                if (const QString name = columnValue(stmt, 0).toString(); !wanted.contains(name))
                    stale.append(name);
        }
        for (const QString &name : std::as_const(stale))
            if (!exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(QVPersistentStoreCoordinator::quoted(name)), error))
                return false;
        // Join tables are made here, not in createEntity, so a to-many added to an existing entity
        // (which migrate skips) gets its table too.
        for (const auto &r : e->ownRelationships()) {
            bool source = false;
            const QString join = q->joinTable(e.get(), r, &source);
            if (join.isEmpty() || !source)
                continue;
            // The table is created before its index is checked or made. Under an open that writes
            // nothing, a missing table is caught later by prepareSchema's cookie check.
            if (!exec(joinTableStatement(join), error) || refuseMissing(join + QStringLiteral("_DST")) ||
                !exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (\"Z_DST\", \"Z_SRC\")")
                          .arg(QVPersistentStoreCoordinator::quoted(join + QStringLiteral("_DST")),
                               QVPersistentStoreCoordinator::quoted(join)),
                      error))
                return false;
        }
    }
    return true;
}

// Makes each fts5 text-index table the model declares. A table is replaced when its CREATE text
// differs or the model version changed. It then records which tables the build must still fill
// (m_searchMarks) and which old tables it must drop (m_searchRetired). A kept table keeps its
// stored progress mark. A new table starts at mark 0 if its entity has rows, and needs no build if
// the entity is empty.
bool QVPersistentStoreCoordinatorPrivate::ensureSearchIndexes(QVError *error)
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
        // A store with no versionHash row yet leaves rebuild false, since its tables are new in
        // this transaction anyway.
        if (sqlite3_step(stmt) == SQLITE_ROW)
            rebuild = columnValue(stmt, 0).toString() != m_model->versionHash();
    }
    // Tables still being filled, with the highest key filled so far (written with each step of the build).
    QHash<QString, qint64> marks;
    if (!readSearchMarks(&marks, error))
        return false;
    QSet<QString> wanted;
    QHash<QString, qint64> building;
    for (const auto &e : m_model->entities()) {
        for (const auto &[table, keys, words] : storeSearchTables(e.get())) {
            wanted.insert(table);
            QStringList columns;
            for (const QString &key : keys) {
                const auto *p = e->property(key);
                // Only String attributes can be indexed; any other key makes the whole model
                // incompatible.
                if (!p || !p->attribute || p->attribute->type != QVAttributeType::String) {
                    if (error)
                        *error = QVError(kErrorDomain, IncompatibleModel,
                                         QStringLiteral("%1 has no text attribute \"%2\"").arg(e->name(), key));
                    return false;
                }
                columns.append(QVPersistentStoreCoordinator::quoted(key));
            }
            // Last, the short grams of the table's texts (ShortGrams), which find a search of one or two characters.
            const QString grams = QVPersistentStoreCoordinator::quoted(QString::fromLatin1(ShortGrams::kColumn));
            // The table says which columns it was made with, and a long text's table that it holds the distinct
            // words (no use for the column sizes, which nothing reads); a changed list makes it again.
            const QString create =
                QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, %3, tokenize='trigram case_sensitive 1'%4)")
                    .arg(QVPersistentStoreCoordinator::quoted(table), columns.join(QStringLiteral(", ")), grams,
                         words ? QStringLiteral(", columnsize=0") : QString());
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
            // Same definition and same model version: the table stays, and an unfinished build
            // resumes from its stored mark.
            if (existing == create && !rebuild) {
                if (marks.contains(table))
                    building.insert(table, marks.value(table));
                continue;
            }
            // The old table is only renamed here: dropping an index of 100,000 texts takes seconds, which the build
            // spends later, off the opening thread.
            if (!existing.isEmpty() &&
                !exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2")
                          .arg(QVPersistentStoreCoordinator::quoted(table),
                               QVPersistentStoreCoordinator::quoted(
                                   kRetiredSearchPrefix + QUuid::createUuid().toString(QUuid::Id128).left(12))),
                      error))
                return false;
            if (!exec(create, error))
                return false;
            // The texts of the rows already stored are filled in by the build.
            bool rows = false;
            {
                // One row is enough to know whether the build has anything to fill.
                auto *stmt = statement(
                    QStringLiteral("SELECT 1 FROM %1 LIMIT 1")
                        .arg(QVPersistentStoreCoordinator::quoted(QVPersistentStoreCoordinator::tableName(e.get()))),
                    error);
                if (!stmt)
                    return false;
                StatementReset reset{stmt};
                rows = sqlite3_step(stmt) == SQLITE_ROW;
            }
            // Mark 0 starts filling from the lowest key. With no rows, any old mark is deleted, so
            // no build resumes over an empty table.
            if (!writeSearchMark(table, rows ? std::optional<qint64>(0) : std::nullopt, error))
                return false;
            if (rows)
                building.insert(table, 0);
        }
    }
    // Marks of tables the model no longer declares are deleted, so no build resumes for them.
    for (auto it = marks.constBegin(); it != marks.constEnd(); ++it)
        if (!wanted.contains(it.key()) && !writeSearchMark(it.key(), std::nullopt, error))
            return false;
    // Text indexes the model no longer declares, and those replaced above: dropped by the build.
    QStringList stale;
    {
        // Virtual tables with the Z_SEARCH_ prefix that are not wanted go on the build's drop
        // list. Matching on the CREATE VIRTUAL TABLE text keeps out fts5's shadow tables, which
        // share the prefix but are ordinary tables.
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
    // Both are replaced whole, and only after every step above has succeeded; a failed call leaves
    // the previous state in place.
    QMutexLocker state(&m_searchStateMutex);
    m_searchMarks = building;
    m_searchRetired = stale;
    return true;
}

// Opens a store to the model under m_mutex. It tells a fresh file from a store and from another
// database, and refuses schema objects or table definitions the model would not make. It then
// migrates, numbers new entities, and makes tables, indexes, text indexes and metadata in one
// IMMEDIATE transaction. After the commit it fills the entity maps and key sequences. With
// m_openWritesNothing set, any step that would change the file is refused and rolled back.
bool QVPersistentStoreCoordinatorPrivate::prepareSchema(QVError *error)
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
        // Any table at all marks the file as used; a database without tables is taken as a fresh
        // store.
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
    // Tables without Z_METADATA mean another program's database, refused before anything is
    // written.
    if (hasTables && !hasMetadata) {
        if (error)
            *error = QVError(kErrorDomain, NotAStore,
                             qv::localize(QStringLiteral("The file is a database of another kind (%1).")).arg(m_path));
        return false;
    }
    if (hasTables) {
        // Nothing the model does not make is run or read: such a store is refused, naming what it holds.
        QSet<QString> own{QStringLiteral("Z_METADATA"), QStringLiteral("Z_ENTITIES")};
        // Every name the model may make, whether or not this store has it yet, including side
        // tables and both sides' join-table name. foreignObject reports an object outside this
        // set.
        for (const auto &e : m_model->entities()) {
            own << QVPersistentStoreCoordinator::tableName(e.get())
                << QVPersistentStoreCoordinator::apartTableName(e.get());
            for (const auto &r : e->ownRelationships())
                if (const QString join = q->joinTable(e.get(), r); !join.isEmpty())
                    own << join;
        }
        if (const StoreUntrusted::Object foreign = StoreUntrusted::foreignObject(m_db, own); !foreign.type.isEmpty()) {
            if (error)
                *error = QVError(kErrorDomain, QVPersistentStoreCoordinator::ForeignSchemaObject,
                                 QVPersistentStoreCoordinator::foreignObjectText(foreign.type, foreign.name, m_path));
            return false;
        }
        // A table of the model's name made otherwise (a generated column, a check, a default, another collation or
        // key) would run the file's own definition at every read and write.
        if (const QString table = differingTable(); !table.isEmpty()) {
            if (error)
                *error = QVError(kErrorDomain, QVPersistentStoreCoordinator::ForeignSchemaObject,
                                 qv::localize(QStringLiteral("The database holds a table \"%1\" made otherwise than "
                                                             "this program makes it (%2)."))
                                     .arg(table, m_path));
            return false;
        }
    }
    // Every metadata row, search marks included; only uuid, versionHash and model are used here.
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
    // A fresh or differently versioned store would have to be written, so an open that writes
    // nothing stops here, before any transaction.
    if (m_openWritesNothing && (fresh || storedHash != m_model->versionHash())) {
        refuseOpenWrite(fresh ? QStringLiteral("make it") : QStringLiteral("migrate it from another model version"),
                        error);
        return false;
    }
    // IMMEDIATE takes the write lock at the start, so no other writer comes between the reads and
    // the writes below.
    if (!exec(QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    // Uses plain sqlite3_exec without error, so the error already set by the failed step is the
    // one the caller gets.
    auto rollback = [this] { sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); };
    // What this transaction changes shows in the schema's cookie (tables, columns, indexes) and the rows it wrote.
    auto schemaCookie = [this] {
        sqlite3_stmt *stmt = nullptr;
        qint64 cookie = -1;
        if (sqlite3_prepare_v2(m_db, "PRAGMA schema_version", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            cookie = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return cookie;
    };
    // Read only when the check before the commit needs it; the 0 is never compared.
    const qint64 cookieBefore = m_openWritesNothing ? schemaCookie() : 0;
    // sqlite3_total_changes64 counts the rows this connection has changed by INSERT, UPDATE and
    // DELETE. Its difference across the transaction shows whether any row was written.
    const qint64 rowsBefore = sqlite3_total_changes64(m_db);
    if (fresh) {
        // A new store's identity: an uppercase UUID without braces, written to the metadata below.
        m_uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        if (!exec(kMetadataTable, error) || !exec(kEntitiesTable, error)) {
            rollback();
            return false;
        }
    } else {
        m_uuid = metadata.value(QStringLiteral("uuid"));
        // Only a different version hash leads to migrate; an equal hash skips it.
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
        // Numbers already given are read back, so an entity keeps its number across model changes
        // and its keys stay valid.
        auto *stmt = statement(QStringLiteral("SELECT \"Z_ENT\", \"name\", \"Z_MAX\" FROM \"Z_ENTITIES\""), error);
        if (!stmt) {
            rollback();
            return false;
        }
        StatementReset reset{stmt};
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const qint64 number = sqlite3_column_int64(stmt, 0);
            // A number outside 1..kMaxEntityNumber, or a number or Z_MAX that is not an integer,
            // is taken as damage. The name and number in the message are cut to 80 and 40
            // characters, since they come from the file.
            if (sqlite3_column_type(stmt, 0) != SQLITE_INTEGER || number < 1 || number > kMaxEntityNumber ||
                sqlite3_column_type(stmt, 2) != SQLITE_INTEGER) {
                if (error)
                    *error = QVError(
                        kErrorDomain, StoreCorrupt,
                        qv::localize(QStringLiteral("The store's entity table is damaged (entity \"%1\" has the "
                                                    "number %2) in %3."))
                            .arg(columnValue(stmt, 1).toString().left(80), columnValue(stmt, 0).toString().left(40),
                                 m_path));
                rollback();
                return false;
            }
            const int id = int(number);
            ids.insert(columnValue(stmt, 1).toString(), id);
            maxima.insert(columnValue(stmt, 1).toString(), sqlite3_column_int64(stmt, 2));
            // New entities take numbers above this maximum, so no number still in Z_ENTITIES is
            // given twice.
            m_maxEntityId = std::max(m_maxEntityId, id);
        }
    }
    for (const auto &e : m_model->entities()) {
        if (!ids.contains(e->name())) {
            // No number is left: the new entity cannot be added, and the whole open fails.
            if (m_maxEntityId >= kMaxEntityNumber) {
                if (error)
                    *error =
                        QVError(kErrorDomain, StoreCorrupt,
                                qv::localize(QStringLiteral("The store has no entity number left for \"%1\" (%2)."))
                                    .arg(e->name(), m_path));
                rollback();
                return false;
            }
            // For example, with entities numbered 1 to 3, a new entity gets 4, and its row keeps
            // the default Z_MAX of 0.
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
        // Creates the entity's tables if missing; existing tables are left alone, since migrate
        // has already added any new columns.
        if (!createEntity(e.get(), error)) {
            rollback();
            return false;
        }
    }
    // Indexes and text indexes come once every entity table exists, since both are built on those
    // tables.
    if (!ensureIndexes(error) || !ensureSearchIndexes(error)) {
        rollback();
        return false;
    }
    // Metadata is written only for a new or migrated store, so an unchanged store's transaction
    // writes no row here.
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
    // The open that writes nothing has run every step inside the transaction. A changed schema
    // cookie (a created table or index) or any changed row shows it would have written, so it is
    // rolled back and refused.
    if (m_openWritesNothing && (schemaCookie() != cookieBefore || sqlite3_total_changes64(m_db) != rowsBefore)) {
        rollback();
        refuseOpenWrite(QStringLiteral("change its tables"), error);
        return false;
    }
    if (!exec(QStringLiteral("COMMIT"), error)) {
        rollback();
        return false;
    }
    // One atomic counter per entity number, with 0 included, so an entity's number indexes its
    // counter directly.
    m_sequences.reset(new std::atomic<qint64>[size_t(m_maxEntityId) + 1]);
    for (int i = 0; i <= m_maxEntityId; ++i)
        m_sequences[size_t(i)] = 0;
    for (const auto &e : m_model->entities()) {
        const int id = ids.value(e->name());
        m_entityById.insert(id, e.get());
        m_idByEntity.insert(e.get(), id);
        // The highest key actually stored. An empty table gives NULL, and then id << kPkShift
        // stands in, whose sequence part is 0.
        auto *stmt =
            statement(QStringLiteral("SELECT max(\"Z_PK\") FROM %1")
                          .arg(QVPersistentStoreCoordinator::quoted(QVPersistentStoreCoordinator::tableName(e.get()))),
                      error);
        if (!stmt)
            return false;
        StatementReset reset{stmt};
        const qint64 mark = maxima.value(e->name());
        // The key's high bits must give back this entity's number, and its low bits, like Z_MAX,
        // must stay within kSeqLimit. For example, entity 4 with no rows gives 4 << kPkShift:
        // entity part 4, sequence 0, so it passes.
        const qint64 row = sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) == SQLITE_INTEGER
                               ? qint64(sqlite3_column_int64(stmt, 0))
                               : (qint64(id) << kPkShift);
        // A key's sequence that reaches the entity bits would hand out another entity's keys: such a mark or row
        // was never written by us (no library holds 2^39 objects of one entity).
        if (mark < 0 || mark > kSeqLimit || (row >> kPkShift) != id || (row & kSeqMask) > kSeqLimit) {
            if (error)
                *error = QVError(
                    kErrorDomain, StoreCorrupt,
                    qv::localize(QStringLiteral("The store's key sequence of \"%1\" is damaged (%2, %3) in %4."))
                        .arg(e->name())
                        .arg(mark)
                        .arg(row)
                        .arg(m_path));
            return false;
        }
        // The sequence resumes from the larger of the saved Z_MAX and the highest stored key's
        // sequence, so it starts past both.
        m_sequences[size_t(id)] = std::max(mark, row & kSeqMask);
    }
    return true;
}

// Reads the journal mode without setting it and accepts only "wal", in any case. Anything else,
// including a failed read, is refused as an open that would have to change the journal mode.
bool QVPersistentStoreCoordinatorPrivate::isInWalMode(QVError *error)
{
    sqlite3_stmt *stmt = nullptr;
    QString mode;
    if (sqlite3_prepare_v2(m_db, "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        mode = columnValue(stmt, 0).toString();
    sqlite3_finalize(stmt);
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
        return true;
    refuseOpenWrite(QStringLiteral("change its journal mode"), error);
    return false;
}

// Sets the StoreOpenWouldWrite error that every refusal of a no-write open uses. what completes
// the sentence: "make it" gives "Opening the store would make it; it was left as it was (path)."
void QVPersistentStoreCoordinatorPrivate::refuseOpenWrite(const QString &what, QVError *error) const
{
    if (error)
        *error = QVError(kErrorDomain, StoreOpenWouldWrite,
                         QStringLiteral("Opening the store would %1; it was left as it was (%2).").arg(what, m_path));
}

QSet<QString> QVPersistentStoreCoordinatorPrivate::columnNames(const QString &table)
{
    QSet<QString> names;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql = "SELECT name FROM pragma_table_info(?)";
    if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
        return names;
    const QByteArray name = table.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text, since name is a local array.
    sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        names.insert(columnValue(stmt, 0).toString());
    sqlite3_finalize(stmt);
    return names;
}

// Migration from the stored model JSON. It first checks every property of each entity the store
// already knows, refusing a change of kind, type, apart storage, to-many, destination, inverse or
// order, and collects the new ones. Only then does it add columns and side tables for them. New
// entities and join tables are left to the later steps of prepareSchema, and nothing is dropped.
bool QVPersistentStoreCoordinatorPrivate::migrate(const QJsonObject &stored, QVError *error)
{
    const QJsonObject storedEntities = stored.value(QStringLiteral("entities")).toObject();
    auto refuse = [&](const QString &why) {
        if (error)
            *error = QVError(
                kErrorDomain, IncompatibleModel,
                qv::localize(QStringLiteral("The store was written by another model version and cannot be migrated: "
                                            "%1 (%2)."))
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
                // The stored text is the type name, plus " apart" for an attribute stored apart,
                // so moving an attribute into or out of the side table also counts as a change of
                // type.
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
    // Only new properties of entities that already existed; an entity new to the model gets its
    // tables whole from createEntity in prepareSchema.
    for (const auto &[entity, property] : std::as_const(additions)) {
        if (property->kind == PropertyRef::ToMany)
            continue; // join tables are made by ensureIndexes
        const bool apart = property->attribute && property->attribute->storedApart;
        // An entity's first long attribute makes its side table, which then already holds the column.
        if (apart && !createEntity(entity, error))
            return false;
        const QString table = apart ? QVPersistentStoreCoordinator::apartTableName(entity)
                                    : QVPersistentStoreCoordinator::tableName(entity);
        // The column may already exist, for instance when createEntity has just made the side
        // table with every apart column; ADD COLUMN would fail on a duplicate.
        if (columnNames(table).contains(property->name()))
            continue;
        // A new to-one becomes an INTEGER key column, as in entityTableStatements; existing rows
        // get NULL in it.
        const QString type = property->attribute ? columnType(property->attribute->type) : QStringLiteral("INTEGER");
        if (!exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                      .arg(QVPersistentStoreCoordinator::quoted(table),
                           QVPersistentStoreCoordinator::quoted(property->name()), type),
                  error))
            return false;
    }
    QVLogInfo(QStringLiteral("Store migrated to model %1 (%2)").arg(m_model->versionHash().left(12), m_path));
    return true;
}

// Reads every Z_METADATA row whose key starts with kSearchMarkPrefix into marks, keyed by the text
// after the prefix. For example, a row of that prefix plus "T" with value 1200 gives marks["T"] =
// 1200. The prefix's length goes into the SQL, and the prefix itself is bound.
bool QVPersistentStoreCoordinatorPrivate::readSearchMarks(QHash<QString, qint64> *marks, QVError *error)
{
    auto *stmt =
        statement(QStringLiteral("SELECT \"key\", \"value\" FROM \"Z_METADATA\" WHERE substr(\"key\", 1, %1) = ?")
                      .arg(kSearchMarkPrefix.size()),
                  error);
    if (!stmt)
        return false;
    StatementReset reset{stmt};
    if (!bindAll(stmt, {kSearchMarkPrefix}))
        return false;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        marks->insert(columnValue(stmt, 0).toString().mid(kSearchMarkPrefix.size()), columnValue(stmt, 1).toLongLong());
    return true;
}

// Stores a table's build progress as text under kSearchMarkPrefix plus the table name, replacing
// any earlier value. No mark deletes the row instead, for a table with nothing to build or one the
// model dropped.
bool QVPersistentStoreCoordinatorPrivate::writeSearchMark(const QString &table, std::optional<qint64> mark,
                                                          QVError *error)
{
    auto *stmt =
        statement(mark ? QStringLiteral("INSERT OR REPLACE INTO \"Z_METADATA\" (\"key\", \"value\") VALUES (?, ?)")
                       : QStringLiteral("DELETE FROM \"Z_METADATA\" WHERE \"key\" = ?"),
                  error);
    if (!stmt)
        return false;
    StatementReset reset{stmt};
    // The value is written as text, which readSearchMarks turns back into a number.
    const QVariantList values = mark ? QVariantList{kSearchMarkPrefix + table, QString::number(*mark)}
                                     : QVariantList{kSearchMarkPrefix + table};
    if (!bindAll(stmt, values) || sqlite3_step(stmt) != SQLITE_DONE) {
        if (error)
            *error = sqliteError(QStringLiteral("Cannot write metadata"));
        return false;
    }
    return true;
}
