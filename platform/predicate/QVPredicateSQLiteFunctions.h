#pragma once
// Registers the query-time SQL functions compiled predicates call (QVPredicateSQL::kFoldFunction and
// kDecimalCompareFunction) on one sqlite3 connection. Only for queries: no schema object may use them, so the
// sqlite3 shell can still read, repair and recover a store. Library ordalo_platform_predicate_sqlite.

struct sqlite3;

class QVPredicateSQLiteFunctions {
public:
    // True when both functions were registered; they are deterministic and safe on any thread.
    static bool registerFunctions(sqlite3 *db);
};
