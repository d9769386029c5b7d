#pragma once
// A bitmap (the scanner's overview) as an image of the bitmap's own size, for image views; nil for nil or
// anything that is no bitmap. Also found under the name "NSImageFromCGImage". Display only.

#include "values/QVValueTransformer.h"

#include <QImage>

class CGImageRefToNSImageTransformer : public QVValueTransformer {
public:
    QString className() const override { return QStringLiteral("CGImageRefToNSImageTransformer"); }
    QVariant transformedValue(const QVariant &value) const override
    {
        if (value.typeId() != QMetaType::QImage || value.value<QImage>().isNull())
            return {};
        return QVariant::fromValue(value.value<QImage>());
    }
    bool allowsReverseTransformation() const override { return false; }
};
