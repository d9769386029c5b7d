#pragma once
// A relationship of an entity: the link between objects that the store keeps. A plain value, copied into the model.

#include <QString>

enum class QVDeleteRule { Nullify, Cascade };

struct QVRelationshipDescription {
    QString name;
    QString destination; // entity name
    QString inverse;     // relationship name on the destination, empty when there is none
    bool toMany = false;
    bool ordered = false;
    QVDeleteRule deleteRule = QVDeleteRule::Nullify;
};
