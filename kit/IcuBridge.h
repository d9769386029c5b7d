#pragma once
// The one bridge between Qt's strings, locales and zones and ICU's: text both ways, the ICU locale of the user's
// current QLocale, the zone Qt calls local, and the currency facts ICU keeps (names, minor-unit digits, the ISO
// codes). Every other piece of code that hands Qt values to ICU goes through here. All functions are safe on any
// thread.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace qv {

// A copy of the text as ICU's string.
icu::UnicodeString toIcu(QStringView text);
// A read-only ICU string over the text's own buffer: no copy; `text` must outlive the answer.
icu::UnicodeString icuView(const QString &text);
QString fromIcu(const icu::UnicodeString &text);
QString fromIcu(const char16_t *text, qsizetype length);

// The ICU locale of a Qt locale name ("de_CH"); Qt's "C" and "POSIX" (and no name) have no ICU twin and give
// en_US_POSIX, the closest.
icu::Locale icuLocale(const QString &qtName);
// The ICU locale of QLocale(), the user's current locale.
icu::Locale currentIcuLocale();
// Its ICU name ("de_CH", "en_US_POSIX").
QString currentIcuLocaleName();

// The zone Qt calls local (QTimeZone::systemTimeZoneId()), so ICU and Qt agree even when TZ changed after ICU
// first looked or holds a name ICU cannot read (then the host's zone).
std::unique_ptr<icu::TimeZone> localIcuZone();

// The current locale's wide month names (12, January first) and quarter names (4), in the form used inside a
// date; empty when ICU has no symbols for the locale.
QStringList monthNames();
QStringList quarterNames();

enum class CurrencyNameStyle { Symbol, Long };
// The current locale's symbol ("€") or long name ("Euro") of an ISO currency code, in any letter case; empty for
// a code that is not three letters or that ICU cannot name.
QString currencyName(const QString &code, CurrencyNameStyle style);
// The currency's usual digits after the decimal point (JPY 0, EUR 2, KWD 3); `fallback` for a code ICU does
// not know.
int currencyFractionDigits(const QString &code, int fallback);
// Every ISO 4217 code ICU knows, current and historic, in ICU's order.
QStringList isoCurrencyCodes();

} // namespace qv
