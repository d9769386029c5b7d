#pragma once
// The sender of documents (provider, contact). A new sender gets the first free "Untitled" title; senders are
// identified by their title.

#include "model/WorkspaceRelatedEntity.h"

class DocumentEntity;

class SenderEntity : public WorkspaceRelatedEntity {
public:
    static QString entityName() { return QStringLiteral("SenderEntity"); }
    static QVFetchRequest fetchRequest() { return QVFetchRequest(entityName()); }

    QString iban() const { return stringValue(QStringLiteral("iban")); }
    void setIban(const QString &iban) { setValue(QStringLiteral("iban"), iban); }
    QList<DocumentEntity *> documents() const;

    // {"id": uid, "title": title}.
    QVariantMap toObjectWithTransformer(const ValueConverter &convert) const override;

protected:
    void awakeFromInsert() override;
};
