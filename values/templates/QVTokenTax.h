#pragma once
// A template token for a document's tax amount, in the library currency or in the document's own.

#include "values/templates/QVTokenAmount.h"

class QVTokenTax : public QVTokenAmount {
public:
    using QVTokenAmount::QVTokenAmount;

    QString className() const override { return QStringLiteral("QVTokenTax"); }
    QStringList superclasses() const override
    {
        return {QStringLiteral("QVTokenAmount"), QStringLiteral("QVToken"), QStringLiteral("NSObject")};
    }

protected:
    QString originalKey() const override { return QStringLiteral("tax"); }
    QString normalizedKey() const override { return QStringLiteral("taxNormalized"); }
};
