/*
 * Declares the identifier token. Its options and rendering are defined in its source file, and its
 * sample is a fixed identifier text.
 */
#pragma once
// A template token for an identifier: whole, or its last 6 characters.

#include "values/templates/QVToken.h"

class QVTokenUID : public QVToken {
public:
    using QVToken::QVToken;

    QString className() const override { return QStringLiteral("QVTokenUID"); }
    QStringList superclasses() const override { return {QStringLiteral("QVToken"), QStringLiteral("NSObject")}; }
    QVariantList options() const override;
    QString stringForValue(const QVariant &value, const QString &option) const override;
    // Because the sample is fixed, the short option's preview always shows the same six
    // characters.
    QVariant sampleValue() const override { return QStringLiteral("3f2a9c0d5e8b47a1b6c2d9e0f1a2b3c4"); }
};
