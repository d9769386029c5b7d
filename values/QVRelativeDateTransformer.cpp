/*
 * Formats valid dates in the medium relative style with no time part; anything else, including an
 * invalid date, gives nil.
 */
#include "values/QVRelativeDateTransformer.h"

#include "values/ICUFormat.h"

#include <QDateTime>

QVariant QVRelativeDateTransformer::transformedValue(const QVariant &value) const
{
    if (value.metaType() != QMetaType::fromType<QDateTime>() || !value.toDateTime().isValid())
        return {};
    return ICUFormat::formatDate(value.toDateTime(), ICUFormat::Style::MediumRelative, ICUFormat::Style::None);
}
