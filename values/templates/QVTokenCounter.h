#pragma once
// A template token for a counter (the reference number's): plain, or zero-padded to a chosen width.

#include "values/templates/QVToken.h"

class QVTokenCounter : public QVToken {
public:
    using QVToken::QVToken;

    // The widest padding offered; wider options read from an archive are cut to it.
    static constexpr int kMaxWidth = 10;

    QString className() const override { return QStringLiteral("QVTokenCounter"); }
    QStringList superclasses() const override { return {QStringLiteral("QVToken"), QStringLiteral("NSObject")}; }
    QVariantList options() const override;
    QString stringForValue(const QVariant &value, const QString &option) const override;
    QVariant sampleValue() const override;
};
