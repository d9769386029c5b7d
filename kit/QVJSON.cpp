/*
 * Converts between QVariant trees and JSON through Qt's JSON classes, and also streams JSON
 * straight into a byte buffer. toJsonValue and fromJsonValue translate between QVariant and
 * QJsonValue, and json_detail::write and read wrap QJsonDocument around them, placing a bare value
 * inside a one-element array because QJsonDocument handles only objects and arrays. jsonObject
 * turns any value into its JSON-ready form. appendJSONValue follows jsonObject's cases in the same
 * order but writes bytes directly, with appendJSONString reproducing the writer's string escaping,
 * so no intermediate tree is built.
 */
#include "kit/QVJSON.h"

#include "kit/Coercion.h"
#include "kit/Date.h"
#include "kit/QVDecimal.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QStringList>

#include <cmath>

namespace {

// A JSON-ready value as a QJsonValue; false for anything JSON cannot carry (QJsonValue would silently
// make NaN, infinities and unknown types null).
bool toJsonValue(const QVariant &value, QJsonValue *out)
{
    // Types not listed fall to the default case, where only plain numbers are accepted.
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        *out = QJsonValue(QJsonValue::Null);
        return true;
    case QMetaType::Bool:
        *out = QJsonValue(value.toBool());
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return false;
        *out = QJsonValue(number);
        return true;
    }
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        // Unsigned values above the qint64 maximum become doubles, so 2^63 is written as a double;
        // smaller ones stay exact integers.
        const qulonglong number = value.toULongLong();
        *out = number > qulonglong(std::numeric_limits<qint64>::max()) ? QJsonValue(double(number))
                                                                       : QJsonValue(qint64(number));
        return true;
    }
    case QMetaType::QString:
        *out = QJsonValue(value.toString());
        return true;
    case QMetaType::QStringList:
        *out = QJsonArray::fromStringList(value.toStringList());
        return true;
    case QMetaType::QVariantList: {
        QJsonArray array;
        // One element that cannot be converted fails the whole list, and write then answers
        // nothing rather than partial output.
        for (const QVariant &element : value.toList()) {
            QJsonValue converted;
            if (!toJsonValue(element, &converted))
                return false;
            array.append(converted);
        }
        *out = array;
        return true;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QJsonObject object;
        // A hash is read through toMap, so both map kinds are converted as one key-ordered map.
        const QVariantMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            QJsonValue converted;
            if (!toJsonValue(it.value(), &converted))
                return false;
            object.insert(it.key(), converted);
        }
        *out = object;
        return true;
    }
    default:
        // Other plain numbers, for example int or qint64, are written as 64-bit integers through
        // toLongLong.
        if (qv::isPlainNumber(value)) {
            *out = QJsonValue(value.toLongLong());
            return true;
        }
        return false;
    }
}

QVariant fromJsonValue(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        // A JSON null becomes the null object, which is distinct from the invalid QVariant that
        // Undefined gives.
        return QVariant::fromValue(nullptr);
    case QJsonValue::Object: {
        QVariantMap map;
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            map.insert(it.key(), fromJsonValue(it.value()));
        return map;
    }
    case QJsonValue::Array: {
        QVariantList list;
        const QJsonArray array = value.toArray();
        list.reserve(array.size());
        for (const QJsonValue &element : array)
            list.append(fromJsonValue(element));
        return list;
    }
    case QJsonValue::Undefined:
        return {};
    default:
        return value.toVariant(); // bool, text, qlonglong for integers, double
    }
}

// A text as the platform's JSON writer escapes it: the quote, the backslash and control characters escaped (the
// short forms where JSON has them), everything else as UTF-8, and a lone surrogate as its \u escape.
void appendJSONString(QByteArray &out, QStringView text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    // Room for the worst case (six bytes a code unit), cut back to what was written.
    const qsizetype start = out.size();
    out.resize(start + 2 + 6 * text.size());
    char *cursor = out.data() + start;
    *cursor++ = '"';
    const char16_t *it = text.utf16();
    const char16_t *const end = it + text.size();
    while (it != end) {
        const char16_t unit = *it++;
        // Printable ASCII other than the quote and the backslash is copied as is.
        if (unit < 0x80) {
            if (unit >= 0x20 && unit != u'"' && unit != u'\\') {
                *cursor++ = char(unit);
                continue;
            }
            *cursor++ = '\\';
            switch (unit) {
            case u'"':
                *cursor++ = '"';
                break;
            case u'\\':
                *cursor++ = '\\';
                break;
            case u'\b':
                *cursor++ = 'b';
                break;
            case u'\f':
                *cursor++ = 'f';
                break;
            case u'\n':
                *cursor++ = 'n';
                break;
            case u'\r':
                *cursor++ = 'r';
                break;
            case u'\t':
                *cursor++ = 't';
                break;
            default:
                *cursor++ = 'u';
                *cursor++ = '0';
                *cursor++ = '0';
                *cursor++ = kHex[unit >> 4];
                *cursor++ = kHex[unit & 0xf];
            }
        } else if (unit < 0x800) {
            *cursor++ = char(0xc0 | (unit >> 6));
            *cursor++ = char(0x80 | (unit & 0x3f));
        } else if (!QChar::isSurrogate(unit)) {
            *cursor++ = char(0xe0 | (unit >> 12));
            *cursor++ = char(0x80 | ((unit >> 6) & 0x3f));
            *cursor++ = char(0x80 | (unit & 0x3f));
        } else if (QChar::isHighSurrogate(unit) && it != end && QChar::isLowSurrogate(*it)) {
            // A valid pair consumes the low surrogate as well and is written as one four-byte
            // UTF-8 sequence.
            const char32_t point = QChar::surrogateToUcs4(unit, *it++);
            *cursor++ = char(0xf0 | (point >> 18));
            *cursor++ = char(0x80 | ((point >> 12) & 0x3f));
            *cursor++ = char(0x80 | ((point >> 6) & 0x3f));
            *cursor++ = char(0x80 | (point & 0x3f));
        } else {
            *cursor++ = '\\';
            *cursor++ = 'u';
            *cursor++ = kHex[unit >> 12];
            *cursor++ = kHex[(unit >> 8) & 0xf];
            *cursor++ = kHex[(unit >> 4) & 0xf];
            *cursor++ = kHex[unit & 0xf];
        }
    }
    *cursor++ = '"';
    // Shrinks the buffer to what was written; cursor still points into the same buffer, because
    // nothing resized it since the first resize.
    out.resize(cursor - out.constData());
}

QString description(const QVariant &value)
{
    QString text;
    // The QDebug form of the variant, used only in jsonObject's "ERROR:" text.
    QDebug(&text).noquote().nospace() << value;
    return text;
}

} // namespace

namespace qv {

QVariant fromJSON(const QString &text)
{
    return fromJSON(text.toUtf8());
}

QVariant fromJSON(const QByteArray &data)
{
    // Fragments are not allowed, so a bare number or string at the top level gives nil.
    return json_detail::read(data, false);
}

QVariant jsonObject(const QVariant &value)
{
    const int type = value.typeId();
    // An invalid value stays invalid, which is the kit's nil.
    if (!value.isValid())
        return {};
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantHash) {
        QVariantMap result;
        const QVariantMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            result.insert(it.key(), jsonObject(it.value()));
        return result;
    }
    // A string list comes out as a QVariantList of texts.
    if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        QVariantList result;
        const QVariantList list = value.toList();
        result.reserve(list.size());
        for (const QVariant &element : list)
            result.append(jsonObject(element));
        return result;
    }
    if (type == QMetaType::QDateTime)
        return iso8601String(value.toDateTime());
    if (type == qMetaTypeId<QVDecimal>())
        return value.value<QVDecimal>().toString();
    // The null object is passed through unchanged.
    if (type == QMetaType::QString || qv::isNullObject(value))
        return value;
    // Integers become doubles here, so int 3 becomes 3.0.
    if (qv::isPlainNumber(value))
        return value.toDouble();
    // Any other type, for example a QSize, becomes a text beginning "ERROR:".
    return QString(QStringLiteral("ERROR:") + description(value));
}

std::optional<QByteArray> toJSONData(const QVariant &value)
{
    // No jsonObject step is applied here, so the value must already be JSON-ready.
    return json_detail::write(value, false);
}

namespace {

// appendJSONData, with `stripNulls` for the maps copyWithNullsStripped reaches: the map itself and its map values.
bool appendJSONValue(QByteArray &out, const QVariant &value, bool stripNulls);

bool appendJSONMap(QByteArray &out, const QVariantMap &map, bool stripNulls)
{
    // A QVariantMap iterates in key order, the same order QJsonObject writes.
    out.append('{');
    bool first = true;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // Null objects are skipped only while stripping; `first` tracks whether a comma is needed.
        if (stripNulls && isNullObject(it.value()))
            continue;
        if (!first)
            out.append(',');
        first = false;
        appendJSONString(out, it.key());
        out.append(':');
        // Stripping carries on only into values that are maps themselves; lists and hashes below
        // are written in full.
        if (!appendJSONValue(out, it.value(), stripNulls && it.value().typeId() == QMetaType::QVariantMap))
            return false;
    }
    out.append('}');
    return true;
}

bool appendJSONValue(QByteArray &out, const QVariant &value, bool stripNulls)
{
    // The cases of jsonObject, in its order, each written as the platform's writer writes its result.
    const int type = value.typeId();
    if (!value.isValid())
        return false;
    if (type == QMetaType::QVariantMap)
        return appendJSONMap(out, *static_cast<const QVariantMap *>(value.constData()), stripNulls);
    if (type == QMetaType::QVariantHash)
        return appendJSONMap(out, value.toMap(), false);
    if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        const QVariantList list = value.toList();
        out.append('[');
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                out.append(',');
            // Elements of a list are never stripped.
            if (!appendJSONValue(out, list.at(i), false))
                return false;
        }
        out.append(']');
        return true;
    }
    if (type == QMetaType::QString) {
        appendJSONString(out, *static_cast<const QString *>(value.constData()));
        return true;
    }
    // Dates and decimals are written as the texts jsonObject gives them.
    if (type == QMetaType::QDateTime || type == qMetaTypeId<QVDecimal>()) {
        appendJSONString(out, jsonObject(value).toString());
        return true;
    }
    if (qv::isPlainNumber(value)) {
        // The platform writes a whole number up to 2^53 as an integer; anything else goes through it.
        const double number = value.toDouble();
        constexpr double kExactIntegers = 9007199254740992.0;
        // 3.0 is written as "3"; 1.5, or a value above 2^53 such as 1e20, goes through the
        // platform writer instead.
        if (std::isfinite(number) && std::trunc(number) == number && std::abs(number) <= kExactIntegers) {
            out.append(QByteArray::number(qint64(number)));
            return true;
        }
        // NaN and infinities make write fail, so false is returned.
        const std::optional<QByteArray> written = json_detail::write(number, false);
        if (written)
            out.append(*written);
        return bool(written);
    }
    // The null object comes back from jsonObject unchanged and is written as null; other types
    // give the "ERROR:" text, which is written as a JSON string.
    const std::optional<QByteArray> written = json_detail::write(jsonObject(value), false);
    if (written)
        out.append(*written);
    return bool(written);
}

} // namespace

bool appendJSONData(QByteArray &out, const QVariant &value)
{
    // Nothing is stripped at any level.
    return appendJSONValue(out, value, false);
}

bool appendJSONDataWithNullsStripped(QByteArray &out, const QVariantMap &map)
{
    // The top map is stripped, along with the maps beneath it that appendJSONMap reaches.
    return appendJSONMap(out, map, true);
}

std::optional<QString> toJSON(const QVariant &value)
{
    const std::optional<QByteArray> data = toJSONData(value);
    if (!data)
        return std::nullopt;
    // The bytes are UTF-8, so they are decoded as UTF-8.
    return QString::fromUtf8(*data);
}

std::optional<QString> toJSONPretty(const QVariant &value)
{
    // Like toJSON this does not apply jsonObject, but it indents objects and arrays.
    const std::optional<QByteArray> data = json_detail::write(value, true);
    if (!data)
        return std::nullopt;
    return QString::fromUtf8(*data);
}

namespace json_detail {

std::optional<QByteArray> write(const QVariant &value, bool pretty)
{
    QJsonValue converted;
    if (!toJsonValue(value, &converted))
        return std::nullopt;
    // Objects and arrays are written by QJsonDocument directly, and only these honour `pretty`.
    if (converted.isObject())
        return QJsonDocument(converted.toObject()).toJson(pretty ? QJsonDocument::Indented : QJsonDocument::Compact);
    if (converted.isArray())
        return QJsonDocument(converted.toArray()).toJson(pretty ? QJsonDocument::Indented : QJsonDocument::Compact);
    // QJsonDocument writes only objects and arrays: write the fragment inside one and cut the brackets off.
    const QByteArray wrapped = QJsonDocument(QJsonArray{converted}).toJson(QJsonDocument::Compact);
    // Removes the wrapping brackets, so ["a"] becomes "a"; a fragment is always compact.
    return wrapped.mid(1, wrapped.size() - 2);
}

QVariant read(const QByteArray &data, bool fragments)
{
    QJsonParseError error{};
    if (!fragments) {
        const QJsonDocument document = QJsonDocument::fromJson(data, &error);
        // A document that parsed but is null still counts as a failure.
        if (error.error != QJsonParseError::NoError || document.isNull())
            return {};
        // A non-null document is either an object or an array.
        return document.isObject() ? QVariant(fromJsonValue(document.object()))
                                   : QVariant(fromJsonValue(document.array()));
    }
    // QJsonDocument reads only objects and arrays: read the text as the one element of an array.
    const QJsonDocument document = QJsonDocument::fromJson('[' + data + ']', &error);
    // The text must be exactly one value: "1,2" parses as [1,2] with two elements and is rejected.
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return {};
    return fromJsonValue(document.array().at(0));
}

} // namespace json_detail
} // namespace qv
