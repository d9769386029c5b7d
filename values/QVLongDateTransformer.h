#pragma once
// Dates to text in the full date style with the long time style; read back like short dates.

#include "values/QVShortDateTransformer.h"

class QVLongDateTransformer : public QVShortDateTransformer {
public:
    QString className() const override { return QStringLiteral("QVLongDateTransformer"); }

protected:
    ICUFormat::Style dateStyle() const override { return ICUFormat::Style::Full; }
    ICUFormat::Style timeStyle() const override { return ICUFormat::Style::Long; }
};
