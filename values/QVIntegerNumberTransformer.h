#pragma once
// Whole numbers to text and typed text back to its integer value (0 for text without a number).

#include "values/QVValueTransformer.h"

#include "kit/Coercion.h"

class QVIntegerNumberTransformer : public QVValueTransformer {
public:
    QString className() const override { return QStringLiteral("QVIntegerNumberTransformer"); }
    QVariant transformedValue(const QVariant &value) const override { return qv::toString(value); }
    QVariant reverseTransformedValue(const QVariant &value) const override { return qv::toInt(value); }
    bool allowsReverseTransformation() const override { return true; }
};
