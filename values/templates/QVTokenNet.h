#pragma once
// A template token for a document's net amount, in the library currency or in the document's own.

#include "values/templates/QVTokenAmount.h"

class QVTokenNet : public QVTokenAmount {
public:
    using QVTokenAmount::QVTokenAmount;

    QString className() const override { return QStringLiteral("QVTokenNet"); }
    QStringList superclasses() const override
    {
        return {QStringLiteral("QVTokenAmount"), QStringLiteral("QVToken"), QStringLiteral("NSObject")};
    }

protected:
    QString originalKey() const override { return QStringLiteral("net"); }
    QString normalizedKey() const override { return QStringLiteral("netNormalized"); }
};
