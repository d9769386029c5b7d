#pragma once
// A payment of a document; declared for stores that hold one.

#include "model/WorkspaceRelatedEntity.h"

class PaymentEntity : public WorkspaceRelatedEntity {
public:
    static QString entityName() { return QStringLiteral("PaymentEntity"); }
    static QVFetchRequest fetchRequest() { return QVFetchRequest(entityName()); }
};
