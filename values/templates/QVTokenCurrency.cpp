/*
 * Renders a currency code for a name template: the code itself by default, or the current locale's
 * long name or symbol for it. When the lookup gives an empty text, the code is used instead.
 */
#include "values/templates/QVTokenCurrency.h"

#include "kit/Coercion.h"
#include "kit/IcuBridge.h"

QVariantList QVTokenCurrency::options() const
{
    return {
        optionEntry(QStringLiteral("default"), QStringLiteral("Default: %@")),
        optionEntry(kNameOption, QStringLiteral("Name: %@")),
        optionEntry(kSymbolOption, QStringLiteral("Symbol: %@")),
    };
}

QString QVTokenCurrency::stringForValue(const QVariant &value, const QString &option) const
{
    if (!value.isValid() || qv::isNullObject(value))
        return {};
    QString code = qv::toString(value);
    // Any other option, "default" included, yields the stored code unchanged.
    if (option != kNameOption && option != kSymbolOption)
        return code;
    const QString name =
        qv::currencyName(code, option == kSymbolOption ? qv::CurrencyNameStyle::Symbol : qv::CurrencyNameStyle::Long);
    return name.isEmpty() ? code : name;
}
