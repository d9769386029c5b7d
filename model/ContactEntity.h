#pragma once
// A contact made by the sidebar's add action, with its name set from the search text; its address fields
// carry no behaviour.

#include "model/WorkspaceRelatedEntity.h"

class ContactEntity : public WorkspaceRelatedEntity {
public:
    static QString entityName() { return QStringLiteral("ContactEntity"); }
    static QVFetchRequest fetchRequest() { return QVFetchRequest(entityName()); }
};
