// periods [--locale NAME] --date YYYY-MM-DD [--n MONTHS] [--predicate]: the journal period title of a date for
// periods of 1, 3 (default), 4 or 6 months, and with --predicate the predicate of that period.
// periods [--locale NAME] --date YYYY-MM-DD --reminders END_OF PERIOD: the six reminder dates from that day.
#include "ToolCommand.h"

#include "app/QVGlobal.h"
#include "app/ReminderScheduler.h"

#include "kit/Date.h"

#include <QLocale>

namespace {

const QString s_periodsUsage =
    QStringLiteral("periods [--locale NAME] --date YYYY-MM-DD [--n MONTHS] [--predicate] | --reminders END_OF PERIOD");

// The date is fixed at 12:00 on the given day.
int runPeriods(const QStringList &args)
{
    QDateTime date;
    int months = 3;
    bool predicate = false;
    int endOf = -1;
    int period = -1;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &option = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (option == QLatin1String("--locale") && hasValue) {
            // The locale is set as the default at once. It applies to the period titles and to the
            // weekday names of reminders.
            QLocale::setDefault(QLocale(args.at(++i)));
        } else if (option == QLatin1String("--date") && hasValue) {
            const QDate day = QDate::fromString(args.at(++i), Qt::ISODate);
            if (!day.isValid())
                return tool::usageError(s_periodsUsage);
            date = QDateTime(day, QTime(12, 0));
        } else if (option == QLatin1String("--n") && hasValue) {
            // --n is not checked here. A month count with no period gives an empty title, which is
            // reported below with status 1.
            months = args.at(++i).toInt();
        } else if (option == QLatin1String("--predicate")) {
            predicate = true;
        } else if (option == QLatin1String("--reminders") && i + 2 < args.size()) {
            endOf = args.at(++i).toInt();
            period = args.at(++i).toInt();
        } else {
            return tool::usageError(s_periodsUsage);
        }
    }
    if (!date.isValid())
        return tool::usageError(s_periodsUsage);
    QVGlobal *global = QVGlobal::sharedObject();
    // A period of 0 or more chooses reminder mode, and --n and --predicate are then ignored.
    if (period >= 0) {
        const QList<QDateTime> reminders = ReminderScheduler::reminderDates(date, endOf, period);
        for (const QDateTime &reminder : reminders)
            tool::out(qv::formatDate(reminder, QStringLiteral("yyyy-MM-dd HH:mm EEE")));
        return 0;
    }
    const QString title = global->titleForDate(date, months);
    if (title.isEmpty()) {
        tool::err(QStringLiteral("no period of %1 months").arg(months));
        return 1;
    }
    tool::out(title);
    if (predicate)
        tool::out(global->predicateForDate(date, months).toString());
    return 0;
}

} // namespace

ORDALO_TOOL_COMMAND("periods",
                    "periods [--locale NAME] --date YYYY-MM-DD [--n MONTHS] [--predicate] | --reminders END_OF PERIOD",
                    ToolApp::Core, [](const QStringList &args) { return runPeriods(args); });
