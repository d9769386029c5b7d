#pragma once
// The kit's collection additions: functional-style mapping, filtering, finding, sorting by a comes-before
// callback, grouping, slicing with negative indexes and popping, over QList and QSet (templates) and over
// QVariantList where elements are looked up by key path. None changes its argument except pop().
//
// "Nothing" is std::nullopt for the typed forms; a callback may also answer an invalid QVariant or a null
// pointer to mean nothing, and such results are left out of qvMap() and qvGroupBy().

#include "kit/QVDecimal.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <algorithm>
#include <concepts>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace qv {

namespace detail {
// How a callback's answer tells "nothing": std::optional, invalid QVariant, null pointer; other types never.
template <typename R> struct MapResult {
    using Type = R;
    static bool present(const R &) { return true; }
    static Type take(R &&value) { return std::move(value); }
};
template <typename R> struct MapResult<std::optional<R>> {
    using Type = R;
    static bool present(const std::optional<R> &value) { return value.has_value(); }
    static Type take(std::optional<R> &&value) { return std::move(*value); }
};
template <> struct MapResult<QVariant> {
    using Type = QVariant;
    static bool present(const QVariant &value) { return value.isValid(); }
    static Type take(QVariant &&value) { return std::move(value); }
};
template <typename R> struct MapResult<R *> {
    using Type = R *;
    static bool present(R *value) { return value != nullptr; }
    static Type take(R *&&value) { return value; }
};
template <typename T, typename F>
using MapResultOf = MapResult<std::remove_cvref_t<std::invoke_result_t<F, const T &>>>;
} // namespace detail

template <typename T> qsizetype len(const QList<T> &list)
{
    return list.size();
}

// The element at `index`; nothing when it is negative or not below the count.
template <typename T> std::optional<T> at(const QList<T> &list, qsizetype index)
{
    if (index < 0 || index >= list.size())
        return std::nullopt;
    return list.at(index);
}

template <typename T> std::optional<T> first(const QList<T> &list)
{
    return at(list, 0);
}

template <typename T> std::optional<T> last(const QList<T> &list)
{
    return at(list, list.size() - 1);
}

// The slice rule shared by lists and texts: negative indexes count from the end, `to` == 0 means the end,
// `to` is cut to the count. A start further back than the first element counts from the first element,
// so a slice never reaches outside. Answers the start and the length (0 for an empty slice).
constexpr std::pair<qsizetype, qsizetype> sliceBounds(qsizetype count, qsizetype from, qsizetype to)
{
    if (count == 0 || from >= count)
        return {0, 0};
    if (from < 0)
        from = std::max<qsizetype>(from + count, 0);
    if (to == 0)
        to = count;
    else if (to < 0)
        to += count;
    to = std::min(to, count);
    if (from >= to)
        return {0, 0};
    return {from, to - from};
}

template <typename T> QList<T> sliceFrom(const QList<T> &list, qsizetype from, qsizetype to)
{
    const auto [start, length] = sliceBounds(list.size(), from, to);
    return length > 0 ? list.mid(start, length) : QList<T>();
}

// The callback's results in element order; results that are nothing are left out.
template <typename T, typename F> auto qvMap(const QList<T> &list, F &&block)
{
    using Result = detail::MapResultOf<T, F>;
    QList<typename Result::Type> mapped;
    mapped.reserve(list.size());
    for (const T &element : list) {
        auto value = block(element);
        if (Result::present(value))
            mapped.append(Result::take(std::move(value)));
    }
    return mapped;
}

// The elements for which the callback answers true, in order.
template <typename T, typename F> QList<T> qvFilter(const QList<T> &list, F &&block)
{
    QList<T> kept;
    for (const T &element : list) {
        if (block(element))
            kept.append(element);
    }
    return kept;
}
template <typename T, typename F> QList<T> qvSelect(const QList<T> &list, F &&block)
{
    return qvFilter(list, std::forward<F>(block));
}

// The first element for which the callback answers true; later elements are not visited.
template <typename T, typename F> std::optional<T> qvAny(const QList<T> &list, F &&block)
{
    for (const T &element : list) {
        if (block(element))
            return element;
    }
    return std::nullopt;
}
template <typename T, typename F> std::optional<T> qvMatch(const QList<T> &list, F &&block)
{
    return qvAny(list, std::forward<F>(block));
}

// The last accumulator of block(accumulator, element); `initial` for an empty list.
template <typename T, typename A, typename F> A qvReduce(const QList<T> &list, A initial, F &&block)
{
    for (const T &element : list)
        initial = block(std::move(initial), element);
    return initial;
}

// Sorted by a comes-before callback: a first when before(a, b), b first when before(b, a), else equal.
// Stable, so a callback that never answers true keeps the order.
template <typename T, typename F> QList<T> qvSorted(const QList<T> &list, F &&before)
{
    QList<T> sorted = list;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const T &a, const T &b) { return bool(before(a, b)); });
    return sorted;
}

// Ascending by operator<.
template <typename T> QList<T> sorted(const QList<T> &list)
{
    QList<T> result = list;
    std::stable_sort(result.begin(), result.end());
    return result;
}
// Ascending by QVariant::compare; values that cannot be compared keep their order.
QVariantList sorted(const QVariantList &list);

// Sorted by the key the callback answers, largest first.
template <typename T, typename F>
requires std::invocable<F, const T &> QList<T> qvSortBy(const QList<T> &list, F &&keyOf)
{
    QList<T> result = list;
    std::stable_sort(result.begin(), result.end(), [&](const T &a, const T &b) { return keyOf(b) < keyOf(a); });
    return result;
}
// Sorted by the value for the key path (valueForKeyPath), largest first.
QVariantList qvSortBy(const QVariantList &list, const QString &keyPath);

// For each distinct key (in order of first appearance), calls `block` with the elements of that key in
// list order and collects its results that are not nothing. Elements whose key is nothing are left out.
template <typename T, typename K, typename F>
requires std::invocable<K, const T &>
auto qvGroupBy(const QList<T> &list, K &&keyOf, F &&block)
{
    using KeyResult = detail::MapResultOf<T, K>;
    using Key = typename KeyResult::Type;
    QList<Key> distinct;
    QList<QList<T>> groups;
    for (const T &element : list) {
        auto value = keyOf(element);
        if (!KeyResult::present(value))
            continue;
        Key key = KeyResult::take(std::move(value));
        const qsizetype index = distinct.indexOf(key);
        if (index < 0) {
            distinct.append(key);
            groups.append(QList<T>{element});
        } else {
            groups[index].append(element);
        }
    }
    using Result = detail::MapResult<std::remove_cvref_t<std::invoke_result_t<F, const QList<T> &>>>;
    QList<typename Result::Type> results;
    for (const QList<T> &group : std::as_const(groups)) {
        auto value = block(group);
        if (Result::present(value))
            results.append(Result::take(std::move(value)));
    }
    return results;
}
// Groups by the value for the key path; nil and the null object form no group.
QVariantList qvGroupBy(const QVariantList &list, const QString &keyPath,
                       const std::function<QVariant(const QVariantList &group)> &block);

template <typename T> QSet<T> set(const QList<T> &list)
{
    return QSet<T>(list.cbegin(), list.cend());
}

// Set forms: results and members as sets; equal results collapse.
template <typename T, typename F> auto qvMap(const QSet<T> &set, F &&block)
{
    using Result = detail::MapResultOf<T, F>;
    QSet<typename Result::Type> mapped;
    for (const T &member : set) {
        auto value = block(member);
        if (Result::present(value))
            mapped.insert(Result::take(std::move(value)));
    }
    return mapped;
}
template <typename T, typename F> QSet<T> qvFilter(const QSet<T> &set, F &&block)
{
    QSet<T> kept;
    for (const T &member : set) {
        if (block(member))
            kept.insert(member);
    }
    return kept;
}
template <typename T, typename F> QSet<T> qvSelect(const QSet<T> &set, F &&block)
{
    return qvFilter(set, std::forward<F>(block));
}
template <typename T, typename F> std::optional<T> qvAny(const QSet<T> &set, F &&block)
{
    for (const T &member : set) {
        if (block(member))
            return member;
    }
    return std::nullopt;
}
template <typename T, typename F> std::optional<T> qvMatch(const QSet<T> &set, F &&block)
{
    return qvAny(set, std::forward<F>(block));
}
template <typename T, typename F> QList<T> qvSorted(const QSet<T> &set, F &&before)
{
    return qvSorted(QList<T>(set.cbegin(), set.cend()), std::forward<F>(before));
}

// Removes and answers the element at `index` (negative counts from the end); nothing, and no change,
// when the index is out of range.
template <typename T> std::optional<T> pop(QList<T> &list, qsizetype index)
{
    if (index < 0)
        index += list.size();
    if (index < 0 || index >= list.size())
        return std::nullopt;
    return list.takeAt(index);
}
template <typename T> std::optional<T> popFirst(QList<T> &list)
{
    return pop(list, 0);
}
template <typename T> std::optional<T> popLast(QList<T> &list)
{
    return pop(list, -1);
}

// Appends `value` unless it is nil.
void addObjectIfNotNil(QVariantList &list, const QVariant &value);

// `format` with every "%1" … "%99" replaced by the text (toString) of that argument; a placeholder without an
// argument stays as written, and argument texts are never read as placeholders themselves.
QString formatWithArguments(const QString &format, const QVariantList &arguments);
// Appends the formatted text to a QStringList or QVariantList.
template <typename List, typename... Args> void addFormat(List &list, const QString &format, const Args &...args)
{
    [[maybe_unused]] const auto argument = []<typename A>(const A &value) {
        if constexpr (std::is_convertible_v<const A &, QString>)
            return QVariant(QString(value));
        else
            return QVariant::fromValue(value);
    };
    list.append(formatWithArguments(format, QVariantList{argument(args)...}));
}

// The target of an action: performs `action` with `argument` when it responds to it, and answers whether it did.
// This is the shape of the GUI kit's QVActionRouter::performAction, so a window object is passed as
// [object](const QString &a, const QVariant &m) { return QVActionRouter::performAction(object, a, m); }.
using QVActionTarget = std::function<bool(const QString &action, const QVariant &argument)>;

// Sends `action` to `target` once for every member, with the member as argument; members the target does not
// respond to for are passed over.
template <typename T> void qvApplyTarget(const QSet<T> &set, const QVActionTarget &target, const QString &action)
{
    if (!target)
        return;
    for (const T &member : set)
        target(action, QVariant::fromValue(member));
}

// A counted set (member → how often it is held) as its distinct members, fewest first when `ascending`.
template <typename T> QList<T> sortedArrayByCountAscending(const QHash<T, qsizetype> &counts, bool ascending)
{
    QList<T> members = counts.keys();
    std::stable_sort(members.begin(), members.end(), [&](const T &a, const T &b) {
        return ascending ? counts.value(a) < counts.value(b) : counts.value(a) > counts.value(b);
    });
    return members;
}

// The elements' texts (toString) joined by `separator`.
QString join(const QVariantList &list, const QString &separator);
// A copy, or nothing when the list is not all property-list values.
std::optional<QVariantList> deepMutableCopy(const QVariantList &list);

// Aggregates over a list of numbers (each read by toDecimalNumber): the sum (0 for an empty list),
// the mean (NaN for an empty list), the smallest and the largest element (nil for an empty list).
QVDecimal sumValue(const QVariantList &numbers);
QVDecimal averageValue(const QVariantList &numbers);
QVariant minValue(const QVariantList &numbers);
QVariant maxValue(const QVariantList &numbers);

// The value at a dotted key path: map members by key, QObject properties by name; nil when a step
// finds nothing. The empty path is the value itself.
QVariant valueForKeyPath(const QVariant &value, const QString &keyPath);

} // namespace qv
