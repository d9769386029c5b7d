#pragma once
// One tax line of a document: the rate in percent and the tax at that rate, in the document's currency.

#include "model/WorkspaceRelatedEntity.h"

class DocumentEntity;

class TaxValueEntity : public WorkspaceRelatedEntity {
public:
    static QString entityName() { return QStringLiteral("TaxValueEntity"); }
    static QVFetchRequest fetchRequest() { return QVFetchRequest(entityName()); }

    std::optional<QVDecimal> percent() const { return decimalValue(QStringLiteral("percent")); }
    void setPercent(const std::optional<QVDecimal> &percent) { setDecimalValue(QStringLiteral("percent"), percent); }
    std::optional<QVDecimal> amount() const { return decimalValue(QStringLiteral("amount")); }
    void setAmount(const std::optional<QVDecimal> &amount) { setDecimalValue(QStringLiteral("amount"), amount); }
    QString currencyCode() const { return stringValue(QStringLiteral("currencyCode")); }
    void setCurrencyCode(const QString &code)
    {
        setValue(QStringLiteral("currencyCode"), code.isNull() ? QVariant() : QVariant(code));
    }
    DocumentEntity *document() const;
};
