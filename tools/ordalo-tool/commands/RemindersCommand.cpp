// reminders [--state FILE] [--now ISO] [--active 0|1] [--end-of N] [--period N] [--launch]: the filing reminders as
// the program keeps them (FILE: the program's reminders.plist in its state folder), the one a start would show at
// once, and the dates a start schedules, from the user defaults unless given. --launch does what a start does:
// writes the schedule into FILE and shows the missed reminder on the desktop.
#include "ToolCommand.h"

#include "app/QVAppDelegate.h"
#include "app/ReminderScheduler.h"

#include "platform/defaults/QVUserDefaults.h"

#include "kit/Date.h"
#include "kit/QVLogFormatter.h"

#include <QDir>

namespace {

const QString s_remindersUsage =
    QStringLiteral("reminders [--state FILE] [--now ISO] [--active 0|1] [--end-of N] [--period N] [--launch]");

QString text(const QDateTime &date)
{
    return qv::formatDate(date, QStringLiteral("yyyy-MM-dd HH:mm EEE"));
}

int runReminders(const QStringList &args)
{
    // The program's state folder, beside the tool's own.
    QString state = QDir::cleanPath(QVLogFormatter::logFolder() + QStringLiteral("/../../Ordalo/reminders.plist"));
    QDateTime now = QDateTime::currentDateTime();
    // The program's user defaults, with the values it registers where the user set none.
    QVUserDefaults::standardUserDefaults().registerDefaults(QVAppDelegate::registeredDefaults(QString()));
    ReminderSettings settings = ReminderSettings::fromUserDefaults();
    bool launch = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &option = args.at(i);
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        if (option == QLatin1String("--state") && hasValue) {
            state = args.at(++i);
        } else if (option == QLatin1String("--now") && hasValue) {
            now = QDateTime::fromString(args.at(++i), Qt::ISODate);
            ok = now.isValid();
        } else if (option == QLatin1String("--active") && hasValue) {
            settings.active = args.at(++i).toInt(&ok) != 0;
        } else if (option == QLatin1String("--end-of") && hasValue) {
            settings.endOf = args.at(++i).toInt(&ok);
        } else if (option == QLatin1String("--period") && hasValue) {
            settings.period = args.at(++i).toInt(&ok);
        } else if (option == QLatin1String("--launch")) {
            launch = true;
        } else {
            ok = false;
        }
        if (!ok)
            return tool::usageError(s_remindersUsage);
    }

    ReminderScheduler scheduler(state);
    scheduler.setClock([now] { return now; });
    scheduler.setSettingsReader([settings] { return settings; });
    tool::out(QStringLiteral("State: %1").arg(state));
    tool::out(QStringLiteral("Settings: active=%1 end-of=%2 period=%3")
                  .arg(settings.active ? 1 : 0)
                  .arg(settings.endOf)
                  .arg(settings.period));
    const QList<QDateTime> kept = scheduler.scheduledDates();
    tool::out(QStringLiteral("Kept: %1").arg(kept.size()));
    for (const QDateTime &date : kept)
        tool::out(QStringLiteral("  ") + text(date));
    const std::optional<QDateTime> missed = ReminderScheduler::missedReminder(kept, now, settings.active);
    tool::out(QStringLiteral("Missed, shown at start: %1").arg(missed ? text(*missed) : QStringLiteral("none")));
    const QList<QDateTime> scheduled =
        settings.active ? ReminderScheduler::reminderDates(now, settings.endOf, settings.period) : QList<QDateTime>();
    tool::out(QStringLiteral("Scheduled at start: %1").arg(scheduled.size()));
    for (const QDateTime &date : scheduled)
        tool::out(QStringLiteral("  ") + text(date));
    if (launch) {
        scheduler.installRemindersAtLaunch();
        const QDateTime wake = scheduler.nextWakeDate();
        tool::out(QStringLiteral("Written; next wake: %1").arg(wake.isValid() ? text(wake) : QStringLiteral("none")));
    }
    return 0;
}

} // namespace

ORDALO_TOOL_COMMAND("reminders",
                    "reminders [--state FILE] [--now ISO] [--active 0|1] [--end-of N] [--period N] [--launch]",
                    ToolApp::Core, [](const QStringList &args) { return runReminders(args); });
