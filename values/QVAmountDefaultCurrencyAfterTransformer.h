#pragma once
// Amounts shown with the library's default currency behind: "1,234.50 EUR" (the blank is a no-break space).

#include "values/QVAmountDefaultCurrencyTransformer.h"

class QVAmountDefaultCurrencyAfterTransformer : public QVAmountDefaultCurrencyTransformer {
public:
    QString className() const override { return QStringLiteral("QVAmountDefaultCurrencyAfterTransformer"); }
    QVariant transformedValue(const QVariant &value) const override { return joinedWithCurrency(value, false); }
};
