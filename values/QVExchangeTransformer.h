#pragma once
// Exchange rates to text with five fraction digits, read back like any decimal.

#include "values/QVDecimalTransformer.h"

class QVExchangeTransformer : public QVDecimalTransformer {
public:
    QString className() const override { return QStringLiteral("QVExchangeTransformer"); }
    QString myFormatString() const override { return QStringLiteral("#,##0.00000"); }
};
