#pragma once
// QVJSON: the kit's JSON additions over QVariant values. jsonObject() gives any value its JSON-ready form
// (dates as "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'" UTC texts, decimals as their plain text, other numbers as
// doubles); toJSON()/toJSONData() write JSON-ready values, fromJSON() reads a JSON object or array.
// Values follow the kit's conventions: QVariantMap, QVariantList, QString, numbers, bool, and the null
// object QVariant::fromValue(nullptr); nil (an invalid QVariant) means "no result".

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace qv {

// The text parsed as UTF-8 JSON; the top level must be an object or an array. Nil on any error.
QVariant fromJSON(const QString &text);
QVariant fromJSON(const QByteArray &data);

// The JSON-ready form of a value: maps and lists converted element by element, dates as ISO 8601 texts,
// decimals as plain text, texts as they are, other numbers and booleans as doubles (true gives 1), the null
// object as itself, and anything else the text "ERROR:" followed by its description.
QVariant jsonObject(const QVariant &value);

// Compact JSON (no blanks, no line breaks) of a JSON-ready value as UTF-8. Empty when the value holds
// something JSON cannot carry: a type without a JSON form, or a number that is not finite (the platform
// writer would silently turn NaN into null).
std::optional<QByteArray> toJSONData(const QVariant &value);
std::optional<QString> toJSON(const QVariant &value);
// Indented, line-broken JSON text of a JSON-ready value.
std::optional<QString> toJSONPretty(const QVariant &value);

// Appends to `out` what toJSONData(jsonObject(value)) gives, byte for byte, without building either tree on the way
// (for writers that stream many objects). False when that gives nothing; `out` may then end in a part of the value.
bool appendJSONData(QByteArray &out, const QVariant &value);
// The same for copyWithNullsStripped(map): null objects left out of the map and of the maps among its values, at any
// depth (not of maps inside lists).
bool appendJSONDataWithNullsStripped(QByteArray &out, const QVariantMap &map);

} // namespace qv

// Shared by QVJSON and QVEJSON only.
namespace qv::json_detail {
// The writer, fragments (a bare text or number) allowed.
std::optional<QByteArray> write(const QVariant &value, bool pretty);
// The reader; top-level fragments allowed when `fragments` is true. Nil on any error.
QVariant read(const QByteArray &data, bool fragments);
} // namespace qv::json_detail
