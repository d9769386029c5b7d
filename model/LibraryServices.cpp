/*
 * A process-wide table of makers keyed by role, guarded by one mutex. Registering a role again
 * replaces its maker.
 */
#include "model/LibraryServices.h"

#include <QHash>
#include <QMutex>

namespace {
QMutex s_servicesMutex;
QHash<int, LibraryServices::Maker> &makers()
{
    static QHash<int, LibraryServices::Maker> s_makers;
    return s_makers;
}
} // namespace

void LibraryServices::registerMaker(Role role, Maker maker)
{
    QMutexLocker lock(&s_servicesMutex);
    makers().insert(int(role), std::move(maker));
}

QVOrdaloUtil *LibraryServices::make(Role role)
{
    Maker maker;
    {
        QMutexLocker lock(&s_servicesMutex);
        maker = makers().value(int(role));
    }
    // The maker is copied under the lock and called after it is released. A role with no maker
    // yields an empty function, hence null.
    return maker ? maker() : nullptr;
}
