#include "platform/store/StoreUntrusted_p.h"

#include "platform/store/StoreSql.h"
#include "platform/store/StoreVfs_p.h"

#include <sqlite3.h>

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
