/*
 * Turns a valid QDateTime into ICU's medium relative date text with no time part; any other value
 * gives an empty QVariant.
 */
#include "window/values/QVRelativeDateTransformer.h"

#include "window/values/QVICUFormat.h"

#include <QDateTime>

QVariant QVRelativeDateTransformer::transformedValue(const QVariant &value) const
{
    if (value.metaType() != QMetaType::fromType<QDateTime>() || !value.toDateTime().isValid())
        return {};
    return QVICUFormat::formatDate(value.toDateTime(), QVICUFormat::Style::MediumRelative, QVICUFormat::Style::None);
}
