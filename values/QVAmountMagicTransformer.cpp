/*
 * Shows an amount that arrives either as a plain decimal or as a {value, currencyCode} map. Typed
 * text reads back as that map when the receipt parser finds a currency code in it, else as a plain
 * decimal.
 */
#include "values/QVAmountMagicTransformer.h"

#include "recognition/QVReceiptParserCurrency.h"

#include "kit/Coercion.h"
#include "kit/LibrarySettingsAccess.h"

QVariant QVAmountMagicTransformer::transformedValue(const QVariant &value) const
{
    // A map shows only its value; its currency code is not rendered here.
    if (value.metaType() == QMetaType::fromType<QVariantMap>())
        return formatDecimalValue(qv::key(value.toMap(), QStringLiteral("value")));
    return formatDecimalValue(value);
}

QVariant QVAmountMagicTransformer::reverseTransformedValue(const QVariant &value) const
{
    // Text without a number gives nil, even when it names a currency.
    const std::optional<QVDecimal> decimal = decimalFromText(value);
    if (!decimal)
        return {};
    QVReceiptParserCurrency finder;
    const QVariantList found =
        finder.findInText(qv::toString(value), false, LibrarySettingsAccess::defaultCurrencyCode());
    // Only the first currency found counts, and a first entry with an empty code falls back to the
    // plain decimal.
    if (!found.isEmpty()) {
        const QString code = qv::toString(qv::key(found.first().toMap(), QStringLiteral("currencyCode")));
        if (!code.isEmpty())
            return QVariantMap{{QStringLiteral("value"), QVariant::fromValue(*decimal)},
                               {QStringLiteral("currencyCode"), code}};
    }
    return QVariant::fromValue(*decimal);
}
