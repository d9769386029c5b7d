#pragma once
// The title of the scanner window's scan button: "Cancel" while a scan runs, else "Scan". Display only.

#include "values/OpenControlTitle.h"

#include "kit/QVLocalize.h"

class ScanControlTitle : public QVValueTransformer {
public:
    QString className() const override { return QStringLiteral("ScanControlTitle"); }
    // A non-zero number (booleans included); nil, texts and other values count as zero.
    QVariant transformedValue(const QVariant &value) const override
    {
        return qv::localize(OpenControlTitle::isNonZeroNumber(value) ? QStringLiteral("Cancel")
                                                                     : QStringLiteral("Scan"));
    }
    bool allowsReverseTransformation() const override { return false; }
};
