#pragma once
// The one bridge between Qt's strings, locales and zones and ICU's. This header holds what callers without ICU
// of their own may ask (locale names, month and quarter names, currency facts), in Qt's types only;
// kit/IcuTypes.h adds the conversions to and from ICU's types for code that links ICU itself. Every other
// piece of code that hands Qt values to ICU goes through the two. All functions are safe on any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qv {

// The ICU name of the user's current locale ("de_CH"; "en_US_POSIX" for Qt's "C").
QString currentIcuLocaleName();

// QTimeZone::systemTimeZoneId(), read again when TZ changes and otherwise at most once a second: Qt looks at the
// zone's files each time it is asked, which a formatter keyed by the zone would pay for every value it formats.
QByteArray localZoneId();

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
