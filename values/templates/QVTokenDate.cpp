#include "values/templates/QVTokenDate.h"

#include "values/QVRelativeDateTransformer.h"
#include "values/QVShortDateTransformer.h"

#include "kit/QVCoercion.h"
#include "kit/QVDate.h"

#include <QDateTime>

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
        static const QVShortDateTransformer s_shortDates;
        return s_shortDates.transformedValue(date).toString();
    }
    if (option == QLatin1String("relative")) {
        static const QVRelativeDateTransformer s_relativeDates;
        return s_relativeDates.transformedValue(date).toString();
    }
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
    // English names whatever the user's language, so file names do not change with it.
    return qv::formatDate(date, pattern, QStringLiteral("en_US"));
}

QVariant QVTokenDate::sampleValue() const
{
    return QDateTime::currentDateTimeUtc();
}
