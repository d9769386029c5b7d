/*
 * Renders a currency code as the code itself, its localized name or its symbol, depending on the
 * option string.
 */
#include "export/QVTokenCurrency.h"

#include "export/QVTokenFormatting.h"
#include "kit/QVCoercion.h"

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
    // An invalid or null-object value gives an empty string. Any option other than the name or
    // symbol option, "default" included, returns the code unchanged.
    if (!value.isValid() || qv::isNullObject(value))
        return {};
    const QString code = qv::toString(value);
    if (option == kNameOption)
        return qv::tokenCurrencyName(code, false);
    if (option == kSymbolOption)
        return qv::tokenCurrencyName(code, true);
    return code;
}
