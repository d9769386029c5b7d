// date: runs the kit's date readers, formatters and calendar arithmetic; instants print as ISO 8601 in UTC.
//   date rfc822|rfc3339|internet|iso|human|unix TEXT
//   date pattern TEXT PATTERN          (en_US_POSIX, UTC)
//   date format INSTANT [PATTERN] [LOCALE]
//   date style INSTANT none|short|medium|long|full
//   date days-since INSTANT OTHER
//   date calendar INSTANT              (starts, ends, components and working days in the local zone)
#include "ToolCommand.h"

#include "kit/Date.h"

namespace {

// Printed for every malformed call, whichever verb was meant, so it spells out the argument shape
// of each verb.
const QString s_dateUsage = QStringLiteral(
    "date rfc822|rfc3339|internet|iso|human|unix TEXT | pattern TEXT PATTERN | format INSTANT [PATTERN] [LOCALE] | "
    "style INSTANT STYLE | days-since INSTANT OTHER | calendar INSTANT");

// Shared by all the parsing verbs: an invalid result prints "no date" on stderr with status 1
// instead of an ISO string, so a text the reader rejects never shows as a date.
int printInstant(const QDateTime &date)
{
    if (!date.isValid()) {
        tool::err(QStringLiteral("no date"));
        return 1;
    }
    tool::out(qv::iso8601String(date));
    return 0;
}

// An instant from the command line: the program's ISO form, else anything the human reader takes.
QDateTime instantArgument(const QString &text)
{
    const QDateTime iso = qv::dateFromISO8601String(text);
    return iso.isValid() ? iso : qv::dateFromHumanString(text);
}

int runDate(const QStringList &args)
{
    // Every verb needs at least its text after the verb, so fewer than two words is a usage error
    // before at(1) is read.
    if (args.size() < 2)
        return tool::usageError(s_dateUsage);
    const QString &verb = args.at(0);
    const QString &text = args.at(1);
    // The plain parsing verbs read only args[1] and ignore any further words, unlike pattern,
    // which needs exactly its text and pattern.
    if (verb == QLatin1String("rfc822"))
        return printInstant(qv::dateFromRFC822String(text));
    if (verb == QLatin1String("rfc3339"))
        return printInstant(qv::dateFromRFC3339String(text));
    if (verb == QLatin1String("internet"))
        return printInstant(qv::dateFromInternetDateTimeString(text));
    if (verb == QLatin1String("iso"))
        return printInstant(qv::dateFromISO8601String(text));
    if (verb == QLatin1String("human"))
        return printInstant(qv::dateFromHumanString(text));
    if (verb == QLatin1String("unix"))
        return printInstant(qv::dateFromUNIXTimestampString(text));
    // With a wrong word count, pattern falls through, is not an instant verb, and so ends as a
    // usage error.
    if (verb == QLatin1String("pattern") && args.size() == 3)
        return printInstant(qv::dateFromString(text, args.at(2)));

    static const QStringList instantVerbs = {QStringLiteral("format"), QStringLiteral("style"),
                                             QStringLiteral("days-since"), QStringLiteral("calendar")};
    if (!instantVerbs.contains(verb))
        return tool::usageError(s_dateUsage);
    // The instant is read once for the four instant verbs; an unreadable one is reported with
    // status 1, while an unreadable OTHER of days-since is a usage error instead.
    const QDateTime instant = instantArgument(text);
    if (!instant.isValid()) {
        tool::err(QStringLiteral("not an instant: %1").arg(text));
        return 1;
    }
    // format takes two to four words; value() hands an absent pattern or locale on as an empty
    // string.
    if (verb == QLatin1String("format") && args.size() <= 4) {
        tool::out(qv::formatDate(instant, args.value(2), args.value(3)));
        return 0;
    }
    if (verb == QLatin1String("style") && args.size() == 3) {
        static const QStringList styles = {QStringLiteral("none"), QStringLiteral("short"), QStringLiteral("medium"),
                                           QStringLiteral("long"), QStringLiteral("full")};
        // The position in this list is cast to DateStyle, so "medium" becomes style 2 and the list
        // has to keep the enum's order.
        const qsizetype style = styles.indexOf(args.at(2));
        if (style < 0)
            return tool::usageError(s_dateUsage);
        tool::out(qv::formatDateWithStyle(instant, qv::DateStyle(style)));
        return 0;
    }
    if (verb == QLatin1String("days-since") && args.size() == 3) {
        const QDateTime other = instantArgument(args.at(2));
        if (!other.isValid())
            return tool::usageError(s_dateUsage);
        tool::out(QString::number(qv::daysSince(instant, other)));
        return 0;
    }
    if (verb == QLatin1String("calendar") && args.size() == 2) {
        // Rows print in this order as "name ISO", each computed from the same instant.
        const QList<std::pair<const char *, QDateTime>> rows = {
            {"dayStart", qv::dayStart(instant)},
            {"dayEnd", qv::dayEnd(instant)},
            {"weekStart", qv::weekStart(instant)},
            {"weekEnd", qv::weekEnd(instant)},
            {"monthStart", qv::monthStart(instant)},
            {"monthEnd", qv::monthEnd(instant)},
            {"yearStart", qv::yearStart(instant)},
            {"yearEnd", qv::yearEnd(instant)},
            {"firstWorkingDayInMonth(9)", qv::firstWorkingDayInMonth(instant, 9, instant)},
            {"lastWorkingDayInMonth(9)", qv::lastWorkingDayInMonth(instant, 9, instant)},
        };
        for (const auto &[name, date] : rows)
            tool::out(QStringLiteral("%1 %2").arg(QLatin1String(name), qv::iso8601String(date)));
        tool::out(QStringLiteral("dayOfWeek %1").arg(qv::dayOfWeek(instant)));
        tool::out(QStringLiteral("weekOfYear %1").arg(qv::weekOfYear(instant)));
        return 0;
    }
    // An instant verb reaches here only when its word count does not fit, for example "calendar X
    // Y".
    return tool::usageError(s_dateUsage);
}

} // namespace

ORDALO_TOOL_COMMAND("date", "date rfc822|rfc3339|internet|iso|human|unix|pattern|format|style|days-since|calendar ...",
                    ToolApp::Core, runDate);
