/*
 * Converts recognition result maps to JSON by walking each value recursively.
 * recognitionJsonObject runs every key through recognitionJsonValue, which handles decimals, found
 * elements, dates, numbers, strings, lists and maps, and passes found elements on to elementJson.
 * Values JSON cannot hold, such as NaN decimals, non-finite doubles and null objects, become JSON
 * null.
 */
#include "recognition/RecognitionJson.h"

#include "kit/Coercion.h"
#include "kit/Date.h"
#include "kit/QVDecimal.h"
#include "recognition/QVFoundDate.h"
#include "recognition/QVFoundNumber.h"
#include "recognition/QVFoundTerm.h"

#include <QJsonArray>

#include <cmath>

namespace qv {

namespace {

QJsonObject elementJson(const QVFoundElementPtr &element)
{
    // The element's own JSON comes first, so the common keys written after it replace any keys of
    // the same name.
    QJsonObject json = element->jsonObject();
    json.insert(QStringLiteral("class"), element->className());
    json.insert(QStringLiteral("string"), element->string);
    // An empty key is written as null, not as an empty string.
    json.insert(QStringLiteral("key"), element->key.isEmpty() ? QJsonValue() : QJsonValue(element->key));
    json.insert(QStringLiteral("range"), QJsonObject{{QStringLiteral("location"), qint64(element->range.location)},
                                                     {QStringLiteral("length"), qint64(element->range.length)}});
    // The subtype checks run in order and the first match wins. An element that is none of the
    // three gets only the common keys.
    if (auto number = std::dynamic_pointer_cast<QVFoundNumber>(element)) {
        json.insert(QStringLiteral("value"), number->integerValue());
        json.insert(QStringLiteral("numberString"), number->numberString);
    } else if (auto date = std::dynamic_pointer_cast<QVFoundDate>(element)) {
        json.insert(QStringLiteral("date"),
                    date->date.isValid() ? QJsonValue(qv::iso8601String(date->date)) : QJsonValue());
        json.insert(QStringLiteral("dateString"), date->dateString);
    } else if (auto term = std::dynamic_pointer_cast<QVFoundTerm>(element)) {
        json.insert(QStringLiteral("termInfo"), QJsonObject::fromVariantMap(term->termInfo));
    }
    return json;
}

} // namespace

QJsonValue recognitionJsonValue(const QVariant &value)
{
    // An invalid variant and a value the kit counts as a null object both become JSON null.
    if (!value.isValid() || qv::isNullObject(value))
        return QJsonValue();
    // Custom types are tested before the switch because their ids are not among the built-in
    // cases.
    if (value.metaType() == QMetaType::fromType<QVDecimal>()) {
        const QVDecimal d = value.value<QVDecimal>();
        return d.isNaN() ? QJsonValue() : QJsonValue(d.toString());
    }
    if (value.metaType() == QMetaType::fromType<QVFoundElementPtr>()) {
        const QVFoundElementPtr element = value.value<QVFoundElementPtr>();
        return element ? QJsonValue(elementJson(element)) : QJsonValue();
    }
    switch (value.metaType().id()) {
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        return date.isValid() ? QJsonValue(qv::iso8601String(date)) : QJsonValue();
    }
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // JSON has no NaN or infinity, so those become null, while 1.5 stays 1.5.
        return std::isfinite(d) ? QJsonValue(d) : QJsonValue();
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Every integer type is widened to 64 bits.
        return value.toLongLong();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QStringList:
        return QJsonArray::fromStringList(value.toStringList());
    case QMetaType::QVariantList: {
        QJsonArray array;
        const QVariantList list = value.toList();
        // Nested values go through the same conversion, so a decimal inside a list still becomes a
        // string.
        for (const QVariant &item : list)
            array.append(recognitionJsonValue(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), recognitionJsonValue(it.value()));
        return object;
    }
    case QMetaType::QRectF:
        return jsonRect(value.toRectF());
    default:
        // Any other type falls back on Qt's own conversion.
        return QJsonValue::fromVariant(value);
    }
}

QJsonObject recognitionJsonObject(const QVariantMap &result)
{
    QJsonObject object;
    for (auto it = result.begin(); it != result.end(); ++it)
        object.insert(it.key(), recognitionJsonValue(it.value()));
    return object;
}

} // namespace qv
