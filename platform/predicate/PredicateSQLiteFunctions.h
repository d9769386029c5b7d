#pragma once
// The sqlite3 side of compiled predicates (library ordalo_platform_predicate_sqlite): registers the query-time
// SQL functions they call (PredicateSQL::kFoldFunction, kDecimalCompareFunction, kInRowsFunction) on a connection, and
// binds their values to a statement. The functions are for queries only: no schema object may use them, so the sqlite3
// shell can still read, repair and recover a store.

#include <QVariantList>

struct sqlite3;
struct sqlite3_stmt;

class PredicateSQLiteFunctions {
public:
    // True when every function was registered; they are safe on any thread.
    static bool registerFunctions(sqlite3 *db);
    // Forgets the rows kInRowsFunction keeps on `db` between statements (the rows of a search's words, kept while
    // the data is unchanged), so that the next statement asks them again. Not while `db` runs a statement.
    static bool forgetKeptRows(sqlite3 *db);
    // Binds PredicateSQL::bindings (nil, qlonglong, double, QString) to parameters firstIndex, firstIndex + 1...
    // False when a value has another type or sqlite3 refuses it.
    static bool bindValues(sqlite3_stmt *statement, const QVariantList &bindings, int firstIndex = 1);
};
