#pragma once
// A bank account found on documents; its IBAN gives the payment data of a transfer.

#include "model/WorkspaceRelatedEntity.h"

class DocumentEntity;

class BankEntity : public WorkspaceRelatedEntity {
public:
    static QString entityName() { return QStringLiteral("BankEntity"); }
    static QVFetchRequest fetchRequest() { return QVFetchRequest(entityName()); }

    QString iban() const { return stringValue(QStringLiteral("iban")); }
    void setIban(const QString &iban) { setValue(QStringLiteral("iban"), iban); }
    QList<DocumentEntity *> documents() const;
};
