/*
 * Formats an amount through the decimal formatting, then joins the library's default currency code
 * to it: in front for this class, behind for the subclass that passes false.
 */
#include "values/QVAmountDefaultCurrencyTransformer.h"

#include "kit/LibrarySettingsAccess.h"

QVariant QVAmountDefaultCurrencyTransformer::transformedValue(const QVariant &value) const
{
    return joinedWithCurrency(value, true);
}

QString QVAmountDefaultCurrencyTransformer::joinedWithCurrency(const QVariant &value, bool codeFirst) const
{
    QString amount = formatDecimalValue(value);
    const QString code = LibrarySettingsAccess::defaultCurrencyCode();
    // An empty code gives the bare amount, with no stray no-break space.
    if (code.isEmpty())
        return amount;
    const QChar noBreakSpace(0x00A0);
    return codeFirst ? code + noBreakSpace + amount : amount + noBreakSpace + code;
}
