/*
 * Runs the reminders pane. The two actions that really schedule reminders are kept in file-level
 * statics that the application sets once through setReminderActions. Until then, reinstall and
 * test only log. Any change to a bound default reinstalls the reminders a quarter second later.
 * The test adds a reminder three seconds out and shows a note when the notification center reports
 * it undelivered.
 */
#include "window/settings/QVSettingsReminders.h"

#include "window/settings/SettingsControls.h"

#include "platform/queue/QVMainQueue.h"
#include "platform/usernotify/QVUserNotificationCenter.h"

#include "kit/Log.h"

#include <QPointer>
#include <QWidget>

namespace {
// Empty until setReminderActions is called; each use checks for that.
QVSettingsReminders::Installer s_install;
QVSettingsReminders::Adder s_add;
} // namespace

void QVSettingsReminders::setReminderActions(Installer install, Adder add)
{
    s_install = std::move(install);
    s_add = std::move(add);
}

void QVSettingsReminders::viewDidLoad()
{
    updateArrayController();
    // Bound to the per-user defaults, which is why no library settings are passed.
    SettingsControls::bind(view(), nullptr, [this](const QString &) { doReinstallReminders(); });
}

void QVSettingsReminders::doReinstallReminders(QObject *)
{
    QPointer<QVSettingsReminders> self(this);
    QVMainQueue::after(250, [self] {
        if (s_install)
            s_install();
        else
            QVLogInfo(QStringLiteral("No reminder scheduler to reinstall the reminders"));
        if (self)
            self->updateArrayController();
    });
}

void QVSettingsReminders::doTest(QObject *)
{
    if (s_add)
        s_add(QDateTime::currentDateTimeUtc().addSecs(3));
    else
        QVLogInfo(QStringLiteral("No reminder scheduler for a test reminder"));
    // A reminder that no notification server shows came to nothing without a word: the pane says so.
    QPointer<QVSettingsReminders> self(this);
    if (auto *center = QVUserNotificationCenter::defaultCenter())
        center->checkDelivery(this, [self](bool delivered) {
            // The pane may be gone when delivery is reported, so self is checked before its view
            // is used.
            if (QWidget *note = self ? self->view()->findChild<QWidget *>(QStringLiteral("noDeliveryNote")) : nullptr)
                note->setVisible(!delivered);
        });
}
