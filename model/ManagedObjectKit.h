#pragma once
// The program's additions to objects (the kit's set for objects): entities are named after their
// classes, so an entity class `T` (with `static QString entityName()`) is inserted and fetched by type.

#include "model/ManagedObjectContextKit.h"

namespace qv {
template <typename T> T *makeWithMOC(QVManagedObjectContext &context)
{
    return static_cast<T *>(context.insertObject(T::entityName()));
}

template <typename T>
std::optional<QList<T *>> fetchWithMOC(QVManagedObjectContext &context,
                                       const std::optional<QVPredicate> &predicate = std::nullopt)
{
    const auto objects = fetch(context, T::entityName(), predicate);
    if (!objects)
        return std::nullopt;
    QList<T *> typed;
    for (auto *o : *objects)
        if (auto *t = dynamic_cast<T *>(o))
            typed.append(t);
    return typed;
}

// The absolute string of the object ID's URI.
QString objectURI(const QVManagedObject &object);
// The URI strings of the objects' IDs, in order.
QStringList objectURIs(const QList<QVManagedObject *> &objects);
} // namespace qv
