#pragma once
// Dates to text in the full date style with the long time style; read back like short dates.

#include "window/values/QVShortDateTransformer.h"

class QVLongDateTransformer : public QVShortDateTransformer {
public:
    QString className() const override { return QStringLiteral("QVLongDateTransformer"); }

protected:
    QVICUFormat::Style dateStyle() const override { return QVICUFormat::Style::Full; }
    QVICUFormat::Style timeStyle() const override { return QVICUFormat::Style::Long; }
};
