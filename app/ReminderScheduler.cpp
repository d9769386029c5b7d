/*
 * Keeps a sorted list of reminder dates in memory, mirrors it to a property-list file after each
 * change, and drives one single-shot timer from its earliest entry. Launch and settings changes go
 * through installReminders, which replaces the list with dates from reminderDates. The timer calls
 * fireDueReminders, which pops the due dates, shows one notification and refills the list when it
 * runs dry. Every path that changes the list ends with save and then arm, so file, list and timer
 * stay in step.
 */
#include "app/ReminderScheduler.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/plist/QVPropertyList.h"
#include "platform/usernotify/QVUserNotificationCenter.h"

#include "kit/Assert.h"
#include "kit/Date.h"
#include "kit/Log.h"
#include "kit/QVLocalize.h"
#include "kit/QVLogFormatter.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// The state file's one key; its value is the list of dates, stored in UTC.
const QString kScheduledKey = QStringLiteral("scheduled");

QString logText(const QDateTime &date)
{
    return date.toLocalTime().toString(Qt::ISODate);
}

// Sorting first lets std::unique drop equal dates, since it removes only adjacent ones.
void sortUnique(QList<QDateTime> &dates)
{
    std::sort(dates.begin(), dates.end());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
}

} // namespace

ReminderSettings ReminderSettings::fromUserDefaults()
{
    auto &defaults = QVUserDefaults::standardUserDefaults();
    return {defaults.boolForKey(QStringLiteral("ReminderActive")),
            int(defaults.integerForKey(QStringLiteral("ReminderEndOf"))),
            int(defaults.integerForKey(QStringLiteral("ReminderPeriod")))};
}

ReminderScheduler *ReminderScheduler::shared()
{
    QVAssertMainThread();
    // Created on the first call and never deleted; the state file sits beside the log folder, with
    // the ".." resolved by cleanPath.
    static auto *scheduler =
        new ReminderScheduler(QDir::cleanPath(QVLogFormatter::logFolder() + QStringLiteral("/../reminders.plist")));
    return scheduler;
}

ReminderScheduler::ReminderScheduler(const QString &statePath, QObject *parent)
    : QObject(parent), m_statePath(statePath), m_settings(&ReminderSettings::fromUserDefaults)
{
    // Single-shot: arm computes a fresh interval after every change and every firing.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ReminderScheduler::fireDueReminders);
    // Without a state file the list starts empty; the first save creates the file.
    if (QFileInfo::exists(m_statePath)) {
        QVError error;
        const QVariant state = QVPropertyList::readFile(m_statePath, &error);
        // A read error is only logged; whatever readFile returned is still scanned, and entries
        // that are not valid dates are skipped.
        if (error.isValid())
            QVLogError(QStringLiteral("Scheduled notifications not readable: %1").arg(error.toString()));
        for (const QVariant &date : state.toMap().value(kScheduledKey).toList())
            if (date.typeId() == QMetaType::QDateTime && date.toDateTime().isValid())
                m_scheduled.append(date.toDateTime());
        sortUnique(m_scheduled);
    }
}

void ReminderScheduler::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
    arm();
}

QDateTime ReminderScheduler::now() const
{
    // Until setClock supplies a clock, the local system time is used.
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

QList<QDateTime> ReminderScheduler::reminderDates(const QDateTime &now, int endOf, int period)
{
    QList<QDateTime> reminders;
    // Periods are found from one day after now: on 31 May a monthly end-of-period reminder looks
    // at June, whose last day is 30 June.
    QDateTime d = qv::dateByAddingDays(now, 1, 0, 0);
    // Period 2 means three-month periods; 0 or a negative value takes the weekly branch, and 3 or
    // more is a month count.
    const int m = period == 2 ? 3 : period;
    if (endOf == 0 && m > 0)
        d = qv::dateByAddingMonths(qv::monthStart(d), m);
    for (int i = 0; i < 6; ++i) {
        if (m < 1) {
            // Weekly: endOf picks the weekday, and the next search starts the day after this
            // reminder, giving six consecutive weeks.
            const QDateTime reminder = qv::nextWeekDay(d, endOf != 0 ? 6 : 2, 10);
            reminders.append(reminder);
            d = qv::dateByAddingDays(qv::dayStart(reminder), 1, 0, 0);
            continue;
        }
        const QDate local = d.toLocalTime().date();
        // The first month of the m-month period that holds the date.
        const QDateTime start = qv::dateWithYear(local.year(), local.month() - (local.month() - 1) % m, 1);
        if (endOf != 0) {
            // The period's last day is start plus m months minus one day: quarterly from 1 April
            // gives 30 June.
            const QDateTime lastDay = qv::dateByAddingDays(qv::dateByAddingMonths(start, m), -1, 0, 0);
            reminders.append(qv::lastWorkingDayInMonth(lastDay, 10, now));
        } else {
            reminders.append(qv::firstWorkingDayInMonth(start, 10, now));
        }
        // The next period starts right after this one, so the six dates fall in six consecutive
        // periods.
        d = qv::dateByAddingMonths(start, m);
    }
    return reminders;
}

std::optional<QDateTime> ReminderScheduler::missedReminder(const QList<QDateTime> &stored, const QDateTime &now,
                                                           bool active)
{
    std::optional<QDateTime> missed;
    // Dates after now are ignored and the latest past one wins; an empty list or inactive settings
    // give none.
    for (const QDateTime &date : stored)
        if (active && date <= now && (!missed || date > *missed))
            missed = date;
    return missed;
}

void ReminderScheduler::installRemindersAtLaunch()
{
    // Computed before installReminders, which discards the stored dates this reads.
    const std::optional<QDateTime> missed = missedReminder(m_scheduled, now(), m_settings().active);
    installReminders();
    if (!missed)
        return;
    // One notification covers it and a new date that is due already (the day of a reminder itself).
    const QDateTime current = now();
    // New dates that are already due are dropped, so the timer does not show them a second time;
    // the list is sorted, so popping from the front is enough.
    while (!m_scheduled.isEmpty() && m_scheduled.constFirst() <= current)
        m_scheduled.removeFirst();
    save();
    arm();
    QVLogInfo(QStringLiteral("Missed scheduled notification: %1").arg(logText(*missed)));
    deliver(*missed);
}

void ReminderScheduler::installReminders()
{
    QVLogInfo(QStringLiteral("Install scheduled notifications. Old = %1").arg(m_scheduled.size()));
    QVUserNotificationCenter::defaultCenter()->removeAllDeliveredNotifications();
    // std::exchange empties the list and hands its old contents to the log loop.
    for (const QDateTime &date : std::exchange(m_scheduled, {}))
        QVLogInfo(QStringLiteral("Remove scheduled notification: %1").arg(logText(date)));
    const ReminderSettings settings = m_settings();
    if (settings.active) {
        QVLogInfo(QStringLiteral("Sessints for scheduled notifications: EndOf=%1 Period=%2")
                      .arg(settings.endOf)
                      .arg(settings.period));
        schedule(reminderDates(now(), settings.endOf, settings.period));
    }
    // Saved even when reminders are off, so the file then holds an empty list and a later start
    // finds nothing missed.
    save();
    arm();
}

void ReminderScheduler::addReminderWithDate(const QDateTime &date)
{
    schedule({date});
    save();
    arm();
}

void ReminderScheduler::schedule(const QList<QDateTime> &dates)
{
    for (const QDateTime &date : dates) {
        // The end-of-period rule may give the same day twice (a last working day that has passed moves into
        // the next month): it is shown once.
        if (m_scheduled.contains(date))
            continue;
        QVLogInfo(QStringLiteral("Add scheduled notification: %1").arg(logText(date)));
        m_scheduled.append(date);
    }
    // Keeps the list sorted, which nextWakeDate, fireDueReminders and the launch path rely on when
    // they read from the front.
    sortUnique(m_scheduled);
}

QDateTime ReminderScheduler::nextWakeDate() const
{
    if (m_scheduled.isEmpty())
        return {};
    const QDateTime current = now();
    // Clamped between now and one hour ahead: a date three hours off wakes in an hour, and a past
    // date wakes at once.
    return std::min(std::max(m_scheduled.constFirst(), current), current.addMSecs(kLongestWaitMs));
}

void ReminderScheduler::arm()
{
    const QDateTime wake = nextWakeDate();
    if (!wake.isValid()) {
        m_timer.stop();
        return;
    }
    // The clamp keeps the interval within 0 to 3,600,000 ms, which fits in an int.
    m_timer.start(int(std::clamp<qint64>(now().msecsTo(wake), 0, kLongestWaitMs)));
}

void ReminderScheduler::fireDueReminders()
{
    const QDateTime current = now();
    std::optional<QDateTime> due;
    // Every due date is taken but only the latest is kept, so a run of overdue dates gives one
    // notification.
    while (!m_scheduled.isEmpty() && m_scheduled.constFirst() <= current)
        due = m_scheduled.takeFirst();
    if (due) {
        deliver(*due);
        // Six reminders last months; a program that runs that long keeps reminding.
        const ReminderSettings settings = m_settings();
        // Refilled from the firing time only once the list is empty; a date added with
        // addReminderWithDate counts as a remaining entry.
        if (m_scheduled.isEmpty() && settings.active)
            schedule(reminderDates(current, settings.endOf, settings.period));
        save();
    }
    // Re-armed in every case, since the single-shot timer has stopped.
    arm();
}

void ReminderScheduler::deliver(const QDateTime &date)
{
    QVLogInfo(QStringLiteral("Deliver scheduled notification: %1").arg(logText(date)));
    QVUserNotification notification;
    notification.title = qv::localize(QStringLiteral("Ordalo"));
    notification.subtitle = qv::localize(QStringLiteral("Are there documents waiting to be filed?"));
    notification.userInfo = {{QStringLiteral("reminder"), true}};
    notification.actionButtonTitle = qv::localize(QStringLiteral("Do Begin"));
    notification.playsSound = true;
    QVUserNotificationCenter::defaultCenter()->deliverNotification(notification);
}

void ReminderScheduler::save()
{
    QVariantList dates;
    // Dates go to the file in UTC; the constructor reads them back as QDateTime values.
    for (const QDateTime &date : m_scheduled)
        dates.append(date.toUTC());
    QDir().mkpath(QFileInfo(m_statePath).absolutePath());
    QVError error;
    if (!QVPropertyList::writeFile(m_statePath, QVariantMap{{kScheduledKey, dates}}, QVPropertyList::Format::Xml,
                                   &error))
        QVLogError(QStringLiteral("Scheduled notifications not kept: %1").arg(error.toString()));
}
