/*
 * Implements the QVariantList side of the collection additions: ordering, key-path lookup,
 * grouping, placeholder formatting, joining and numeric aggregates. compareValues is the one
 * ordering shared by sorted, qvSortBy, minValue and maxValue. valueForKeyPath is the lookup that
 * qvSortBy and qvGroupBy apply to each element. Sums go through toDecimalNumber and texts through
 * toString, so the coercion rules decide how mixed values behave.
 */
#include "kit/Collections.h"

#include "kit/Coercion.h"

#include <QObject>
#include <QVariantMap>

namespace qv {

namespace {

// QVariant::compare, with values that cannot be ordered taken as equal.
int compareValues(const QVariant &a, const QVariant &b)
{
    // Both sides are compared as decimals when either one is a QVDecimal, so a decimal is ordered
    // by value against a plain integer or double.
    if (isNumber(a) && isNumber(b) &&
        (a.metaType() == QMetaType::fromType<QVDecimal>() || b.metaType() == QMetaType::fromType<QVDecimal>()))
        return toDecimalNumber(a).compare(toDecimalNumber(b));
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    // Unordered and equal both give 0, and the stable sorts below then keep such elements in their
    // list order.
    return 0;
}

} // namespace

QVariantList sorted(const QVariantList &list)
{
    QVariantList result = list;
    std::stable_sort(result.begin(), result.end(),
                     [](const QVariant &a, const QVariant &b) { return compareValues(a, b) < 0; });
    return result;
}

QVariantList qvSortBy(const QVariantList &list, const QString &keyPath)
{
    // Each key is looked up once per element, not again on every comparison.
    QList<std::pair<QVariant, QVariant>> keyed;
    keyed.reserve(list.size());
    for (const QVariant &element : list)
        keyed.append({valueForKeyPath(element, keyPath), element});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return compareValues(b.first, a.first) < 0; });
    QVariantList result;
    result.reserve(keyed.size());
    for (const auto &pair : std::as_const(keyed))
        result.append(pair.second);
    return result;
}

QVariantList qvGroupBy(const QVariantList &list, const QString &keyPath,
                       const std::function<QVariant(const QVariantList &group)> &block)
{
    // nilOrObject turns the null object into nil, which the template treats as nothing, so such
    // elements join no group.
    return qvGroupBy(
        list, [&](const QVariant &element) { return nilOrObject(valueForKeyPath(element, keyPath)); }, block);
}

void addObjectIfNotNil(QVariantList &list, const QVariant &value)
{
    // Only nil is dropped; the null object is a valid QVariant and is appended.
    if (value.isValid())
        list.append(value);
}

QString formatWithArguments(const QString &format, const QVariantList &arguments)
{
    QString result;
    result.reserve(format.size());
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        const auto isDigit = [&format](qsizetype at) {
            return at < format.size() && format.at(at) >= u'0' && format.at(at) <= u'9';
        };
        // A placeholder takes one or two digits and may not start with 0, so "%0" and "%05" are
        // copied as written.
        if (c == u'%' && isDigit(i + 1) && format.at(i + 1) != u'0') {
            const qsizetype end = isDigit(i + 2) ? i + 3 : i + 2;
            const int number = QStringView(format).mid(i + 1, end - i - 1).toInt();
            // "%12" with three arguments fails here and its characters are copied one by one;
            // number is at least 1, so number - 1 is a valid index.
            if (number <= arguments.size()) {
                result.append(toString(arguments.at(number - 1)));
                // This skips the placeholder's digits; the loop's ++i then moves past the last
                // one.
                i = end - 1;
                continue;
            }
        }
        result.append(c);
    }
    return result;
}

QString join(const QVariantList &list, const QString &separator)
{
    QStringList texts;
    texts.reserve(list.size());
    for (const QVariant &element : list)
        texts.append(toString(element));
    return texts.join(separator);
}

std::optional<QVariantList> deepMutableCopy(const QVariantList &list)
{
    if (!isPropertyListValue(list))
        return std::nullopt;
    return list;
}

QVDecimal sumValue(const QVariantList &numbers)
{
    QVDecimal sum;
    for (const QVariant &number : numbers)
        sum += toDecimalNumber(number);
    return sum;
}

QVDecimal averageValue(const QVariantList &numbers)
{
    // The empty case is answered before dividing, so it gives NaN rather than a division by zero.
    if (numbers.isEmpty())
        return QVDecimal::notANumber();
    return sumValue(numbers) / QVDecimal(numbers.size());
}

QVariant minValue(const QVariantList &numbers)
{
    // min_element keeps the first of equal smallest values, and values that cannot be ordered
    // count as equal.
    const auto found = std::min_element(numbers.cbegin(), numbers.cend(),
                                        [](const QVariant &a, const QVariant &b) { return compareValues(a, b) < 0; });
    return found == numbers.cend() ? QVariant() : *found;
}

QVariant maxValue(const QVariantList &numbers)
{
    // max_element likewise answers the first of equal largest values.
    const auto found = std::max_element(numbers.cbegin(), numbers.cend(),
                                        [](const QVariant &a, const QVariant &b) { return compareValues(a, b) < 0; });
    return found == numbers.cend() ? QVariant() : *found;
}

QVariant valueForKeyPath(const QVariant &value, const QString &keyPath)
{
    if (keyPath.isEmpty())
        return value;
    QVariant current = value;
    // "a.b" is two steps; an empty step, as in "a..b", looks up the empty key.
    const QStringList steps = keyPath.split(QLatin1Char('.'));
    for (const QString &step : steps) {
        if (!current.isValid())
            return QVariant();
        const int type = current.metaType().id();
        if (type == QMetaType::QVariantMap) {
            current = current.toMap().value(step);
        } else if (type == QMetaType::QVariantHash) {
            current = current.toHash().value(step);
        } else if (current.metaType().flags() & QMetaType::PointerToQObject) {
            const QObject *object = current.value<QObject *>();
            // A null object pointer gives nil, and so does a property the object lacks, which ends
            // the path at the next step.
            current = object ? object->property(step.toUtf8().constData()) : QVariant();
        } else {
            // Any other value, a list included, ends the path with nil.
            return QVariant();
        }
    }
    return current;
}

} // namespace qv
