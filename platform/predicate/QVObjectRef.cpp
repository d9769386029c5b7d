/*
 * Hashes an object reference by combining its entity and key with the seed.
 */
#include "platform/predicate/QVObjectRef.h"

#include <QHash>

size_t qHash(const QVObjectRef &ref, size_t seed) noexcept
{
    return qHashMulti(seed, ref.entity(), ref.key());
}
