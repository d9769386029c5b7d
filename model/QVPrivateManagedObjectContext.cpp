/*
 * Builds a background work context as a child of the given context.
 */
#include "model/QVPrivateManagedObjectContext.h"

QVPrivateManagedObjectContext::QVPrivateManagedObjectContext(QVManagedObjectContext *parent)
    : QVManagedObjectContext(parent)
{
}
