#pragma once
// The filing reminders: the program keeps their dates itself (in its state folder, so that they outlive the run)
// and shows each one, when its time comes, as a notification of the installed notification centre. One timer
// waits for the next date; it wakes at least hourly, so a suspended machine or a changed clock is noticed
// within the hour. A reminder whose time came while the program was not running is shown once at the next
// start. Main thread.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

// The per-user defaults "ReminderActive", "ReminderEndOf", "ReminderPeriod".
struct ReminderSettings {
    bool active = true;
    int endOf = 1;
    int period = 1;
    static ReminderSettings fromUserDefaults();
};

class ReminderScheduler : public QObject {
    Q_OBJECT
public:
    // The longest the timer sleeps before it looks at the clock again.
    static constexpr qint64 kLongestWaitMs = 60 * 60 * 1000;

    // The one of the program, its dates in "reminders.plist" of the program's state folder.
    static ReminderScheduler *shared();

    // Keeps its dates in `statePath` (an XML property list, written atomically) and reads them from there now.
    explicit ReminderScheduler(const QString &statePath, QObject *parent = nullptr);

    // The six reminder dates (10:00 local time) that the reminder installer schedules for `now`, with
    // `endOf` (the user default "ReminderEndOf": non-zero for the end of each period) and `period`
    // ("ReminderPeriod": 0 weekly, 1 monthly, 2 quarterly, n > 2 every n months).
    static QList<QDateTime> reminderDates(const QDateTime &now, int endOf, int period);

    // The reminder a start shows at once: the latest of the dates kept from the last run that has passed, while
    // reminders are on; none otherwise.
    static std::optional<QDateTime> missedReminder(const QList<QDateTime> &stored, const QDateTime &now, bool active);

    // At launch: installs the reminders, then shows the one that came while the program was not running, if any
    // (which stands also for a new date that is due at once).
    void installRemindersAtLaunch();
    // Takes every delivered notification of the program off the screen and forgets every scheduled reminder;
    // then, while reminders are on, schedules the six dates of the settings from now.
    void installReminders();
    // One reminder at the date, whether reminders are on or not (a date already past shows at once).
    void addReminderWithDate(const QDateTime &date);

    // The dates still to come, earliest first.
    QList<QDateTime> scheduledDates() const { return m_scheduled; }
    // When the timer next looks at the clock; invalid when nothing is scheduled.
    QDateTime nextWakeDate() const;
    // Shows one reminder for every group of dates that have come (one however many came at once), forgets them,
    // and while reminders are on schedules six more once the last one has gone. The timer calls it.
    void fireDueReminders();

    // The clock and the settings it reads; replaceable for tests.
    void setClock(std::function<QDateTime()> clock);
    void setSettingsReader(std::function<ReminderSettings()> reader) { m_settings = std::move(reader); }

private:
    QDateTime now() const;
    void schedule(const QList<QDateTime> &dates);
    void deliver(const QDateTime &date);
    void save();
    void arm();

    QString m_statePath;
    QList<QDateTime> m_scheduled;
    QTimer m_timer;
    std::function<QDateTime()> m_clock;
    std::function<ReminderSettings()> m_settings;
};
