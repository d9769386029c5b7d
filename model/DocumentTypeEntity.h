#pragma once
// A kind of document; declared for stores that hold one.

#include "model/WorkspaceRelatedEntity.h"

class DocumentTypeEntity : public WorkspaceRelatedEntity {
public:
    static QString entityName() { return QStringLiteral("DocumentTypeEntity"); }
    static QVFetchRequest fetchRequest() { return QVFetchRequest(entityName()); }
};
