#pragma once
// What the context's sources share (QVManagedObjectContext.cpp and QVManagedObjectContext<Concern>.cpp).

#include <QList>
#include <QVariant>

namespace storecontext {

// The keys of a to-many list as the object holds them.
inline QList<qint64> pkList(const QVariant &value)
{
    return value.value<QList<qint64>>();
}

} // namespace storecontext
