#pragma once
// An attribute of an entity: a typed column the store keeps. A plain value, copied into the model.

#include <QString>

enum class QVAttributeType {
    String,
    Integer16,
    Integer32,
    Integer64,
    Boolean,
    Double,
    Decimal,       // kit decimal, stored as its plain text
    Date,          // stored as INTEGER milliseconds UTC
    Binary,        // bytes
    Transformable, // any QVariant, archived into bytes by the value transformer
};

struct QVAttributeDescription {
    QString name;
    QVAttributeType type = QVAttributeType::String;
    // Long text and bytes live in a side table so that counts and scans over the entity stay small.
    bool storedApart = false;
    bool indexed = false;
    // A string set longer than this many UTF-16 units is cut to it (between code points) before it is kept; 0 keeps
    // every length. Text from outside (a mail's subject, a package's notes) must not grow the store and its index
    // without bound.
    qsizetype maxLength = 0;
};

QString qvAttributeTypeName(QVAttributeType type);
