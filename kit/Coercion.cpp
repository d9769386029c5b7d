/*
 * Converts loosely typed QVariant values into booleans, integers, doubles, text, dates, bytes and
 * decimals by one rule set: kindOf sorts each value into a Kind, and every converter switches on
 * that Kind. Nil (an invalid QVariant) and the null object (a nullptr_t value) stay apart; key,
 * keys and nilOrObject turn the null object into nil. Text is read by hand-written prefix parsers
 * that saturate or fall back instead of failing. The rest are dictionary helpers, copying of
 * QObject properties to and from maps, and matching of IB keys against hand-written tables.
 */
#include "kit/Coercion.h"

#include "kit/Assert.h"
#include "kit/Date.h"
#include "kit/QVAttributedString.h"
#include "kit/QVDecimal.h"
#include "kit/String.h"

#include <QJsonDocument>
#include <QMetaProperty>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <charconv>
#include <cmath>
#include <limits>

namespace qv {

namespace {

// Other covers every type kindOf does not name, among them QObject pointers and QDate or QTime
// values, and each converter handles it in its default branch.
enum class Kind {
    Nil,
    NullObject,
    Boolean,
    Signed,
    Unsigned,
    Floating,
    Decimal,
    Text,
    Date,
    Bytes,
    Url,
    List,
    Map,
    Other
};

// An invalid value gives Nil before any type is read. QStringList counts as List and QVariantHash
// as Map, so the converters read them through QVariant's toList and toMap conversions.
Kind kindOf(const QVariant &value)
{
    if (!value.isValid())
        return Kind::Nil;
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<std::nullptr_t>())
        return Kind::NullObject;
    if (type == QMetaType::fromType<QVDecimal>())
        return Kind::Decimal;
    switch (type.id()) {
    case QMetaType::Bool:
        return Kind::Boolean;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return Kind::Signed;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return Kind::Unsigned;
    case QMetaType::Double:
    case QMetaType::Float:
        return Kind::Floating;
    case QMetaType::QString:
        return Kind::Text;
    case QMetaType::QDateTime:
        return Kind::Date;
    case QMetaType::QByteArray:
        return Kind::Bytes;
    case QMetaType::QUrl:
        return Kind::Url;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return Kind::List;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return Kind::Map;
    default:
        return Kind::Other;
    }
}

// Index of the first non-space character: 0 for an empty text, and the text's size when it is all
// white space, so callers must check the index against size before reading.
qsizetype skipWhiteSpace(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The text integer rule: white space, a sign, the longest run of digits, saturated at the 64-bit range.
qint64 textToInteger(const QString &text)
{
    // A text with no digits, such as "abc" or a lone "-", reads as 0.
    qsizetype i = skipWhiteSpace(text);
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Accumulate as a negative number: its range reaches one further than the positive one.
    qint64 value = 0;
    bool saturated = false;
    for (; i < text.size() && isAsciiDigit(text.at(i)); ++i) {
        const int digit = text.at(i).unicode() - u'0';
        if (saturated)
            continue;
        // Keeps value * 10 - digit at or above the minimum. For "-9223372036854775808", value is
        // -922337203685477580 before the last digit 8, and (min + 8) / 10 equals it, so the step
        // lands exactly on min. With a last digit of 9 the bound becomes -922337203685477579 by
        // truncation, value is below it, and the result saturates.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (saturated)
        return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    if (negative)
        return value;
    // Negating min would overflow, so "9223372036854775808" without a minus sign gives max.
    return value == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -value;
}

// Reads no sign, so "-5" and "+5" both give 0. Overflow returns max at once: for
// "18446744073709551616", value 1844674407370955161 is above (max - 6) / 10 = 1844674407370955160.
quint64 textToUnsigned(const QString &text)
{
    qsizetype i = skipWhiteSpace(text);
    quint64 value = 0;
    for (; i < text.size() && isAsciiDigit(text.at(i)); ++i) {
        const quint64 digit = text.at(i).unicode() - u'0';
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::numeric_limits<quint64>::max();
        value = value * 10 + digit;
    }
    return value;
}

// The text number rule: the longest leading decimal number with "." and an optional exponent.
std::optional<double> textToDouble(const QString &text)
{
    // Gives nullopt only when neither the integer nor the fraction part has a digit: ".5" reads as
    // 0.5, "5." as 5, and "." or "abc" give nothing.
    qsizetype i = skipWhiteSpace(text);
    QByteArray number;
    bool negative = false;
    // The sign is taken here and applied at the end, so number holds digits only.
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    bool digits = false;
    for (; i < text.size() && isAsciiDigit(text.at(i)); ++i) {
        number.append(char(text.at(i).unicode()));
        digits = true;
    }
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        number.append('.');
        for (++i; i < text.size() && isAsciiDigit(text.at(i)); ++i) {
            number.append(char(text.at(i).unicode()));
            digits = true;
        }
    }
    if (!digits)
        return std::nullopt;
    // The exponent is kept only when it has digits, so "1e" reads as 1 and "2e+" as 2.
    if (i < text.size() && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        QByteArray exponent("e");
        if (j < text.size() && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-')))
            exponent.append(char(text.at(j++).unicode()));
        const qsizetype firstDigit = j;
        for (; j < text.size() && isAsciiDigit(text.at(j)); ++j)
            exponent.append(char(text.at(j).unicode()));
        if (j > firstDigit)
            number.append(exponent);
    }
    double value = 0;
    const auto result = std::from_chars(number.constData(), number.constData() + number.size(), value);
    // On out of range, from_chars leaves value untouched, so it is set here: "1e-400" gives 0 and
    // "1e400" gives infinity, and the sign is applied afterwards.
    if (result.ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small zero; the exponent's sign tells which.
        const bool tiny = number.contains("e-");
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

// NaN gives 0. 9223372036854775807.0 rounds to 2^63 as a double, so every value that cannot be
// cast is clamped, infinities included. The cast truncates toward zero: 2.9 gives 2 and -2.9 gives
// -2.
qint64 doubleToInteger(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

QString emptyText()
{
    // Non-null on purpose: a null QString stands for nil in toString().
    return QStringLiteral("");
}

// Boolean is written as "1" or "0". Kinds that are not numbers give the non-null empty text.
QString numberText(const QVariant &value, Kind kind)
{
    switch (kind) {
    case Kind::Boolean:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case Kind::Signed:
        return QString::number(value.toLongLong());
    case Kind::Unsigned:
        return QString::number(value.toULongLong());
    case Kind::Floating:
        if (value.metaType().id() == QMetaType::Float) {
            // Shortest text of the float itself: 0.1f is "0.1", not the digits of its double widening.
            char buffer[32];
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.toFloat()).ptr;
            return QString::fromLatin1(buffer, end - buffer);
        }
        // Shortest text that reads back to the same double: 0.1 gives "0.1".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case Kind::Decimal:
        return value.value<QVDecimal>().toString();
    default:
        return emptyText();
    }
}

// Beyond 1e14 seconds, or for NaN and infinity, the result is an invalid QDateTime. The bound
// keeps seconds * 1000 well inside llround's range. Seconds round to the nearest millisecond, in
// UTC: 1.25 gives 1250 ms.
QDateTime dateFromSeconds(double seconds)
{
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e14)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), Qt::UTC);
}

} // namespace

bool isNullObject(const QVariant &value)
{
    return kindOf(value) == Kind::NullObject;
}

// False for both nil and the null object.
bool isNotNull(const QVariant &value)
{
    return value.isValid() && !isNullObject(value);
}

QVariant nilOrObject(const QVariant &value)
{
    return isNullObject(value) ? QVariant() : value;
}

// Only non-empty text, lists and maps count. Numbers, dates and even non-empty bytes give false.
bool isNotEmpty(const QVariant &value)
{
    switch (kindOf(value)) {
    case Kind::Text:
        return !value.toString().isEmpty();
    case Kind::List:
        return !value.toList().isEmpty();
    case Kind::Map:
        return !value.toMap().isEmpty();
    default:
        return false;
    }
}

// A non-null QObject pointer gives the class of the object itself. A null one falls through to the
// pointer's meta type name.
QString className(const QVariant &value)
{
    if (!value.isValid())
        return emptyText();
    if (value.metaType().flags() & QMetaType::PointerToQObject) {
        if (const QObject *object = value.value<QObject *>())
            return QString::fromLatin1(object->metaObject()->className());
    }
    return QString::fromLatin1(value.metaType().name());
}

// Booleans count as numbers.
bool isNumber(const QVariant &value)
{
    switch (kindOf(value)) {
    case Kind::Boolean:
    case Kind::Signed:
    case Kind::Unsigned:
    case Kind::Floating:
    case Kind::Decimal:
        return true;
    default:
        return false;
    }
}

bool isPlainNumber(const QVariant &value)
{
    return isNumber(value) && kindOf(value) != Kind::Decimal;
}

// Recursive. An empty list or map passes, because all_of holds on no items. Nil, the null object,
// URLs and Other fail.
bool isPropertyListValue(const QVariant &value)
{
    switch (kindOf(value)) {
    case Kind::Text:
    case Kind::Date:
    case Kind::Bytes:
        return true;
    case Kind::List: {
        const QVariantList list = value.toList();
        return std::all_of(list.cbegin(), list.cend(), [](const QVariant &item) { return isPropertyListValue(item); });
    }
    case Kind::Map: {
        const QVariantMap map = value.toMap();
        return std::all_of(map.cbegin(), map.cend(), [](const QVariant &item) { return isPropertyListValue(item); });
    }
    default:
        return isNumber(value);
    }
}

bool toBool(const QVariant &value)
{
    const Kind kind = kindOf(value);
    switch (kind) {
    case Kind::Boolean:
        return value.toBool();
    case Kind::Signed:
        return value.toLongLong() != 0;
    case Kind::Unsigned:
        return value.toULongLong() != 0;
    case Kind::Floating:
        return value.toDouble() != 0.0;
    case Kind::Decimal:
        return value.value<QVDecimal>().isTrue();
    // Skips white space, one sign and leading zeros, then looks at the next character: "  -007"
    // and "yes" are true, while "000", "0.5" and "no" are false.
    case Kind::Text: {
        const QString text = value.toString();
        qsizetype i = skipWhiteSpace(text);
        if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
            ++i;
        while (i < text.size() && text.at(i) == QLatin1Char('0'))
            ++i;
        if (i >= text.size())
            return false;
        const char16_t c = text.at(i).unicode();
        return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
    }
    default:
        return false;
    }
}

qint64 toInt(const QVariant &value)
{
    switch (kindOf(value)) {
    case Kind::Boolean:
        return value.toBool() ? 1 : 0;
    case Kind::Signed:
        return value.toLongLong();
    // Values above the signed maximum clamp to it.
    case Kind::Unsigned: {
        const quint64 number = value.toULongLong();
        return number > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                    : qint64(number);
    }
    case Kind::Floating:
        return doubleToInteger(value.toDouble());
    case Kind::Decimal:
        return value.value<QVDecimal>().integerValue();
    case Kind::Text:
        // Reads the leading integer only: "12abc" gives 12, and "1.9" gives 1.
        return textToInteger(value.toString());
    default:
        return 0;
    }
}

quint64 toUnsignedLongLong(const QVariant &value)
{
    switch (kindOf(value)) {
    case Kind::Unsigned:
        return value.toULongLong();
    case Kind::Text:
        return textToUnsigned(value.toString());
    // !(number > 0) also catches NaN, so NaN and negative values give 0. 18446744073709551615.0 is
    // 2^64 as a double, so it clamps everything that cannot be cast.
    case Kind::Floating: {
        const double number = value.toDouble();
        if (!(number > 0))
            return 0;
        return number >= 18446744073709551615.0 ? std::numeric_limits<quint64>::max() : quint64(number);
    }
    default:
        // Boolean, Signed and Decimal go through toInt, and negative results become 0.
        if (isNumber(value)) {
            const qint64 number = toInt(value);
            return number < 0 ? 0 : quint64(number);
        }
        return 0;
    }
}

double toDouble(const QVariant &value)
{
    switch (kindOf(value)) {
    case Kind::Boolean:
    case Kind::Signed:
    case Kind::Unsigned:
    case Kind::Floating:
        return value.toDouble();
    case Kind::Decimal:
        // The caller asks for a binary number; go through the exact text, never through arithmetic.
        return textToDouble(value.value<QVDecimal>().toString()).value_or(std::nan(""));
    case Kind::Text:
        return textToDouble(value.toString()).value_or(0.0);
    case Kind::Date:
        // Seconds since the epoch, with the milliseconds kept as the fraction.
        return value.toDateTime().toMSecsSinceEpoch() / 1000.0;
    default:
        return 0.0;
    }
}

// Nil, the null object and null text all give the non-null empty text.
QString toString(const QVariant &value)
{
    const Kind kind = kindOf(value);
    switch (kind) {
    case Kind::Nil:
    case Kind::NullObject:
        return emptyText();
    case Kind::Text: {
        const QString text = value.toString();
        return text.isNull() ? emptyText() : text;
    }
    case Kind::Boolean:
    case Kind::Signed:
    case Kind::Unsigned:
    case Kind::Floating:
    case Kind::Decimal:
        return numberText(value, kind);
    case Kind::Date: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return emptyText();
        // Whole seconds, rounded down.
        const qint64 ms = date.toMSecsSinceEpoch();
        // Rounds toward minus infinity: -1500 ms gives -(1500 + 999) / 1000 = -2, and 1500 ms
        // gives 1.
        return QString::number(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
    }
    case Kind::Bytes: {
        std::optional<QString> text = stringWithData(value.toByteArray());
        // When stringWithData finds no text in the bytes, a null QString is returned, which
        // callers can tell apart from the non-null empty text.
        if (!text)
            return QString();
        return text->isNull() ? emptyText() : *text;
    }
    case Kind::Url:
        return value.toUrl().toString();
    case Kind::List:
    case Kind::Map: {
        // Compact JSON, with no white space between items.
        const QJsonDocument document =
            kind == Kind::List ? QJsonDocument::fromVariant(value.toList()) : QJsonDocument::fromVariant(value.toMap());
        return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    }
    case Kind::Other:
        break;
    }
    // A QObject pointer gives its class name, or empty text when it is null.
    if (value.metaType().flags() & QMetaType::PointerToQObject) {
        const QObject *object = value.value<QObject *>();
        return object ? QString::fromLatin1(object->metaObject()->className()) : emptyText();
    }
    if (value.canConvert<QString>()) {
        const QString text = value.toString();
        return text.isNull() ? emptyText() : text;
    }
    return emptyText();
}

// Both empty and null text come back as a null QString.
QString toStringNotEmpty(const QVariant &value)
{
    const QString text = toString(value);
    return text.isEmpty() ? QString() : text;
}

QString stringDefault(const QVariant &value, const QString &fallback)
{
    const QString text = toString(value);
    return text.isEmpty() ? fallback : text;
}

// Other kinds go through their text, so a float 0.1f becomes the decimal of "0.1" rather than of
// its double widening.
QVDecimal toDecimalNumber(const QVariant &value)
{
    if (kindOf(value) == Kind::Decimal)
        return value.value<QVDecimal>();
    return QVDecimal::fromString(toString(value));
}

// Nil gives a null QByteArray and the null object a non-null empty one. Every other kind is the
// UTF-8 of toString.
QByteArray toData(const QVariant &value)
{
    switch (kindOf(value)) {
    case Kind::Nil:
        return QByteArray();
    case Kind::Bytes:
        return value.toByteArray();
    case Kind::NullObject:
        return QByteArray("");
    default:
        return toString(value).toUtf8();
    }
}

QDateTime toDate(const QVariant &value)
{
    switch (kindOf(value)) {
    case Kind::Date:
        return value.toDateTime();
    case Kind::Text: {
        const QString text = value.toString();
        // Any '-' or ':' sends the text to dateFromHumanString, so "-5" is never read as five
        // seconds before the epoch.
        if (text.contains(QLatin1Char('-')) || text.contains(QLatin1Char(':')))
            return dateFromHumanString(text);
        // A text without any number is no date (not 1970).
        const std::optional<double> seconds = textToDouble(text);
        // Plain numeric text is seconds since the epoch in UTC: "86400" gives the second day of
        // 1970.
        return seconds ? dateFromSeconds(*seconds) : QDateTime();
    }
    case Kind::Boolean:
    case Kind::Signed:
    case Kind::Unsigned:
    case Kind::Floating:
    case Kind::Decimal:
        // Numbers count as seconds since the epoch; true gives one second.
        return dateFromSeconds(toDouble(value));
    default:
        return QDateTime();
    }
}

// Unlike toBool, text is true whenever it is non-empty, so "0" is true here and false in toBool. A
// date falls through to the final true, even an invalid one.
bool isTrue(const QVariant &value)
{
    switch (kindOf(value)) {
    case Kind::Nil:
    case Kind::NullObject:
        return false;
    case Kind::Decimal:
        return value.value<QVDecimal>().isTrue();
    case Kind::Boolean:
    case Kind::Signed:
    case Kind::Unsigned:
    case Kind::Floating:
        return toBool(value);
    case Kind::Url:
        return !value.toUrl().toString().isEmpty();
    case Kind::List:
        return !value.toList().isEmpty();
    case Kind::Map:
        return value.metaType().id() == QMetaType::QVariantHash ? !value.toHash().isEmpty() : !value.toMap().isEmpty();
    case Kind::Text:
        return !value.toString().isEmpty();
    case Kind::Bytes:
        return !value.toByteArray().isEmpty();
    case Kind::Date:
    case Kind::Other:
        break;
    }
    if (value.metaType().flags() & QMetaType::PointerToQObject)
        return value.value<QObject *>() != nullptr;
    // Attributed text counts by its length, like plain text. Its type is known by name: its full description
    // (its copy, comparison and end, of fonts and colours) would make every reader of values load the GUI library.
    if (qstrcmp(value.metaType().name(), "QVAttributedString") == 0)
        return !static_cast<const QVAttributedString *>(value.constData())->isEmpty();
    return true;
}

// The result is always a qint64, whatever the input kind: text "5" plus 2 gives 7.
QVariant plus(const QVariant &number, qint64 amount)
{
    return QVariant::fromValue<qint64>(toInt(number) + amount);
}

QVariant key(const QVariantMap &dictionary, const QString &name)
{
    // A missing key gives an invalid QVariant, and a null object becomes nil too.
    return nilOrObject(dictionary.value(name));
}

QVariant key(const QVariantMap &dictionary, const QString &name, const QVariant &fallback)
{
    const QVariant value = key(dictionary, name);
    // The fallback covers both a missing key and a null object.
    return value.isValid() ? value : fallback;
}

// Answers the value of the first name, in the given order, whose value is neither missing nor the
// null object.
QVariant keys(const QVariantMap &dictionary, const QStringList &names)
{
    for (const QString &name : names) {
        QVariant value = key(dictionary, name);
        if (value.isValid())
            return value;
    }
    return QVariant();
}

// True even when the stored value is the null object, which key would report as nil.
bool has(const QVariantMap &dictionary, const QString &name)
{
    return dictionary.contains(name);
}

QVariantMap mergeDict(const QVariantMap &dictionary, const QVariantMap &other)
{
    QVariantMap result = dictionary;
    // On a shared key, the value from other wins.
    for (auto it = other.cbegin(); it != other.cend(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

// Nullopt when any value, at any depth, fails isPropertyListValue. Otherwise the map itself is
// returned.
std::optional<QVariantMap> deepMutableCopy(const QVariantMap &dictionary)
{
    if (!isPropertyListValue(dictionary))
        return std::nullopt;
    return dictionary;
}

QVariantMap copyWithNullsStripped(const QVariantMap &dictionary)
{
    QVariantMap result;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        if (isNullObject(it.value()))
            continue;
        // Recurses only into nested QVariantMap values. Null objects inside lists or hashes stay,
        // and so do nil values.
        if (it.value().metaType().id() == QMetaType::QVariantMap)
            result.insert(it.key(), copyWithNullsStripped(it.value().toMap()));
        else
            result.insert(it.key(), it.value());
    }
    return result;
}

// Results that are invalid QVariants are dropped. The order follows the map's key order.
QVariantList qvFlatten(const QVariantMap &dictionary,
                       const std::function<QVariant(const QString &, const QVariant &)> &block)
{
    QVariantList result;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        const QVariant item = block(it.key(), it.value());
        if (item.isValid())
            result.append(item);
    }
    return result;
}

void mapValuesToObject(const QVariantMap &dictionary, QObject *object)
{
    if (!object)
        return;
    const QMetaObject *meta = object->metaObject();
    // Starting at propertyOffset visits only properties declared by the object's most derived
    // class, not inherited ones. Keys with no writable property are ignored, and a null object is
    // written as nil.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QString name = QString::fromLatin1(property.name());
        if (dictionary.contains(name) && property.isWritable())
            property.write(object, nilOrObject(dictionary.value(name)));
    }
}

QVariantMap dictionaryWithValuesOfObject(const QObject *object)
{
    QVariantMap result;
    if (!object)
        return result;
    const QMetaObject *meta = object->metaObject();
    // Same range of properties as in mapValuesToObject. Invalid and pointer-typed values are left
    // out.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QVariant value = property.read(object);
        if (!value.isValid() || (value.metaType().flags() & QMetaType::IsPointer))
            continue;
        result.insert(QString::fromLatin1(property.name()), value);
    }
    return result;
}

qint64 incrementCounterForKey(QVariantMap &dictionary, const QString &name)
{
    // A missing or null counter starts at 1, and text "4" becomes 5. The count is stored as a
    // qint64.
    const qint64 count = toInt(key(dictionary, name)) + 1;
    dictionary.insert(name, QVariant::fromValue<qint64>(count));
    return count;
}

void keySet(QVariantMap &dictionary, const QString &name, const QVariant &value)
{
    // A null name or an invalid value leaves the dictionary unchanged. An empty but non-null name
    // is stored.
    if (name.isNull() || !value.isValid())
        return;
    dictionary.insert(name, value);
}

// "IB$Foo" gives "foo", and "$Bar" gives "bar". Only an upper-case "IB" prefix is removed, and it
// comes before the "$".
QString normalizedIBKey(const QString &key)
{
    QString result = key;
    if (result.startsWith(QLatin1String("IB")))
        result.remove(0, 2);
    if (result.startsWith(QLatin1Char('$')))
        result.remove(0, 1);
    return result.toLower();
}

bool handleIBKey(const QString &key, const QList<IBKeyEntry> &matching)
{
    const QString wanted = normalizedIBKey(key);
    const std::function<void()> *winner = nullptr;
    QSet<QString> seen;
    // The whole table is always walked so that the checks below cover every key on each call. The
    // first matching entry in table order wins.
    for (const IBKeyEntry &entry : matching) {
        for (const QString &candidate : entry.keys) {
            // Tables are written by hand: keys in lower case, each listed once.
            QVAssertMsg(candidate == candidate.toLower(), QStringLiteral("IB key not lower case: ") + candidate);
            QVAssertMsg(!seen.contains(candidate), QStringLiteral("IB key listed twice: ") + candidate);
            seen.insert(candidate);
            if (!winner && candidate == wanted)
                winner = &entry.callback;
        }
    }
    if (!winner)
        return false;
    // An entry matched with an empty callback still counts as handled and returns true.
    if (*winner)
        (*winner)();
    return true;
}

} // namespace qv
