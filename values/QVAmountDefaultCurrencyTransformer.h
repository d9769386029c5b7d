#pragma once
// Amounts shown with the library's default currency in front: "EUR 1,234.50" (the blank is a no-break space).

#include "values/QVAmountTransformer.h"

class QVAmountDefaultCurrencyTransformer : public QVAmountTransformer {
public:
    QString className() const override { return QStringLiteral("QVAmountDefaultCurrencyTransformer"); }
    QVariant transformedValue(const QVariant &value) const override;

protected:
    // The amount text and the default currency code joined by a no-break space, the code first or last; the
    // amount text alone while no library gives a currency.
    QString joinedWithCurrency(const QVariant &value, bool codeFirst) const;
};
