/*
 * Binds the pane's controls to the library settings, or to none when there is no library, and
 * after each edit asks the window to update what it shows a quarter second later.
 */
#include "window/settings/QVSettingsFields.h"

#include "window/settings/SettingsControls.h"

#include "model/QVOrdaloLibrary.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/queue/QVMainQueue.h"

void QVSettingsFields::viewDidLoad()
{
    SettingsControls::bind(view(), library() ? library()->settings() : nullptr,
                           [this](const QString &) { doUpdateView(); });
}

void QVSettingsFields::doUpdateView(QObject *)
{
    QVMainQueue::after(250, [] { QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateView); });
}
