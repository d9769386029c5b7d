#pragma once
// Rates kept as fractions (0.19) to percent text ("19.00%") and typed percentages back to fractions.

#include "values/QVDecimalTransformer.h"

class QVPercentTransformer : public QVDecimalTransformer {
public:
    QString className() const override { return QStringLiteral("QVPercentTransformer"); }
    QString myFormatString() const override { return QStringLiteral("0.00%"); }
    // The decimal reading divided by 100 ("19,5%" gives 0.195); nil stays nil.
    QVariant reverseTransformedValue(const QVariant &value) const override;
};
