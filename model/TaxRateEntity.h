#pragma once
// A stored VAT rate; declared for stores that hold one, the library's rates live in its settings.

#include "model/WorkspaceRelatedEntity.h"

class TaxRateEntity : public WorkspaceRelatedEntity {
public:
    static QString entityName() { return QStringLiteral("TaxRateEntity"); }
    static QVFetchRequest fetchRequest() { return QVFetchRequest(entityName()); }
};
