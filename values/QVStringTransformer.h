#pragma once
// Any value shown as its text. Display only.

#include "values/QVValueTransformer.h"

#include "kit/Coercion.h"

class QVStringTransformer : public QVValueTransformer {
public:
    QString className() const override { return QStringLiteral("QVStringTransformer"); }
    QVariant transformedValue(const QVariant &value) const override { return qv::toString(value); }
    bool allowsReverseTransformation() const override { return false; }
};
