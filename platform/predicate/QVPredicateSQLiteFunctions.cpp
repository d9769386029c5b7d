/*
 * registerFunctions registers nothing and returns false without touching the connection.
 */
#include "platform/predicate/QVPredicateSQLiteFunctions.h"

#include <sqlite3.h>

bool QVPredicateSQLiteFunctions::registerFunctions(sqlite3 *db)
{
    (void)db;
    return false;
}
