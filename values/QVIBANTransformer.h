#pragma once
// IBANs shown upper-cased without blanks; a typed IBAN is kept only when the IBAN check accepts it, otherwise the
// field is cleared.

#include "values/QVValueTransformer.h"

class QVIBANTransformer : public QVValueTransformer {
public:
    QString className() const override { return QStringLiteral("QVIBANTransformer"); }
    QVariant transformedValue(const QVariant &value) const override;
    // The normalised IBAN, or "" when the check refuses it.
    QVariant reverseTransformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }
};
