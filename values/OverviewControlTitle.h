#pragma once
// The title of the scanner window's overview button: "Cancel" while an overview runs, else "Overview". Display only.

#include "values/OpenControlTitle.h"

#include "kit/QVLocalize.h"

class OverviewControlTitle : public QVValueTransformer {
public:
    QString className() const override { return QStringLiteral("OverviewControlTitle"); }
    // A non-zero number (booleans included); nil, texts and other values count as zero.
    QVariant transformedValue(const QVariant &value) const override
    {
        return qv::localize(OpenControlTitle::isNonZeroNumber(value) ? QStringLiteral("Cancel")
                                                                     : QStringLiteral("Overview"));
    }
    bool allowsReverseTransformation() const override { return false; }
};
