#pragma once
// Amounts that may carry their own currency: a dictionary {"value", "currencyCode"} shows its value, and a typed
// text that names a currency ("12,50 USD") reads back as that dictionary, else as a plain decimal.

#include "values/QVAmountTransformer.h"

class QVAmountMagicTransformer : public QVAmountTransformer {
public:
    QString className() const override { return QStringLiteral("QVAmountMagicTransformer"); }
    QVariant transformedValue(const QVariant &value) const override;
    QVariant reverseTransformedValue(const QVariant &value) const override;
};
