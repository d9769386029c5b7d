#include "platform/usernotify/QVUserNotificationCenter.h"

#include "platform/usernotify/QVDBusNotificationCenter.h"

#include <QPointer>

namespace {
QPointer<QVUserNotificationCenter> s_installed;
} // namespace

QVUserNotificationCenter *QVUserNotificationCenter::defaultCenter()
{
    if (s_installed)
        return s_installed;
    static QVDBusNotificationCenter *desktop = new QVDBusNotificationCenter;
    return desktop;
}

void QVUserNotificationCenter::setDefaultCenter(QVUserNotificationCenter *center)
{
    s_installed = center;
}
