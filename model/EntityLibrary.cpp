/*
 * Keeps one process-wide lookup behind a mutex; each query copies it out under the lock and calls
 * it outside, so a slow lookup never holds the lock.
 */
#include "model/EntityLibrary.h"

#include <QMutex>

namespace {
QMutex s_lock;
EntityLibrary::Lookup &lookup()
{
    static EntityLibrary::Lookup s_lookup;
    return s_lookup;
}
} // namespace

void EntityLibrary::setLookup(Lookup newLookup)
{
    QMutexLocker locker(&s_lock);
    lookup() = std::move(newLookup);
}

EntityLibrary *EntityLibrary::libraryOfContext(const QVManagedObjectContext *context)
{
    Lookup current;
    {
        QMutexLocker locker(&s_lock);
        current = lookup();
    }
    return (current && context) ? current(context) : nullptr;
}
