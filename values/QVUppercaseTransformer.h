/*
 * Coerces the value to text with qv::toString and upper-cases it; the reverse flag overrides the
 * base class's default of true.
 */
#pragma once
// Any value shown as upper-case text. Display only.

#include "values/QVValueTransformer.h"

#include "kit/Coercion.h"

class QVUppercaseTransformer : public QVValueTransformer {
public:
    QString className() const override { return QStringLiteral("QVUppercaseTransformer"); }
    QVariant transformedValue(const QVariant &value) const override { return qv::toString(value).toUpper(); }
    bool allowsReverseTransformation() const override { return false; }
};
