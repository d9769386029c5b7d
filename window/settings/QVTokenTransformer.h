#pragma once
// The preview of a stored template: each text as it is and each token's sample rendering, joined.

#include "values/QVValueTransformer.h"

#include <QVariantList>

class QVTokenTransformer : public QVValueTransformer {
public:
    QString className() const override { return QStringLiteral("QVTokenTransformer"); }
    // The preview when the value is data that reads as a template; else nil.
    QVariant transformedValue(const QVariant &value) const override;
    // The value's text.
    QVariant reverseTransformedValue(const QVariant &value) const override;

    // Texts unchanged, tokens by their sample string, anything else as "".
    static QString applyFormat(const QVariantList &elements);
};
