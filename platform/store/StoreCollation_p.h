#pragma once
// The localised, case-insensitive comparison of the store: one ICU collator of the default locale
// (secondary strength: case ignored, accents kept), registered on store connections for ORDER BY and
// used for sorting in memory, so both orders agree.

#include <QString>

struct sqlite3;

namespace qv::store {
int localizedCompare(const QString &a, const QString &b);
void registerLocalizedCollation(sqlite3 *db, const QString &name);
} // namespace qv::store
