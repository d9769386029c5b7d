#pragma once
// The recognition result as JSON, for the developer tool and diagnostics: decimals as plain decimal text,
// dates as ISO 8601 in UTC, found elements as their JSON form plus their text, range and value.

#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>
#include <QVariantMap>

namespace qv {
QJsonValue recognitionJsonValue(const QVariant &value);
// The result's keys in the parser's fixed order are kept by the caller; JSON objects sort their keys.
QJsonObject recognitionJsonObject(const QVariantMap &result);
} // namespace qv
