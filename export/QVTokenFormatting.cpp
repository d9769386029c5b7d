/*
 * Formats amounts, dates and currency names for tokens through ICU, in the ICU locale named after
 * Qt's current default locale. Amount formatters are cached per thread and per locale name. Date
 * formatters are created on each call and freed when it returns. Results come back as QStrings
 * copied from ICU's UTF-16 text. Any failure gives an empty string, or the unchanged code for
 * currencies.
 */
#include "export/QVTokenFormatting.h"

#include "kit/QVAssert.h"
#include "kit/QVCoercion.h"
#include "kit/QVDate.h"
#include "kit/QVDecimal.h"

#include <QLocale>
#include <QTimeZone>

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/ucurr.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <string>

namespace {

QString fromIcu(const icu::UnicodeString &text)
{
    // ICU's UChar and QChar are both 16-bit units, so the buffer and its length carry over
    // unchanged.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// Qt's "C" locale has no ICU twin; en_US_POSIX is the closest.
std::string currentLocaleName()
{
    const QString name = QLocale().name();
    // An empty locale name is mapped to en_US_POSIX, the same as "C" and "POSIX".
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX"))
        return "en_US_POSIX";
    return name.toStdString();
}

// ICU formatters are not safe for concurrent use: each thread keeps its own per locale.
icu::DecimalFormat *amountFormatter()
{
    thread_local std::map<std::string, std::unique_ptr<icu::DecimalFormat>> t_formatters;
    const std::string locale = currentLocaleName();
    // A failed creation is stored as a null pointer, so later calls for that locale on this thread
    // get null without retrying.
    if (auto found = t_formatters.find(locale); found != t_formatters.end())
        return found->second.get();
    UErrorCode status = U_ZERO_ERROR;
    auto symbols = new icu::DecimalFormatSymbols(icu::Locale(locale.c_str()), status);
    // This DecimalFormat constructor adopts the symbols object passed to it.
    auto formatter = std::make_unique<icu::DecimalFormat>(icu::UnicodeString(u"#,##0.00"), symbols, status);
    if (U_FAILURE(status))
        formatter.reset();
    icu::DecimalFormat *raw = formatter.get();
    t_formatters.emplace(locale, std::move(formatter));
    return raw;
}

std::unique_ptr<icu::DateFormat> dateStyleFormatter(int style)
{
    return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateInstance(
        static_cast<icu::DateFormat::EStyle>(style), icu::Locale(currentLocaleName().c_str())));
}

} // namespace

namespace qv {

QString tokenAmountText(const QVariant &value)
{
    if (isNil(value) || isNullObject(value))
        return QStringLiteral("");
    const bool isDecimal = value.metaType() == QMetaType::fromType<QVDecimal>();
    QVAssertMsg(isDecimal, QStringLiteral("Only decimals supported"));
    const QVDecimal decimal = isDecimal ? value.value<QVDecimal>() : toDecimalNumber(value);
    icu::DecimalFormat *formatter = amountFormatter();
    // A not-a-number decimal or a missing formatter gives an empty string, and so does a
    // formatting error below.
    if (decimal.isNaN() || !formatter)
        return QStringLiteral("");
    // Formatting the decimal's text keeps all its digits; a double would round 0.125 the wrong way.
    const std::string digits = decimal.toString().toStdString();
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    // The StringPiece overload parses the decimal text. For example, "1234.5" becomes "1,234.50"
    // in en_US.
    formatter->format(icu::StringPiece(digits), text, nullptr, status);
    return U_FAILURE(status) ? QStringLiteral("") : fromIcu(text);
}

QString tokenShortDateText(const QDateTime &date)
{
    // The style's pattern, run by the kit, which knows the local zone as Qt does.
    const std::unique_ptr<icu::DateFormat> formatter = dateStyleFormatter(icu::DateFormat::kShort);
    // Only a SimpleDateFormat exposes its pattern; any other kind of formatter gives an empty
    // string.
    auto *simple = dynamic_cast<icu::SimpleDateFormat *>(formatter.get());
    if (!date.isValid() || !simple)
        return QStringLiteral("");
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    // ICU supplies only the short-style pattern; formatDate renders it with the same locale name.
    return formatDate(date, fromIcu(pattern), QString::fromStdString(currentLocaleName()));
}

QString tokenRelativeDateText(const QDateTime &date)
{
    const std::unique_ptr<icu::DateFormat> formatter = dateStyleFormatter(icu::DateFormat::kMediumRelative);
    if (!date.isValid() || !formatter)
        return QStringLiteral("");
    // The formatter is given the zone Qt reports as the system zone, so relative day names are
    // judged in local time.
    formatter->adoptTimeZone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(QTimeZone::systemTimeZoneId().constData())));
    icu::UnicodeString text;
    // UDate counts milliseconds since the epoch, the same unit as toMSecsSinceEpoch.
    formatter->format(static_cast<UDate>(date.toMSecsSinceEpoch()), text);
    return fromIcu(text);
}

QString tokenCurrencyName(const QString &code, bool symbol)
{
    // Codes that are not exactly three characters are returned as they are. Shorter or longer
    // codes skip the lookup, while "eur" is looked up as "EUR".
    if (code.size() != 3)
        return code;
    const std::u16string isoCode = code.toUpper().toStdU16String();
    UErrorCode status = U_ZERO_ERROR;
    UBool isChoiceFormat = false;
    int32_t length = 0;
    const UChar *name = ucurr_getName(isoCode.c_str(), currentLocaleName().c_str(),
                                      symbol ? UCURR_SYMBOL_NAME : UCURR_LONG_NAME, &isChoiceFormat, &length, &status);
    // On failure the original code is returned, not the upper-cased one.
    if (U_FAILURE(status) || !name)
        return code;
    return QString(reinterpret_cast<const QChar *>(name), length);
}

} // namespace qv
