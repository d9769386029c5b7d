#pragma once
// The work context of one piece of background work: a private child of the library's main context,
// without undo manager, confined to the thread that made it, saved with saveToParent (inherited: the
// "Safe Database" road; never on the main thread).

#include "platform/store/QVManagedObjectContext.h"

class QVPrivateManagedObjectContext : public QVManagedObjectContext {
    Q_OBJECT
public:
    explicit QVPrivateManagedObjectContext(QVManagedObjectContext *parent);
};
