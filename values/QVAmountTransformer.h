#pragma once
// Amounts to and from text: the decimal transformer under the name bindings use for money values.

#include "values/QVDecimalTransformer.h"

class QVAmountTransformer : public QVDecimalTransformer {
public:
    QString className() const override { return QStringLiteral("QVAmountTransformer"); }
};
