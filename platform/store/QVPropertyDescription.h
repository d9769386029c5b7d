#pragma once
// Attributes and relationships of an entity: the typed columns and the links between objects that
// the store keeps. Plain values, copied into the model.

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

enum class QVDeleteRule { Nullify, Cascade };

struct QVAttributeDescription {
    QString name;
    QVAttributeType type = QVAttributeType::String;
    // Long text and bytes live in a side table so that counts and scans over the entity stay small.
    bool storedApart = false;
    bool indexed = false;
};

struct QVRelationshipDescription {
    QString name;
    QString destination; // entity name
    QString inverse;     // relationship name on the destination, empty when there is none
    bool toMany = false;
    bool ordered = false;
    QVDeleteRule deleteRule = QVDeleteRule::Nullify;
};

QString qvAttributeTypeName(QVAttributeType type);
