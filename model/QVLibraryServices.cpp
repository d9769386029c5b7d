/*
 * A mutex-guarded table maps each role to a maker, and registering a role again replaces its
 * maker. make copies the maker under the lock and calls it outside the lock, returning null for a
 * role with no maker.
 */
#include "model/QVLibraryServices.h"

#include <QHash>
#include <QMutex>

namespace {
QMutex s_mutex;
QHash<int, QVLibraryServices::Maker> &makers()
{
    static QHash<int, QVLibraryServices::Maker> s_makers;
    return s_makers;
}
} // namespace

void QVLibraryServices::registerMaker(Role role, Maker maker)
{
    QMutexLocker lock(&s_mutex);
    makers().insert(int(role), std::move(maker));
}

QVOrdaloUtil *QVLibraryServices::make(Role role)
{
    Maker maker;
    {
        QMutexLocker lock(&s_mutex);
        maker = makers().value(int(role));
    }
    return maker ? maker() : nullptr;
}
