#pragma once
// The reminders pane: whether and when the filing reminders come (per-user defaults "ReminderActive",
// "ReminderEndOf", "ReminderPeriod"), reinstalling them after a change and a test reminder. The reminders
// themselves belong to the application's global state, which installs its two actions here.

#include "gui/widgets/QVViewController.h"

#include <QWidget>

#include <QDateTime>
#include <functional>

class QVSettingsReminders : public QVViewController {
    Q_OBJECT
public:
    // Removes delivered and scheduled reminders and schedules them anew from the user defaults.
    using Installer = std::function<void()>;
    // Adds one reminder at the date, whether reminders are on or not.
    using Adder = std::function<void(const QDateTime &date)>;
    static void setReminderActions(Installer install, Adder add);

    // 0.25 seconds later, reinstalls the reminders, then updates the list.
    Q_INVOKABLE void doReinstallReminders(QObject *sender = nullptr);
    // One reminder 3 seconds from now.
    Q_INVOKABLE void doTest(QObject *sender = nullptr);
    // Nothing fills the list of scheduled dates.
    void updateArrayController() {}

protected:
    void viewDidLoad() override;
};
