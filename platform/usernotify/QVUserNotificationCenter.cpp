/*
 * Answers the installed centre while it lives; once it is unset or destroyed, the QPointer reads
 * null and one D-Bus centre, made on first use and never freed, is answered instead.
 */
#include "platform/usernotify/QVUserNotificationCenter.h"

#include "platform/usernotify/DBusNotificationCenter.h"

#include <QPointer>

namespace {
QPointer<QVUserNotificationCenter> s_installed;
} // namespace

QVUserNotificationCenter *QVUserNotificationCenter::defaultCenter()
{
    if (s_installed)
        return s_installed;
    static DBusNotificationCenter *desktop = new DBusNotificationCenter;
    return desktop;
}

void QVUserNotificationCenter::setDefaultCenter(QVUserNotificationCenter *center)
{
    s_installed = center;
}
