#pragma once
// A workspace of a library's content (country, currency, own contact); declared for stores that hold one,
// the program makes none.

#include "model/BaseEntity.h"

class WorkspaceEntity : public BaseEntity {
public:
    static QString entityName() { return QStringLiteral("WorkspaceEntity"); }
    static QVFetchRequest fetchRequest() { return QVFetchRequest(entityName()); }
};
