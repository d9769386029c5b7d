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
};

QString qvAttributeTypeName(QVAttributeType type);
