#pragma once
// The ICU number and date formatters of the value transformers, in the user's current locale (QLocale()).
// ICU formatters are not safe for concurrent use, so each is made once per pattern and locale and used under
// one lock.

#include "kit/DecimalSum.h"
#include "kit/QVDecimal.h"

#include <QDateTime>
#include <QString>

class ICUFormat {
public:
    enum class Style { None, Short, Medium, Long, Full, MediumRelative };

    // The decimal through a pattern such as "#,##0.00", exactly (no binary floating point on the way), rounded
    // half away from zero (half up, as money is booked). Empty for not-a-number or a pattern ICU refuses.
    static QString formatDecimal(const QString &pattern, const QVDecimal &value);
    // A sum the same way, all its digits (a sum may have more than a decimal keeps).
    static QString formatDecimal(const QString &pattern, const DecimalSum &value);
    // A number inside a text, as the user's locale writes it: the locale's decimal separator and digits, the
    // digits it has after the point and none when it is whole ("7,5" in German, "7.5" in English). Not grouped,
    // so that a text the user edits (the library's rates) reads back as the same number.
    static QString formatNumber(const QVDecimal &value);
    // The date in the given date and time styles, in the zone Qt calls local; empty for an invalid date.
    static QString formatDate(const QDateTime &date, Style dateStyle, Style timeStyle);
    // The date of a text written exactly as formatDate writes it in these styles (blanks around it aside);
    // invalid for anything else, so a field's own text reads back as the date it shows in every locale.
    static QDateTime parseDate(const QString &text, Style dateStyle, Style timeStyle);
};
