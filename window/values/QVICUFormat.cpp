/*
 * Formats decimals and dates with ICU in the current QLocale. Each formatter is built once per
 * pattern (or date and time style pair) and locale name, then kept in a static map. One mutex
 * guards both maps and the shared formatters, and the formatting calls use those formatters while
 * holding it. Failures come back as an empty string.
 */
#include "window/values/QVICUFormat.h"

#include "kit/QVLog.h"

#include <QLocale>
#include <QMutex>
#include <QMutexLocker>

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>

namespace {

QMutex &formatLock()
{
    static QMutex s_lock;
    return s_lock;
}

icu::UnicodeString toUnicode(const QString &text)
{
    // QString and ICU both hold UTF-16, so the code units pass through unchanged; fromUnicode
    // copies them back the same way.
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromUnicode(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::Locale currentLocale()
{
    const QLocale locale;
    // QLocale's C locale is given to ICU as POSIX-style US English; every other locale goes by its
    // QLocale name, such as de_DE.
    if (locale.language() == QLocale::C)
        return icu::Locale("en_US_POSIX");
    return icu::Locale(locale.name().toUtf8().constData());
}

icu::DateFormat::EStyle icuStyle(QVICUFormat::Style style)
{
    switch (style) {
    case QVICUFormat::Style::None:
        return icu::DateFormat::kNone;
    case QVICUFormat::Style::Short:
        return icu::DateFormat::kShort;
    case QVICUFormat::Style::Medium:
        return icu::DateFormat::kMedium;
    case QVICUFormat::Style::Long:
        return icu::DateFormat::kLong;
    case QVICUFormat::Style::Full:
        return icu::DateFormat::kFull;
    case QVICUFormat::Style::MediumRelative:
        return icu::DateFormat::kMediumRelative;
    }
    return icu::DateFormat::kNone;
}

// Must be called with the lock held.
icu::DecimalFormat *decimalFormat(const QString &pattern)
{
    static std::map<QString, std::unique_ptr<icu::DecimalFormat>> s_formats;
    // The locale name is part of the key, so a change of the default QLocale builds new formatters
    // while the old ones stay cached.
    const QString key = pattern + QLatin1Char('\n') + QLocale().name();
    auto found = s_formats.find(key);
    if (found != s_formats.end())
        return found->second.get();
    UErrorCode status = U_ZERO_ERROR;
    auto symbols = std::make_unique<icu::DecimalFormatSymbols>(currentLocale(), status);
    std::unique_ptr<icu::DecimalFormat> format;
    if (U_SUCCESS(status))
        format = std::make_unique<icu::DecimalFormat>(toUnicode(pattern), symbols.release(), status);
    if (U_FAILURE(status)) {
        QVLogError(
            QStringLiteral("Number pattern not usable: %1 (%2)").arg(pattern, QString::fromUtf8(u_errorName(status))));
        // A failed pattern is cached as null, so its error is logged once per locale and every
        // later call returns an empty string.
        format.reset();
    }
    return s_formats.emplace(key, std::move(format)).first->second.get();
}

icu::DateFormat *dateFormat(QVICUFormat::Style dateStyle, QVICUFormat::Style timeStyle)
{
    static std::map<QString, std::unique_ptr<icu::DateFormat>> s_formats;
    const QString key = QStringLiteral("%1/%2/%3").arg(int(dateStyle)).arg(int(timeStyle)).arg(QLocale().name());
    auto found = s_formats.find(key);
    if (found != s_formats.end())
        return found->second.get();
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), currentLocale()));
    return s_formats.emplace(key, std::move(format)).first->second.get();
}

} // namespace

QString QVICUFormat::formatDecimal(const QString &pattern, const QVDecimal &value)
{
    if (value.isNaN())
        return {};
    // The number goes to ICU as its text, not as a double, so its digits are formatted without
    // binary rounding.
    const QByteArray digits = value.toString().toLatin1();
    QMutexLocker locker(&formatLock());
    icu::DecimalFormat *format = decimalFormat(pattern);
    if (!format)
        return {};
    icu::UnicodeString result;
    UErrorCode status = U_ZERO_ERROR;
    format->format(icu::StringPiece(digits.constData(), int32_t(digits.size())), result, nullptr, status);
    if (U_FAILURE(status))
        return {};
    return fromUnicode(result);
}

QString QVICUFormat::formatDate(const QDateTime &date, Style dateStyle, Style timeStyle)
{
    if (!date.isValid())
        return {};
    QMutexLocker locker(&formatLock());
    icu::DateFormat *format = dateFormat(dateStyle, timeStyle);
    if (!format)
        return {};
    icu::UnicodeString result;
    format->format(UDate(date.toMSecsSinceEpoch()), result);
    return fromUnicode(result);
}

QString QVICUFormat::currentLocaleName()
{
    return QString::fromLatin1(currentLocale().getName());
}
