#pragma once
// The base of every entity that belongs to a library's content: documents, senders, categories, tags, files
// and the rest. Gives them the library currency, which bindings follow when the library's setting changes.

#include "model/BaseEntity.h"

class WorkspaceRelatedEntity : public BaseEntity {
public:
    static QString entityName() { return QStringLiteral("WorkspaceRelatedEntity"); }
    static QVFetchRequest fetchRequest() { return QVFetchRequest(entityName()); }

    // The library setting "QVDefaultCurrency"; null when the object has no library.
    QString defaultCurrencyCode() const;

protected:
    std::optional<QVariant> derivedValue(const QString &key) const override;
    const QHash<QString, QStringList> &keyDependencies() const override;
};
