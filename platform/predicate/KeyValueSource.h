#pragma once
// What a predicate reads from an object in memory. The store's objects implement it; tests use plain maps.
// A key path is walked one key at a time: an attribute ends the walk, a to-one relationship continues on the
// related object, a to-many relationship continues on each of its objects (the path then yields a collection,
// which ANY and "@count" consume).

#include "platform/predicate/ObjectRef.h"

#include <QList>
#include <QString>
#include <QVariant>

class KeyValueSource {
public:
    // One key's value on one object.
    struct Value {
        enum class Kind { Unknown, Attribute, ToOne, ToMany };
        Kind kind = Kind::Unknown;
        // Attribute: nil is an invalid QVariant. Values: bool, integers, double, QVDecimal, QString, QDateTime.
        QVariant attribute;
        // To-one: the related object, null when the relationship is empty.
        const KeyValueSource *object = nullptr;
        // To-many: the related objects (their order does not matter to predicates).
        QList<const KeyValueSource *> objects;

        static Value makeAttribute(QVariant value) { return {Kind::Attribute, std::move(value), nullptr, {}}; }
        static Value makeToOne(const KeyValueSource *target) { return {Kind::ToOne, {}, target, {}}; }
        static Value makeToMany(QList<const KeyValueSource *> targets)
        {
            return {Kind::ToMany, {}, nullptr, std::move(targets)};
        }
    };

    virtual ~KeyValueSource() = default;

    // Compared with object constants ("sender == %@", "%@ IN tags", "SELF == %@").
    virtual ObjectRef objectRef() const = 0;
    // The value of one key; Kind::Unknown for a key the object does not have (it reads as nil).
    // Returned pointers only need to stay valid while the predicate is being evaluated.
    virtual Value valueForKey(const QString &key) const = 0;
};
