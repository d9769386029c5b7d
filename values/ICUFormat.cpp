#include "values/ICUFormat.h"

#include "kit/IcuBridge.h"
#include "kit/IcuTypes.h"
#include "kit/Log.h"

#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QTimeZone>

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>

namespace {

QMutex &formatLock()
{
    static QMutex s_lock;
    return s_lock;
}

icu::DateFormat::EStyle icuStyle(ICUFormat::Style style)
{
    switch (style) {
    case ICUFormat::Style::None:
        return icu::DateFormat::kNone;
    case ICUFormat::Style::Short:
        return icu::DateFormat::kShort;
    case ICUFormat::Style::Medium:
        return icu::DateFormat::kMedium;
    case ICUFormat::Style::Long:
        return icu::DateFormat::kLong;
    case ICUFormat::Style::Full:
        return icu::DateFormat::kFull;
    case ICUFormat::Style::MediumRelative:
        return icu::DateFormat::kMediumRelative;
    }
    return icu::DateFormat::kNone;
}

// Must be called with the lock held.
icu::DecimalFormat *decimalFormat(const QString &pattern)
{
    static std::map<QString, std::unique_ptr<icu::DecimalFormat>> s_formats;
    // A list formats many values in a row with one pattern: while the pattern and the locale stay, the last format
    // answers without its key being made.
    static struct {
        QString pattern;
        QLocale locale;
        icu::DecimalFormat *format = nullptr;
    } s_last;
    const QLocale locale;
    if (s_last.format && s_last.locale == locale && s_last.pattern == pattern)
        return s_last.format;
    const QString key = pattern + QLatin1Char('\n') + locale.name();
    auto found = s_formats.find(key);
    if (found != s_formats.end()) {
        s_last = {pattern, locale, found->second.get()};
        return found->second.get();
    }
    UErrorCode status = U_ZERO_ERROR;
    auto symbols = std::make_unique<icu::DecimalFormatSymbols>(qv::currentIcuLocale(), status);
    std::unique_ptr<icu::DecimalFormat> format;
    if (U_SUCCESS(status))
        format = std::make_unique<icu::DecimalFormat>(qv::toIcu(pattern), symbols.release(), status);
    // Half away from zero, as money is booked and as the decimal converts: ICU's own half to even showed 10.125 as
    // 10.12 beside conversions that round it to 10.13.
    if (U_SUCCESS(status))
        format->setRoundingMode(icu::DecimalFormat::kRoundHalfUp);
    if (U_FAILURE(status)) {
        QVLogError(
            QStringLiteral("Number pattern not usable: %1 (%2)").arg(pattern, QString::fromUtf8(u_errorName(status))));
        format.reset();
    }
    return s_formats.emplace(key, std::move(format)).first->second.get();
}

icu::DateFormat *dateFormat(ICUFormat::Style dateStyle, ICUFormat::Style timeStyle)
{
    static std::map<QString, std::unique_ptr<icu::DateFormat>> s_formats;
    // As for numbers: the last format answers while its styles, the locale and the local zone stay.
    static struct {
        ICUFormat::Style dateStyle = ICUFormat::Style::None;
        ICUFormat::Style timeStyle = ICUFormat::Style::None;
        QLocale locale;
        QByteArray zone;
        icu::DateFormat *format = nullptr;
    } s_last;
    const QLocale locale;
    const QByteArray zone = qv::localZoneId();
    if (s_last.format && s_last.dateStyle == dateStyle && s_last.timeStyle == timeStyle && s_last.locale == locale &&
        s_last.zone == zone)
        return s_last.format;
    const QString key = QStringLiteral("%1/%2/%3/%4")
                            .arg(int(dateStyle))
                            .arg(int(timeStyle))
                            .arg(locale.name(), QString::fromLatin1(zone));
    auto found = s_formats.find(key);
    if (found != s_formats.end()) {
        s_last = {dateStyle, timeStyle, locale, zone, found->second.get()};
        return found->second.get();
    }
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), qv::currentIcuLocale()));
    // The zone Qt calls local, as the kit's dates use, not ICU's own idea of it. Reading back takes the text
    // only as written (no rolling over of a day that does not exist).
    if (format) {
        format->adoptTimeZone(qv::localIcuZone().release());
        format->setLenient(false);
    }
    return s_formats.emplace(key, std::move(format)).first->second.get();
}

} // namespace

namespace {
// The plain text of a number through the pattern, every digit of it.
QString formatDigitText(const QString &pattern, const QByteArray &digits)
{
    QMutexLocker locker(&formatLock());
    icu::DecimalFormat *format = decimalFormat(pattern);
    if (!format)
        return {};
    icu::UnicodeString result;
    UErrorCode status = U_ZERO_ERROR;
    format->format(icu::StringPiece(digits.constData(), int32_t(digits.size())), result, nullptr, status);
    if (U_FAILURE(status))
        return {};
    return qv::fromIcu(result);
}
} // namespace

QString ICUFormat::formatDecimal(const QString &pattern, const QVDecimal &value)
{
    return value.isNaN() ? QString() : formatDigitText(pattern, value.toString().toLatin1());
}

QString ICUFormat::formatDecimal(const QString &pattern, const DecimalSum &value)
{
    return value.isNaN() ? QString() : formatDigitText(pattern, value.toString().toLatin1());
}

QString ICUFormat::formatNumber(const QVDecimal &value)
{
    return formatDecimal(QStringLiteral("0.##################"), value);
}

QString ICUFormat::formatDate(const QDateTime &date, Style dateStyle, Style timeStyle)
{
    if (!date.isValid())
        return {};
    QMutexLocker locker(&formatLock());
    icu::DateFormat *format = dateFormat(dateStyle, timeStyle);
    if (!format)
        return {};
    // Many values share a moment (documents of one day): each format keeps its latest answers.
    static std::map<const icu::DateFormat *, QHash<qint64, QString>> s_answers;
    QHash<qint64, QString> &answers = s_answers[format];
    const qint64 moment = date.toMSecsSinceEpoch();
    if (const auto found = answers.constFind(moment); found != answers.constEnd())
        return *found;
    icu::UnicodeString result;
    format->format(UDate(moment), result);
    if (answers.size() >= 4096)
        answers.clear();
    return *answers.insert(moment, qv::fromIcu(result));
}

QDateTime ICUFormat::parseDate(const QString &text, Style dateStyle, Style timeStyle)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    QMutexLocker locker(&formatLock());
    icu::DateFormat *format = dateFormat(dateStyle, timeStyle);
    if (!format)
        return {};
    const icu::UnicodeString input = qv::toIcu(trimmed);
    icu::ParsePosition position(0);
    const UDate date = format->parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(date));
}
