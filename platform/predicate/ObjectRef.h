#pragma once
// The identity of a stored object as predicates see it: an entity name and the object's key in the store.
// The store converts its own object identifiers and objects into this type (a QMetaType converter), so that
// "sender == %@" can take them as arguments.

#include <QMetaType>
#include <QString>

class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(QString entity, qint64 key) : m_entity(std::move(entity)), m_key(key) {}

    bool isValid() const { return !m_entity.isEmpty(); }
    const QString &entity() const { return m_entity; }
    qint64 key() const { return m_key; }

    friend bool operator==(const ObjectRef &a, const ObjectRef &b) = default;

private:
    QString m_entity;
    qint64 m_key = 0;
};

size_t qHash(const ObjectRef &ref, size_t seed = 0) noexcept;

Q_DECLARE_METATYPE(ObjectRef)
