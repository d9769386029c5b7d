#pragma once
// A tag of documents; its name is its title, and a tag is identified by it.

#include "model/WorkspaceRelatedEntity.h"

class DocumentEntity;

class TagEntity : public WorkspaceRelatedEntity {
public:
    static QString entityName() { return QStringLiteral("TagEntity"); }
    static QVFetchRequest fetchRequest() { return QVFetchRequest(entityName()); }

    // The documents with this tag (the relationship is named "document").
    QList<DocumentEntity *> documents() const;

    // {"id": uid, "title": title}.
    QVariantMap toObjectWithTransformer(const ValueConverter &convert) const override;

    // Runs of blanks and punctuation become one "-", trimmed at both ends, in lower case:
    // "  Büro / Miete!! " gives "büro-miete".
    static QString normalizeTagString(const QString &text);
};
