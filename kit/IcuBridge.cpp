/*
 * Converts text, locale names and zones between Qt and ICU, and asks ICU for locale facts: month
 * and quarter names, currency names, fraction digits and codes. Locale-dependent calls all start
 * from currentIcuLocale(). The local zone id is cached per thread and refreshed when TZ changes or
 * the cache is over a second old. ICU failures give empty results or the caller's fallback.
 */
#include "kit/IcuBridge.h"

#include "kit/IcuTypes.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <unicode/dtfmtsym.h>
#include <unicode/ucurr.h>
#include <unicode/uenum.h>

namespace qv {

icu::UnicodeString toIcu(QStringView text)
{
    return icu::UnicodeString(text.utf16(), int32_t(text.size()));
}

icu::UnicodeString icuView(const QString &text)
{
    // The aliasing constructor with false (not NUL-terminated) points at the QString's UTF-16
    // buffer, read-only, without copying it.
    return icu::UnicodeString(false, text.utf16(), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return fromIcu(text.getBuffer(), text.length());
}

QString fromIcu(const char16_t *text, qsizetype length)
{
    // A missing buffer or no length gives a null QString.
    if (!text || length <= 0)
        return QString();
    return QString(reinterpret_cast<const QChar *>(text), length);
}

icu::Locale icuLocale(const QString &qtName)
{
    if (qtName.isEmpty() || qtName == QLatin1String("C") || qtName == QLatin1String("POSIX"))
        return icu::Locale("en_US_POSIX");
    return icu::Locale(qtName.toLatin1().constData());
}

icu::Locale currentIcuLocale()
{
    const QLocale locale;
    // Qt names its C locale "C", which icuLocale maps to en_US_POSIX.
    return icuLocale(locale.language() == QLocale::C ? QStringLiteral("C") : locale.name());
}

QString currentIcuLocaleName()
{
    return QString::fromLatin1(currentIcuLocale().getName());
}

QByteArray localZoneId()
{
    struct Cached {
        bool valid = false;
        bool hadTz = false;
        QByteArray tz;
        QByteArray id;
        std::chrono::steady_clock::time_point readAt;
    };
    // The cache is per thread, so no lock is needed. It is refreshed when TZ appears, disappears
    // or changes its text, or when the last read is over a second old.
    thread_local Cached t_cached;
    const char *tz = std::getenv("TZ");
    const auto now = std::chrono::steady_clock::now();
    if (!t_cached.valid || t_cached.hadTz != (tz != nullptr) || (tz && t_cached.tz != tz) ||
        now - t_cached.readAt > std::chrono::seconds(1)) {
        t_cached.valid = true;
        t_cached.hadTz = tz != nullptr;
        t_cached.tz = tz ? QByteArray(tz) : QByteArray();
        t_cached.id = QTimeZone::systemTimeZoneId();
        t_cached.readAt = now;
    }
    return t_cached.id;
}

std::unique_ptr<icu::TimeZone> localIcuZone()
{
    const QByteArray id = localZoneId();
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData())));
    // ICU answers an unknown id with its unknown zone instead of failing, so a match with it falls
    // back to the host's detected zone.
    if (*zone == icu::TimeZone::getUnknown())
        zone.reset(icu::TimeZone::detectHostTimeZone());
    return zone;
}

namespace {

enum class Period { Month, Quarter };

QStringList periodNames(Period period)
{
    QStringList list;
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(currentIcuLocale(), status);
    if (U_FAILURE(status))
        return list;
    int32_t count = 0;
    const icu::UnicodeString *names =
        period == Period::Month
            ? symbols.getMonths(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE)
            : symbols.getQuarters(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
    const int32_t wanted = period == Period::Month ? 12 : 4;
    // Takes at most 12 months or 4 quarters, even when ICU returns more names.
    for (int32_t i = 0; i < std::min(count, wanted); ++i)
        list.append(fromIcu(names[i]));
    return list;
}

} // namespace

QStringList monthNames()
{
    return periodNames(Period::Month);
}

QStringList quarterNames()
{
    return periodNames(Period::Quarter);
}

QString currencyName(const QString &code, CurrencyNameStyle style)
{
    if (code.size() != 3)
        return QString();
    // ICU takes upper-case UTF-16 codes, so "eur" and "EUR" give the same answer.
    const std::u16string isoCode = code.toUpper().toStdU16String();
    const icu::Locale locale = currentIcuLocale();
    UErrorCode status = U_ZERO_ERROR;
    UBool isChoiceFormat = false;
    int32_t length = 0;
    const UChar *name = ucurr_getName(isoCode.c_str(), locale.getName(),
                                      style == CurrencyNameStyle::Symbol ? UCURR_SYMBOL_NAME : UCURR_LONG_NAME,
                                      &isChoiceFormat, &length, &status);
    if (U_FAILURE(status) || !name)
        return QString();
    return fromIcu(name, length);
}

int currencyFractionDigits(const QString &code, int fallback)
{
    if (code.size() != 3)
        return fallback;
    const std::u16string isoCode = code.toUpper().toStdU16String();
    UErrorCode status = U_ZERO_ERROR;
    const int32_t digits = ucurr_getDefaultFractionDigits(isoCode.c_str(), &status);
    return U_FAILURE(status) || digits < 0 ? fallback : digits;
}

QStringList isoCurrencyCodes()
{
    QStringList codes;
    UErrorCode status = U_ZERO_ERROR;
    UEnumeration *all = ucurr_openISOCurrencies(UCURR_ALL, &status);
    if (U_FAILURE(status))
        return codes;
    int32_t length = 0;
    // A null code ends the list; the enumeration is closed on both the normal and the error path.
    while (const char *code = uenum_next(all, &length, &status)) {
        if (U_FAILURE(status))
            break;
        codes.append(QString::fromLatin1(code, length));
    }
    uenum_close(all);
    return codes;
}

} // namespace qv
