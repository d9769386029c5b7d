/*
 * Holds one process-wide function that maps a context to its library. setLookup replaces it under
 * a mutex.
 */
#include "model/QVEntityLibrary.h"

#include <QMutex>

namespace {
QMutex s_lock;
QVEntityLibrary::Lookup &lookup()
{
    static QVEntityLibrary::Lookup s_lookup;
    return s_lookup;
}
} // namespace

void QVEntityLibrary::setLookup(Lookup newLookup)
{
    QMutexLocker locker(&s_lock);
    lookup() = std::move(newLookup);
}

QVEntityLibrary *QVEntityLibrary::libraryOfContext(const QVManagedObjectContext *context)
{
    // The lookup is copied under the lock and then called without it. A null context or no
    // installed lookup gives nullptr.
    Lookup current;
    {
        QMutexLocker locker(&s_lock);
        current = lookup();
    }
    return (current && context) ? current(context) : nullptr;
}
