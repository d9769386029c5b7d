#include "values/QVDecimalTransformer.h"

#include "values/ICUFormat.h"

#include "kit/Assert.h"
#include "kit/Coercion.h"
#include "kit/DecimalSum.h"
#include "kit/QVRegex.h"
#include "kit/String.h"

#include <QLocale>
#include <QRegularExpression>

QVariant QVDecimalTransformer::transformedValue(const QVariant &value) const
{
    return formatDecimalValue(value);
}

QString QVDecimalTransformer::formatDecimalValue(const QVariant &value) const
{
    if (qv::isNil(value) || qv::isNullObject(value))
        return QStringLiteral("");
    // A sum keeps every digit it has.
    if (value.metaType() == QMetaType::fromType<DecimalSum>())
        return ICUFormat::formatDecimal(myFormatString(), value.value<DecimalSum>());
    const bool isDecimal = value.metaType() == QMetaType::fromType<QVDecimal>();
    QVAssertMsg(isDecimal, QStringLiteral("Only decimals supported"));
    return ICUFormat::formatDecimal(myFormatString(), qv::toDecimalNumber(value));
}

QVariant QVDecimalTransformer::reverseTransformedValue(const QVariant &value) const
{
    const std::optional<QVDecimal> decimal = decimalFromText(value);
    return decimal ? QVariant::fromValue(*decimal) : QVariant();
}

std::optional<QVDecimal> QVDecimalTransformer::decimalFromText(const QVariant &value)
{
    if (qv::isNil(value) || qv::isNullObject(value))
        return std::nullopt;
    // Grouping in de_CH is U+2019 and in fr_FR U+202F, some locales write U+2212 as minus and others their own
    // digits and separators (Arabic U+066B, U+066C): bring all of them to the characters the reading below knows.
    QString text;
    for (const QChar c : qv::toString(value)) {
        if (c.isSpace())
            continue;
        if (c == QChar(0x2019) || c == QChar(0x2018) || c == QChar(0x066C))
            text.append(QLatin1Char('\''));
        else if (c == QChar(0x066B))
            text.append(QLatin1Char('.'));
        else if (c == QChar(0x2212))
            text.append(QLatin1Char('-'));
        else if (c.category() == QChar::Number_DecimalDigit)
            text.append(QChar(u'0' + c.digitValue()));
        else
            text.append(c);
    }
    text = qv::strip(text);
    if (text.isEmpty())
        return std::nullopt;
    static const QVRegex s_number(QStringLiteral("[+\\-]?(?:\\d|(?<!\\p{L})[.,]\\d)[\\d',.]*"),
                                  QVRegex::CaseInsensitive);
    const QVRegexMatch match = s_number.firstMatchInString(text);
    if (!match.isValid())
        return std::nullopt;
    QString number = match.stringValue();
    number.remove(QLatin1Char('\''));
    // One kind of separator that is the locale's grouping, before groups of three digits only (no leading 0), groups:
    // "1.234" is 1234 in German and "1,234" in English. Anything else keeps the last separator as the decimal point.
    const QString group = QLocale().groupSeparator();
    if (group == QLatin1String(",") || group == QLatin1String(".")) {
        const QChar other = group == QLatin1String(",") ? QLatin1Char('.') : QLatin1Char(',');
        static const QRegularExpression s_groupedComma(QStringLiteral("^[+\\-]?[1-9]\\d{0,2}(?:,\\d{3})+$"));
        static const QRegularExpression s_groupedPoint(QStringLiteral("^[+\\-]?[1-9]\\d{0,2}(?:\\.\\d{3})+$"));
        const QRegularExpression &grouped = group == QLatin1String(",") ? s_groupedComma : s_groupedPoint;
        if (!number.contains(other) && grouped.match(number).hasMatch())
            number.remove(group);
    }
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    QStringList parts = number.split(QLatin1Char('.'));
    if (parts.size() >= 2) {
        const QString last = parts.takeLast();
        number = parts.join(QString()) + QLatin1Char('.') + last;
    }
    const QVDecimal decimal = QVDecimal::fromString(number);
    if (decimal.isNaN())
        return std::nullopt;
    return decimal;
}
