/*
 * Renders a date for a name template. The short and relative forms go through one shared
 * transformer each. Every other option picks a pattern that is formatted in US English through a
 * per-thread cache. A missing or unreadable date gives an empty text, and the sample is the
 * current moment in UTC.
 */
#include "values/templates/QVTokenDate.h"

#include "values/QVRelativeDateTransformer.h"
#include "values/QVShortDateTransformer.h"

#include "kit/Coercion.h"
#include "kit/Date.h"
#include "kit/IcuBridge.h"

#include <QDateTime>
#include <QHash>

#include <utility>

namespace {

// The names of many documents format the same days (an export names every document): each text is kept per thread
// for its moment and pattern while the local zone stays the same.
QString tokenDateFormatted(const QDateTime &date, const QString &pattern)
{
    // The cache is emptied whole once it reaches this many entries, so a long export cannot grow
    // it without bound.
    constexpr qsizetype kMostKept = 4096;
    thread_local QByteArray t_zone;
    thread_local QHash<std::pair<qint64, QString>, QString> t_texts;
    const QByteArray zone = qv::localZoneId();
    // A change of the local zone clears every kept text, since the same moment can fall on another
    // day in the new zone.
    if (zone != t_zone || t_texts.size() >= kMostKept) {
        t_texts.clear();
        t_zone = zone;
    }
    // The key is the exact millisecond plus the pattern, so two moments on the same day are kept
    // as separate entries.
    const std::pair<qint64, QString> key(date.toMSecsSinceEpoch(), pattern);
    if (const auto found = t_texts.constFind(key); found != t_texts.constEnd())
        return *found;
    // English names whatever the user's language, so file names do not change with it.
    QString text = qv::formatDate(date, pattern, QStringLiteral("en_US"));
    t_texts.insert(key, text);
    return text;
}

} // namespace

QVariantList QVTokenDate::options() const
{
    return {
        optionEntry(QStringLiteral("iso"), QStringLiteral("ISO: %@")),
        optionEntry(QStringLiteral("short"), QStringLiteral("Localized: %@")),
        optionEntry(QStringLiteral("year"), QStringLiteral("Year: %@")),
        optionEntry(QStringLiteral("month"), QStringLiteral("Month: %@")),
        optionEntry(QStringLiteral("day"), QStringLiteral("Day: %@")),
        optionEntry(QStringLiteral("week"), QStringLiteral("Week: %@")),
        optionEntry(QStringLiteral("weekday"), QStringLiteral("Weekday: %@")),
        optionEntry(QStringLiteral("quarter"), QStringLiteral("Quarter: %@")),
    };
}

QString QVTokenDate::stringForValue(const QVariant &value, const QString &option) const
{
    if (!value.isValid() || qv::isNullObject(value))
        return {};
    const QDateTime date = qv::toDate(value);
    if (!date.isValid())
        return {};
    if (option == QLatin1String("short")) {
        // A function-local static is built once, even when several threads call at the same time,
        // and is then shared by every call.
        static const QVShortDateTransformer s_shortDates;
        return s_shortDates.transformedValue(date).toString();
    }
    // "relative" is not among the offered options, but it is still honoured when a stored template
    // names it.
    if (option == QLatin1String("relative")) {
        static const QVRelativeDateTransformer s_relativeDates;
        return s_relativeDates.transformedValue(date).toString();
    }
    // The ISO day is used for "iso", for an empty option and for any unknown one.
    QString pattern = QStringLiteral("yyyy-MM-dd");
    if (option == QLatin1String("year"))
        pattern = QStringLiteral("yyyy");
    else if (option == QLatin1String("month"))
        pattern = QStringLiteral("MM");
    else if (option == QLatin1String("day"))
        pattern = QStringLiteral("dd");
    else if (option == QLatin1String("week"))
        pattern = QStringLiteral("ww");
    else if (option == QLatin1String("weekday"))
        pattern = QStringLiteral("EEEE");
    else if (option == QLatin1String("quarter"))
        pattern = QStringLiteral("qq");
    // Every pattern, the ISO default included, goes through the cache, so repeated names of the
    // same moment are formatted only once per thread.
    return tokenDateFormatted(date, pattern);
}

QVariant QVTokenDate::sampleValue() const
{
    return QDateTime::currentDateTimeUtc();
}
