#include "platform/store/StoreUntrusted_p.h"

#include "platform/store/StoreSql.h"
#include "platform/store/StoreVfs_p.h"

#include <QHash>
#include <QStringList>

#include <QList>
#include <algorithm>

#include <sqlite3.h>

namespace {

struct Column {
    QString name;
    QString type;
    int hidden = 0;
};

struct Table {
    QString sql;
    QList<Column> columns;
};

QString quotedName(const QString &name)
{
    QString text = name;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The tables of the file but sqlite's own, by name; a virtual table (a text index) with its statement only.
QHash<QString, Table> tablesOf(sqlite3 *db)
{
    QHash<QString, Table> tables;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT name, sql FROM sqlite_schema WHERE type = 'table' AND substr(name, 1, 7) <> "
                           "'sqlite_'",
                           -1, &stmt, nullptr) != SQLITE_OK)
        return tables;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        tables.insert(storesql::columnValue(stmt, 0).toString(), {storesql::columnValue(stmt, 1).toString(), {}});
    sqlite3_finalize(stmt);
    if (sqlite3_prepare_v2(db, "SELECT name, type, hidden FROM pragma_table_xinfo(?) ORDER BY cid", -1, &stmt,
                           nullptr) != SQLITE_OK)
        return tables;
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        if (it->sql.startsWith(QLatin1String("CREATE VIRTUAL TABLE")))
            continue;
        const QByteArray name = it.key().toUtf8();
        sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            it->columns.append({storesql::columnValue(stmt, 0).toString(), storesql::columnValue(stmt, 1).toString(),
                                sqlite3_column_int(stmt, 2)});
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    return tables;
}

// The statement of an entity's table as the program makes it and a migration widens it: the key first, then each
// column a name and a type.
QString plainStatement(const QString &name, const QList<Column> &columns)
{
    QStringList parts;
    for (const Column &column : columns)
        parts.append(quotedName(column.name) + QLatin1Char(' ') + column.type +
                     (parts.isEmpty() ? QStringLiteral(" PRIMARY KEY") : QString()));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quotedName(name), parts.join(QStringLiteral(", ")));
}

bool isPlain(const QString &name, const Table &table)
{
    return !table.columns.isEmpty() && table.columns.first().name == QLatin1String("Z_PK") &&
           table.columns.first().type == QLatin1String("INTEGER") && table.sql == plainStatement(name, table.columns);
}

bool definedAlike(const QString &name, const Table &found, const Table &own)
{
    if (found.sql == own.sql)
        return true;
    if (!isPlain(name, own) || !isPlain(name, found))
        return false;
    // Each column of one of the types the program gives (a model version's change of a column's type is the
    // migration's to refuse); columns of an older model stay in the table, never read.
    static const QSet<QString> types{QStringLiteral("INTEGER"), QStringLiteral("TEXT"), QStringLiteral("REAL"),
                                     QStringLiteral("BLOB")};
    return std::all_of(found.columns.cbegin(), found.columns.cend(),
                       [](const Column &column) { return types.contains(column.type); });
}

} // namespace

int StoreUntrusted::open(const QByteArray &file, sqlite3 **db, int flags)
{
    const int rc = sqlite3_open_v2(file.constData(), db, flags, StoreVfs::name());
    if (rc == SQLITE_OK)
        harden(*db);
    return rc;
}

void StoreUntrusted::harden(sqlite3 *db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // The program makes neither: one in a file from elsewhere would run with every read or write.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxLength);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, kMaxSqlLength);
    // VACUUM INTO attaches its target: one and no more.
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 1);
    sqlite3_limit(db, SQLITE_LIMIT_TRIGGER_DEPTH, 1);
    sqlite3_exec(db, "PRAGMA cell_size_check=ON; PRAGMA mmap_size=0", nullptr, nullptr, nullptr);
}

StoreUntrusted::Object StoreUntrusted::foreignObject(sqlite3 *db, const QSet<QString> &tables)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type, name FROM sqlite_schema WHERE type IN ('table', 'view', 'trigger')", -1,
                           &stmt, nullptr) != SQLITE_OK)
        return {};
    Object found;
    while (found.type.isEmpty() && sqlite3_step(stmt) == SQLITE_ROW) {
        const QString type = storesql::columnValue(stmt, 0).toString();
        const QString name = storesql::columnValue(stmt, 1).toString();
        // A text index keeps its rows in tables of its own name; sqlite keeps its statistics and sequences.
        if (type == QLatin1String("table") && (tables.contains(name) || name.startsWith(QLatin1String("sqlite_")) ||
                                               name.startsWith(QLatin1String("Z_SEARCH_"))))
            continue;
        found = {type, name.left(200)};
    }
    sqlite3_finalize(stmt);
    return found;
}

QString StoreUntrusted::differingTable(sqlite3 *db, sqlite3 *reference)
{
    const QHash<QString, Table> own = tablesOf(reference);
    const QHash<QString, Table> found = tablesOf(db);
    QStringList names = found.keys();
    names.sort();
    for (const QString &name : std::as_const(names)) {
        const Table table = found.value(name);
        const bool generated = std::any_of(table.columns.cbegin(), table.columns.cend(),
                                           [](const Column &column) { return column.hidden != 0; });
        if (generated || (own.contains(name) && !definedAlike(name, table, own.value(name))))
            return name.left(200);
    }
    return {};
}
