#include "kit/QVJSON.h"

#include "kit/QVCoercion.h"
#include "kit/QVDate.h"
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

QString description(const QVariant &value)
{
    QString text;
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
    return json_detail::read(data, false);
}

QVariant jsonObject(const QVariant &value)
{
    const int type = value.typeId();
    if (!value.isValid())
        return {};
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantHash) {
        QVariantMap result;
        const QVariantMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            result.insert(it.key(), jsonObject(it.value()));
        return result;
    }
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
    if (type == QMetaType::QString || qv::isNullObject(value))
        return value;
    if (qv::isPlainNumber(value))
        return value.toDouble();
    return QString(QStringLiteral("ERROR:") + description(value));
}

std::optional<QByteArray> toJSONData(const QVariant &value)
{
    return json_detail::write(value, false);
}

std::optional<QString> toJSON(const QVariant &value)
{
    const std::optional<QByteArray> data = toJSONData(value);
    if (!data)
        return std::nullopt;
    return QString::fromUtf8(*data);
}

std::optional<QString> toJSONPretty(const QVariant &value)
{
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
    if (converted.isObject())
        return QJsonDocument(converted.toObject()).toJson(pretty ? QJsonDocument::Indented : QJsonDocument::Compact);
    if (converted.isArray())
        return QJsonDocument(converted.toArray()).toJson(pretty ? QJsonDocument::Indented : QJsonDocument::Compact);
    // QJsonDocument writes only objects and arrays: write the fragment inside one and cut the brackets off.
    const QByteArray wrapped = QJsonDocument(QJsonArray{converted}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QVariant read(const QByteArray &data, bool fragments)
{
    QJsonParseError error{};
    if (!fragments) {
        const QJsonDocument document = QJsonDocument::fromJson(data, &error);
        if (error.error != QJsonParseError::NoError || document.isNull())
            return {};
        return document.isObject() ? QVariant(fromJsonValue(document.object()))
                                   : QVariant(fromJsonValue(document.array()));
    }
    // QJsonDocument reads only objects and arrays: read the text as the one element of an array.
    const QJsonDocument document = QJsonDocument::fromJson('[' + data + ']', &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return {};
    return fromJsonValue(document.array().at(0));
}

} // namespace json_detail
} // namespace qv
