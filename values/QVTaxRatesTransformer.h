#pragma once
// A list of VAT rates in percent shown as "19%, 7%", and every rate found in a typed text read back in order.

#include "values/QVValueTransformer.h"

class QVTaxRatesTransformer : public QVValueTransformer {
public:
    QString className() const override { return QStringLiteral("QVTaxRatesTransformer"); }
    // "" for nil and for an empty list.
    QVariant transformedValue(const QVariant &value) const override;
    // Nil for nil or an empty text; else the list of decimals found ("19 %; 7,5" gives 19 and 7.5).
    QVariant reverseTransformedValue(const QVariant &value) const override;
};
