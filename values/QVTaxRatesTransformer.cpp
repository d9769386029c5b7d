/*
 * Shows a list of tax rates as percent texts joined by ", ", and reads back every number found in
 * typed text as a decimal, in order.
 */
#include "values/QVTaxRatesTransformer.h"

#include "values/ICUFormat.h"

#include "kit/Coercion.h"
#include "kit/QVRegex.h"

QVariant QVTaxRatesTransformer::transformedValue(const QVariant &value) const
{
    QStringList texts;
    // A string is excluded even where it could convert to a list, so a text never shows as rates.
    if (value.canConvert<QVariantList>() && value.metaType() != QMetaType::fromType<QString>()) {
        const QVariantList rates = value.toList();
        // Written as the user's locale writes numbers ("7,5%" in German); the reading below takes both.
        for (const QVariant &rate : rates) {
            const QVDecimal number = qv::toDecimalNumber(rate);
            // A rate that does not read as a number is shown as its own text, with the percent
            // sign appended.
            texts.append((number.isNaN() ? qv::toString(rate) : ICUFormat::formatNumber(number)) + QLatin1Char('%'));
        }
    }
    return texts.join(QStringLiteral(", "));
}

QVariant QVTaxRatesTransformer::reverseTransformedValue(const QVariant &value) const
{
    const QString text = qv::toString(value);
    if (text.isEmpty())
        return {};
    // Signs are not matched, so "-7" reads as 7. Each match allows one separator, so "1.234,5"
    // yields the two rates 1.234 and 5.
    static const QVRegex s_rate(QStringLiteral("\\d+([,\\.]\\d+)?"), QVRegex::CaseInsensitive);
    QVariantList rates;
    const QStringList found = s_rate.allStringMatchesinString(text);
    for (QString rate : found) {
        rate.replace(QLatin1Char(','), QLatin1Char('.'));
        const QVDecimal decimal = QVDecimal::fromString(rate);
        if (!decimal.isNaN())
            rates.append(QVariant::fromValue(decimal));
    }
    return rates;
}
