/*
 * Converts values to and from extended JSON through two recursive walks. serializableObject drops
 * null entries and wraps any leaf a registered wrapper claims in a one-member map keyed by that
 * wrapper's name. deserializableObject walks parsed JSON the other way and unwraps such maps. The
 * text entry points toJSONData, toJSON and fromJSON only add the json_detail writer or reader
 * around those walks. Wrappers live in m_types by name, while m_order fixes the sequence in which
 * serializableObject asks them.
 */
#include "kit/QVEJSON.h"

#include "kit/Coercion.h"
#include "kit/Date.h"
#include "kit/Digest.h"
#include "kit/QVDecimal.h"
#include "kit/QVJSON.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <cmath>

namespace {

// Lists and sets are written as arrays; a set's order is its iteration order.
std::optional<QVariantList> asList(const QVariant &value)
{
    // toList turns a QStringList into a QVariantList of QString elements, so both cases leave here
    // as the same list type.
    switch (value.typeId()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return value.toList();
    default:
        break;
    }
    // A QSet<QString> has no direct list conversion, so its strings are copied one by one; QSet
    // iteration order follows hashing, not insertion.
    if (value.typeId() == qMetaTypeId<QSet<QString>>()) {
        QVariantList list;
        for (const QString &element : value.value<QSet<QString>>())
            list.append(element);
        return list;
    }
    return std::nullopt;
}

} // namespace

QVEJSON &QVEJSON::ejson()
{
    // A function-local static: made once, safely, whichever thread comes first.
    static QVEJSON s_shared = [] {
        QVEJSON coder;
        // The registration order here is the order serializableObject asks the wrappers; each
        // isKindOf tests a different type id, so no value is claimed by two of them.
        coder.registerType(std::make_shared<QVEJSONDateTime>());
        coder.registerType(std::make_shared<QVEJSONDecimal>());
        coder.registerType(std::make_shared<QVEJSONBytes>());
        return coder;
    }();
    return s_shared;
}

void QVEJSON::registerType(std::shared_ptr<const QVEJSONType> type)
{
    if (!type)
        return;
    const QString name = type->name();
    // A replaced name keeps its first place in m_order, so m_order never holds a name twice and
    // replacing a wrapper does not change the asking order.
    if (!m_types.contains(name))
        m_order.append(name);
    m_types[name] = std::move(type);
}

QVariant QVEJSON::serializableObject(const QVariant &value) const
{
    QVariant result = value;
    // A QVariantHash is read through toMap, so it leaves as a QVariantMap with its keys sorted.
    if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantHash) {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.constBegin(); it != source.constEnd(); ++it) {
            // A member is checked before and after conversion, so one whose converted form is a
            // null object is dropped too.
            if (qv::isNullObject(it.value()))
                continue;
            const QVariant converted = serializableObject(it.value());
            if (!qv::isNullObject(converted))
                map.insert(it.key(), converted);
        }
        result = map;
    } else if (const std::optional<QVariantList> list = asList(value)) {
        QVariantList array;
        for (const QVariant &element : *list) {
            // Elements are checked only before conversion, so a NaN double element keeps its place
            // and comes out as null through the tail below.
            if (!qv::isNullObject(element))
                array.append(serializableObject(element));
        }
        result = array;
    } else {
        // The first wrapper in m_order whose isKindOf accepts the value wins; a value no wrapper
        // claims passes on unchanged.
        for (const QString &name : m_order) {
            const std::shared_ptr<const QVEJSONType> &type = m_types.value(name);
            if (type->isKindOf(value)) {
                result = QVariantMap{{name, type->toJSON(value)}};
                break;
            }
        }
    }
    // The tail also runs on converted maps and lists, but only leaves are doubles or URLs, because
    // a wrapped value is already a map.
    const int typeId = result.typeId();
    if ((typeId == QMetaType::Double || typeId == QMetaType::Float) && std::isnan(result.toDouble()))
        return QVariant::fromValue(nullptr);
    if (typeId == QMetaType::QUrl)
        return result.toUrl().toString(QUrl::FullyEncoded);
    return result;
}

QVariant QVEJSON::deserializableObject(const QVariant &value) const
{
    if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantHash) {
        const QVariantMap source = value.toMap();
        // A wrapper is unwrapped only when the map has exactly one member and its key is
        // registered; an unknown "$" key, or a payload the wrapper rejects with an invalid
        // QVariant, falls through, and the map is decoded member by member.
        if (source.size() == 1 && source.firstKey().startsWith(u'$')) {
            const std::shared_ptr<const QVEJSONType> type = m_types.value(source.firstKey());
            if (type) {
                QVariant unwrapped = type->fromJSON(source.first());
                if (unwrapped.isValid())
                    return unwrapped;
            }
        }
        QVariantMap map;
        for (auto it = source.constBegin(); it != source.constEnd(); ++it)
            map.insert(it.key(), deserializableObject(it.value()));
        return map;
    }
    if (const std::optional<QVariantList> list = asList(value)) {
        QVariantList array;
        array.reserve(list->size());
        for (const QVariant &element : *list)
            array.append(deserializableObject(element));
        return array;
    }
    return value;
}

std::optional<QByteArray> QVEJSON::toJSONData(const QVariant &value) const
{
    return qv::json_detail::write(serializableObject(value), false);
}

std::optional<QString> QVEJSON::toJSON(const QVariant &value) const
{
    const std::optional<QByteArray> data = toJSONData(value);
    if (!data)
        return std::nullopt;
    // The writer's bytes are read as UTF-8.
    return QString::fromUtf8(*data);
}

QVariant QVEJSON::fromJSON(const QVariant &textOrData) const
{
    QByteArray data;
    // A QString is re-encoded as UTF-8 so both kinds of input reach the reader as the same bytes.
    if (textOrData.typeId() == QMetaType::QString)
        data = textOrData.toString().toUtf8();
    else if (textOrData.typeId() == QMetaType::QByteArray)
        data = textOrData.toByteArray();
    else
        return {}; // nil, the null object and anything else
    const QVariant parsed = qv::json_detail::read(data, true);
    // A parse failure gives an invalid QVariant and never a partial result.
    if (!parsed.isValid())
        return {};
    return deserializableObject(parsed);
}

bool QVEJSONDateTime::isKindOf(const QVariant &value) const
{
    return value.typeId() == QMetaType::QDateTime;
}

QVariant QVEJSONDateTime::toJSON(const QVariant &value) const
{
    return qv::iso8601String(value.toDateTime());
}

QVariant QVEJSONDateTime::fromJSON(const QVariant &json) const
{
    if (json.typeId() != QMetaType::QString)
        return {};
    // An unreadable date is returned as invalid, so deserializableObject keeps the {"$dt": …} map
    // as it is.
    const QDateTime date = qv::dateFromISO8601String(json.toString());
    return date.isValid() ? QVariant(date) : QVariant();
}

bool QVEJSONDecimal::isKindOf(const QVariant &value) const
{
    return value.typeId() == qMetaTypeId<QVDecimal>();
}

QVariant QVEJSONDecimal::toJSON(const QVariant &value) const
{
    return value.value<QVDecimal>().toString();
}

QVariant QVEJSONDecimal::fromJSON(const QVariant &json) const
{
    if (json.typeId() != QMetaType::QString)
        return {};
    const QString text = json.toString();
    // fromString never raises; a bad text only shows up as NaN. For example, "abc" gives NaN but
    // is not "NaN", so {"$dn": "abc"} stays a plain map.
    const QVDecimal number = QVDecimal::fromString(text);
    // "NaN" is how NaN is written; any other text that reads as NaN is no decimal.
    if (number.isNaN() && text != QStringLiteral("NaN"))
        return {};
    return QVariant::fromValue(number);
}

bool QVEJSONBytes::isKindOf(const QVariant &value) const
{
    return value.typeId() == QMetaType::QByteArray;
}

QVariant QVEJSONBytes::toJSON(const QVariant &value) const
{
    return qv::toBase64String(value.toByteArray());
}

QVariant QVEJSONBytes::fromJSON(const QVariant &json) const
{
    if (json.typeId() != QMetaType::QString)
        return {};
    // Text that is not base64 gives an invalid QVariant, and the {"$by": …} map stays as it is.
    const std::optional<QByteArray> decoded = qv::dataFromBase64(json.toString());
    return decoded ? QVariant(*decoded) : QVariant();
}
