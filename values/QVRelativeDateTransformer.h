#pragma once
// Dates to text in the medium style, days near today named as "today" or "yesterday" in the user's language.
// Display only.

#include "values/QVValueTransformer.h"

class QVRelativeDateTransformer : public QVValueTransformer {
public:
    QString className() const override { return QStringLiteral("QVRelativeDateTransformer"); }
    // Nil for nil or anything that is not a date.
    QVariant transformedValue(const QVariant &value) const override;
};
