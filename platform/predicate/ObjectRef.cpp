/*
 * Hashes an ObjectRef by its entity name and key, the same members operator== compares.
 */
#include "platform/predicate/ObjectRef.h"

#include <QHash>

size_t qHash(const ObjectRef &ref, size_t seed) noexcept
{
    return qHashMulti(seed, ref.entity(), ref.key());
}
