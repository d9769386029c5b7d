/*
 * Renders a counter value for a name template as plain text, or left-padded with zeros to the
 * width named by the option. The options offered are widths 1 to kMaxWidth. The sample is the
 * library's reference counter, or 1 when none is set.
 */
#include "values/templates/QVTokenCounter.h"

#include "kit/Coercion.h"

#include <algorithm>

QVariantList QVTokenCounter::options() const
{
    QVariantList entries;
    for (int width = 1; width <= kMaxWidth; ++width)
        entries.append(optionEntry(QString::number(width), QStringLiteral("%@")));
    return entries;
}

QString QVTokenCounter::stringForValue(const QVariant &value, const QString &option) const
{
    if (!value.isValid() || qv::isNullObject(value))
        return {};
    const qint64 width = qv::toInt(option);
    // Widths below 2 cannot pad anything: 7 with option "1" stays "7".
    if (width < 2)
        return qv::toString(value);
    // The width comes from stored data: a huge one must not make a huge name.
    const int padded = int(std::min<qint64>(width, kMaxWidth));
    // %0*lld pads with zeros to at least `padded` digits: 42 with option "5" gives "00042". A
    // value with more digits than the width keeps them all.
    return QString::asprintf("%0*lld", padded, static_cast<long long>(qv::toInt(value)));
}

QVariant QVTokenCounter::sampleValue() const
{
    const QVariant counter = librarySetting(QStringLiteral("referenceCounter"));
    return counter.isValid() && !qv::isNullObject(counter) ? QVariant(qv::toInt(counter)) : QVariant(1);
}
