#pragma once
// A category of documents. A new category gets the first free "Untitled" title; categories are identified by
// their title, and the notes of a sample category hold its comment.

#include "model/WorkspaceRelatedEntity.h"

class DocumentEntity;

class CategoryEntity : public WorkspaceRelatedEntity {
public:
    static QString entityName() { return QStringLiteral("CategoryEntity"); }
    static QVFetchRequest fetchRequest() { return QVFetchRequest(entityName()); }

    // A new category with the title and the comment as notes. Categories keep no credit value: the flag is
    // accepted and not stored.
    static CategoryEntity *make(QVManagedObjectContext &moc, const QString &title, bool credit, const QString &comment);

    QList<DocumentEntity *> documents() const;

    // {"id": uid, "title": title}.
    QVariantMap toObjectWithTransformer(const ValueConverter &convert) const override;

protected:
    void awakeFromInsert() override;
};
