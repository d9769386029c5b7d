#pragma once
// A template token for a currency code: the code itself, or the current locale's name or symbol of it.

#include "values/templates/QVToken.h"

class QVTokenCurrency : public QVToken {
public:
    using QVToken::QVToken;

    // The option identifiers of the locale keys; kept as stored in existing templates.
    static inline const QString kNameOption = QStringLiteral("currency");
    static inline const QString kSymbolOption = QStringLiteral("currencySymbol");

    QString className() const override { return QStringLiteral("QVTokenCurrency"); }
    QStringList superclasses() const override { return {QStringLiteral("QVToken"), QStringLiteral("NSObject")}; }
    QVariantList options() const override;
    QString stringForValue(const QVariant &value, const QString &option) const override;
    QVariant sampleValue() const override { return QStringLiteral("EUR"); }
};
