#pragma once
// A booked transaction of a document; declared for stores that hold one.

#include "model/WorkspaceRelatedEntity.h"

class TransactionEntity : public WorkspaceRelatedEntity {
public:
    static QString entityName() { return QStringLiteral("TransactionEntity"); }
    static QVFetchRequest fetchRequest() { return QVFetchRequest(entityName()); }
};
