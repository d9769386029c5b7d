#pragma once
// A found amount: whole hundredths as recognised, the decimal places as written, and the ranking state the
// value analysis gives it (currency, sort weight, features).

#include "kit/QVDecimal.h"
#include "recognition/QVFoundElement.h"

class QVFoundNumber : public QVFoundElement {
public:
    QVFoundNumber(qint64 hundredths = 0, int places = 0) : decimalPlaces(places), m_integerValue(hundredths) {}
    QString className() const override { return QStringLiteral("QVFoundNumber"); }

    qint64 integerValue() const { return m_integerValue; }
    QVDecimal decimalNumber() const { return QVDecimal::fromAmountInteger(m_integerValue); }

    int decimalPlaces = 0;
    QString numberString;
    QString currencyCode;
    double sortWeight = 0;
    QVariantMap features;
    bool hasFeatures = false; // the analysis gives every number a features dictionary, possibly empty
    double grossFactor = 0;

    QVariant value() const override { return QVariant::fromValue(decimalNumber()); }
    QString description() const override { return decimalNumber().toString(); }

    // Records "1-<name>-value", "1-<name>-factor" and "1-<name>-weight" in the features and answers
    // value × factor (never NaN: a NaN product counts as 0).
    double validateFeature(const QString &name, double value, double factor);

    QVariantMap encodeWithCoder() const override;
    QJsonObject jsonObject() const override;

protected:
    void decode(const QVariantMap &coder) override;

private:
    qint64 m_integerValue = 0;
};
