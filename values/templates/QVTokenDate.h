#pragma once
// A template token for a date: ISO day, the short date style, or one calendar part (year, month, day,
// week, weekday, quarter) written in English whatever the user's language.

#include "values/templates/QVToken.h"

class QVTokenDate : public QVToken {
public:
    using QVToken::QVToken;

    QString className() const override { return QStringLiteral("QVTokenDate"); }
    QStringList superclasses() const override { return {QStringLiteral("QVToken"), QStringLiteral("NSObject")}; }
    QVariantList options() const override;
    QString stringForValue(const QVariant &value, const QString &option) const override;
    QVariant sampleValue() const override;
};
