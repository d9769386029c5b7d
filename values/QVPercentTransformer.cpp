/*
 * Percent text is read leniently as a decimal and then divided by 100, so "19" gives 0.19.
 */
#include "values/QVPercentTransformer.h"

QVariant QVPercentTransformer::reverseTransformedValue(const QVariant &value) const
{
    const std::optional<QVDecimal> decimal = decimalFromText(value);
    if (!decimal)
        return {};
    return QVariant::fromValue(decimal->divide(QVDecimal(100)));
}
