#pragma once
// The kit's value coercions, truth test and null handling over QVariant, the dictionary additions over
// QVariantMap, and the matching of window-layout attribute keys. Values from property lists, JSON,
// settings and pasteboards pass through these, so they decide what counts as true, empty and a number.
//
// Two "no value" forms are kept apart: nil is an invalid QVariant, the null object is
// QVariant::fromValue(nullptr) (what JSON null and a property list's null become). QVariant::isNull()
// is true for both, so use isNil() and isNullObject() instead.

#include "kit/QVDecimal.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

class QObject;

namespace qv {

// Null handling.
inline QVariant nullObject()
{
    return QVariant::fromValue(nullptr);
}
inline bool isNil(const QVariant &value)
{
    return !value.isValid();
}
bool isNullObject(const QVariant &value);
// False for the null object and for nil; true for every other value.
bool isNotNull(const QVariant &value);
// Nil for the null object, else the value itself.
QVariant nilOrObject(const QVariant &value);
// True for a text, list or map (not the null object) with a non-zero length or count.
bool isNotEmpty(const QVariant &value);
// The value's class name ("QString", "QVariantMap", the QObject's class name); "" for nil.
QString className(const QVariant &value);
// True for booleans, integers and floating-point numbers; the decimal counts too.
bool isNumber(const QVariant &value);
// True for booleans, integers and floating-point numbers, without the decimal (which travels as text).
bool isPlainNumber(const QVariant &value);
// True for a value a property list can hold: text, number, boolean, date, bytes, and lists and maps of those.
bool isPropertyListValue(const QVariant &value);

// Coercions. Nil and the null object give false, 0, "" (or nothing) unless stated.
// Number: non-zero; text: after white space, a sign and zeros, a leading Y, y, T, t or 1-9.
bool toBool(const QVariant &value);
// Number: integer part; text: white space, a sign, the longest run of digits (clamped to 64 bits).
qint64 toInt(const QVariant &value);
inline qint64 toLong(const QVariant &value)
{
    return toInt(value);
}
inline qint64 toLongLong(const QVariant &value)
{
    return toInt(value);
}
// Number: unsigned value; text: the leading decimal digits (after white space), clamped to 64 bits.
quint64 toUnsignedLongLong(const QVariant &value);
// Number: its value; text: the longest leading decimal number ("." and an optional exponent);
// date: seconds since 1970.
double toDouble(const QVariant &value);
inline float toFloat(const QVariant &value)
{
    return static_cast<float>(toDouble(value));
}
// Text as is; number as plain text; date as whole seconds since 1970; bytes decoded as UTF-8 (a null
// QString, i.e. nil, when they are not valid UTF-8); the null object and nil as ""; other values by
// their text or description.
QString toString(const QVariant &value);
// toString(), but a null QString when that is empty.
QString toStringNotEmpty(const QVariant &value);
// The text of the value, or `fallback` when that is empty.
QString stringDefault(const QVariant &value, const QString &fallback);
// A decimal as it is; anything else the decimal read from toString() with "." as separator, NaN when
// that is no number (nil and the null object too: test isNil() first where the two must differ).
QVDecimal toDecimalNumber(const QVariant &value);
// Bytes as they are; the null object as empty bytes; anything else the UTF-8 of toString().
QByteArray toData(const QVariant &value);
// A date as it is; a text holding "-" or ":" read by dateFromHumanString (the first date in it: ISO 8601
// with or without time, fraction and offset, a bare day at local noon, mail dates, "5. März 2024" and
// the other human forms); any other text and a number as seconds since 1970. An invalid QDateTime when
// there is no date.
QDateTime toDate(const QVariant &value);

// The one truth test: nil, the null object, zero, empty texts, bytes and collections, and invalid
// URLs are false; a decimal is false for zero and not-a-number; any other value is true.
bool isTrue(const QVariant &value);

// A new number: the value's 64-bit integer plus `amount`.
QVariant plus(const QVariant &number, qint64 amount);

// Dictionary additions.
inline qsizetype len(const QVariantMap &dictionary)
{
    return dictionary.size();
}
// The value for `key`, with the null object answered as nil.
QVariant key(const QVariantMap &dictionary, const QString &key);
// key(), or `fallback` when that is nil.
QVariant key(const QVariantMap &dictionary, const QString &key, const QVariant &fallback);
// The value of the first of `keys` for which key() is not nil; nil when none.
QVariant keys(const QVariantMap &dictionary, const QStringList &keys);
// True when `key` has any value, the null object included.
bool has(const QVariantMap &dictionary, const QString &key);
// A copy with `other`'s entries added over `dictionary`'s.
QVariantMap mergeDict(const QVariantMap &dictionary, const QVariantMap &other);
// A copy, or nothing when the contents are not all property-list values. (Qt containers are values,
// so every copy is already independent and mutable.)
std::optional<QVariantMap> deepMutableCopy(const QVariantMap &dictionary);
// A copy without the members whose value is the null object, nested maps stripped likewise;
// lists are left as they are.
QVariantMap copyWithNullsStripped(const QVariantMap &dictionary);
// The non-nil results of `block` for each key and value, in key order.
QVariantList qvFlatten(const QVariantMap &dictionary,
                       const std::function<QVariant(const QString &, const QVariant &)> &block);
// Sets every property that the object's own class declares (not its base classes') and that the
// dictionary has a value for.
void mapValuesToObject(const QVariantMap &dictionary, QObject *object);
// The object's own declared properties by name, keeping only values that can be stored (no object pointers).
QVariantMap dictionaryWithValuesOfObject(const QObject *object);
// Reads `key` through toInt (missing or null counts as 0), stores that plus 1 and answers it.
qint64 incrementCounterForKey(QVariantMap &dictionary, const QString &key);
// Sets `key` to `value`; does nothing when the key is null or the value is nil.
void keySet(QVariantMap &dictionary, const QString &key, const QVariant &value);

// Window-layout attributes: one entry of the matching table, its keys in lower case.
struct IBKeyEntry {
    QStringList keys;
    std::function<void()> callback;
};
// The attribute key with a leading "IB" and then a leading "$" cut off, lower-cased.
QString normalizedIBKey(const QString &key);
// Calls, once, the callback of the first entry one of whose keys equals normalizedIBKey(key);
// answers whether one matched. Unknown keys are ignored.
bool handleIBKey(const QString &key, const QList<IBKeyEntry> &matching);

} // namespace qv
