/*
 * Holds one ICU collator shared by sqlite's ORDER BY and by sorting in memory. It is built on
 * first use from the default locale, falling back to the root locale. Both comparisons reduce its
 * result to -1, 0 or 1.
 */
#include "platform/store/StoreCollation_p.h"

#include <QLocale>

#include <sqlite3.h>
#include <unicode/ucol.h>

namespace {
UCollator *collator()
{
    // ICU collators may be shared between threads for comparing.
    static UCollator *s_collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator *c = ucol_open(QLocale().name().toUtf8().constData(), &status);
        if (U_FAILURE(status)) {
            status = U_ZERO_ERROR;
            c = ucol_open("", &status);
        }
        // Secondary strength: "Apple" and "apple" compare equal, "e" and "é" do not.
        ucol_setStrength(c, UCOL_SECONDARY);
        return c;
    }();
    return s_collator;
}

int compareUtf16(void *, int lengthA, const void *a, int lengthB, const void *b)
{
    // sqlite passes lengths in bytes: 10 bytes of UTF-16 are 5 units.
    const UCollationResult r = ucol_strcoll(collator(), static_cast<const UChar *>(a), lengthA / 2,
                                            static_cast<const UChar *>(b), lengthB / 2);
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}
} // namespace

namespace qv::store {
int localizedCompare(const QString &a, const QString &b)
{
    const UCollationResult r = ucol_strcoll(collator(), reinterpret_cast<const UChar *>(a.utf16()), int(a.size()),
                                            reinterpret_cast<const UChar *>(b.utf16()), int(b.size()));
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

void registerLocalizedCollation(sqlite3 *db, const QString &name)
{
    // The collation holds no context or destructor; the collator lives for the whole process.
    sqlite3_create_collation_v2(db, name.toUtf8().constData(), SQLITE_UTF16_ALIGNED, nullptr, compareUtf16, nullptr);
}
} // namespace qv::store
