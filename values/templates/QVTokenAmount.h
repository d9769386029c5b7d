#pragma once
// A template token for a document's gross amount, in the library currency ("normalized") or in the
// document's own ("original"). It reads the whole object, not the value at its key; its kinds
// QVTokenNet and QVTokenTax read other amount keys.

#include "values/templates/QVToken.h"

class QVTokenAmount : public QVToken {
public:
    using QVToken::QVToken;

    QString className() const override { return QStringLiteral("QVTokenAmount"); }
    QStringList superclasses() const override { return {QStringLiteral("QVToken"), QStringLiteral("NSObject")}; }
    QVariantList options() const override;
    QString transformedObject(const TokenObject &object) const override;
    // `value` is the whole object (a dictionary or a TokenObject).
    QString stringForValue(const QVariant &value, const QString &option) const override;
    QVariant sampleValue() const override;

protected:
    // The object's keys of the amount in the document currency and in the library currency.
    virtual QString originalKey() const { return QStringLiteral("gross"); }
    virtual QString normalizedKey() const { return QStringLiteral("amountNormalized"); }
};
