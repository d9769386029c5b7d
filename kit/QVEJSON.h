#pragma once
// QVEJSON: the extended-JSON coder. It keeps the kind of a value that JSON cannot carry by wrapping it in a
// one-member object: {"$dt": "2024-01-02T03:04:05.678Z"} for a date, {"$dn": "12.5"} for a decimal,
// {"$by": "AQID"} for bytes. The wrappers are QVEJSONType objects registered by their key.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// One kind of wrapped value: its key, the test for the kind, and the two conversions.
class QVEJSONType {
public:
    virtual ~QVEJSONType() = default;
    virtual QString name() const = 0;
    virtual bool isKindOf(const QVariant &value) const = 0;
    virtual QVariant toJSON(const QVariant &value) const = 0;
    // Nil when the JSON value cannot be read as this kind.
    virtual QVariant fromJSON(const QVariant &json) const = 0;
};

class QVEJSON {
public:
    // The shared coder with the date, decimal and bytes wrappers.
    static QVEJSON &ejson();

    QVEJSON() = default; // a coder with no wrappers

    // Stores the wrapper under its name, replacing one of the same name.
    void registerType(std::shared_ptr<const QVEJSONType> type);

    // The JSON-ready form with wrappers: null members of maps and null elements of lists are left out,
    // a NaN number becomes null, a URL its text.
    QVariant serializableObject(const QVariant &value) const;
    // The value form of parsed JSON: one-member objects with a registered "$" key are unwrapped. A wrapper
    // whose text cannot be read stays the plain map it is.
    QVariant deserializableObject(const QVariant &value) const;

    // Compact extended JSON; empty when a value has no JSON form.
    std::optional<QByteArray> toJSONData(const QVariant &value) const;
    std::optional<QString> toJSON(const QVariant &value) const;
    // Reads UTF-8 extended JSON (a QString or QByteArray), top-level fragments allowed; nil for nil, the null
    // object and text that is not JSON.
    QVariant fromJSON(const QVariant &textOrData) const;

    // The same through the shared coder.
    static std::optional<QByteArray> toJSONDataShared(const QVariant &value) { return ejson().toJSONData(value); }
    static std::optional<QString> toJSONShared(const QVariant &value) { return ejson().toJSON(value); }
    static QVariant fromJSONShared(const QVariant &textOrData) { return ejson().fromJSON(textOrData); }

private:
    QMap<QString, std::shared_ptr<const QVEJSONType>> m_types;
    QStringList m_order; // registration order: the order in which the wrappers are asked
};

// "$dt": a QDateTime as "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'" in UTC.
class QVEJSONDateTime : public QVEJSONType {
public:
    QString name() const override { return QStringLiteral("$dt"); }
    bool isKindOf(const QVariant &value) const override;
    QVariant toJSON(const QVariant &value) const override;
    QVariant fromJSON(const QVariant &json) const override;
};

// "$dn": a QVDecimal as its plain text ("12.5", "-0.07", "NaN").
class QVEJSONDecimal : public QVEJSONType {
public:
    QString name() const override { return QStringLiteral("$dn"); }
    bool isKindOf(const QVariant &value) const override;
    QVariant toJSON(const QVariant &value) const override;
    QVariant fromJSON(const QVariant &json) const override;
};

// "$by": a QByteArray as standard padded base64 without line breaks.
class QVEJSONBytes : public QVEJSONType {
public:
    QString name() const override { return QStringLiteral("$by"); }
    bool isKindOf(const QVariant &value) const override;
    QVariant toJSON(const QVariant &value) const override;
    QVariant fromJSON(const QVariant &json) const override;
};
