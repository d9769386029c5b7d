#pragma once
// The title of the scanner window's open button: "Close" while the scanner's connection is open, else "Open". Display
// only.

#include "values/QVValueTransformer.h"

#include "kit/QVLocalize.h"

class OpenControlTitle : public QVValueTransformer {
public:
    QString className() const override { return QStringLiteral("OpenControlTitle"); }
    // A non-zero number (booleans included); nil, texts and other values count as zero.
    QVariant transformedValue(const QVariant &value) const override
    {
        return qv::localize(isNonZeroNumber(value) ? QStringLiteral("Close") : QStringLiteral("Open"));
    }
    bool allowsReverseTransformation() const override { return false; }

    static bool isNonZeroNumber(const QVariant &value)
    {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return value.toDouble() != 0;
        default:
            return false;
        }
    }
};
