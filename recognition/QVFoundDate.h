#pragma once
// A found date: the start of its day (date finder) or the detected moment (data detector), with its text.

#include "recognition/QVFoundElement.h"

#include <QDateTime>

class QVFoundDate : public QVFoundElement {
public:
    QString className() const override { return QStringLiteral("QVFoundDate"); }

    QDateTime date;
    QString dateString;

    // Orders dates page by page from the first, on a page from the top down, at one height from right to left
    // (largest first).
    qint64 sortWeight() const;

    QVariant value() const override { return date; }
    QString description() const override;

    QVariantMap encodeWithCoder() const override;
    QJsonObject jsonObject() const override;

protected:
    void decode(const QVariantMap &coder) override;
};
