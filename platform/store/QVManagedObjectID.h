#pragma once
// The permanent identity of a stored object: the store's UUID, the entity and the primary key,
// given at insert and never changed. Its URI form names store and entity so that a URI from another
// library or of the wrong entity is refused when it is resolved.

#include <QMetaType>
#include <QString>
#include <QUrl>

class QVManagedObjectID {
public:
    QVManagedObjectID() = default;
    QVManagedObjectID(QString storeUUID, QString entity, qint64 pk)
        : m_store(std::move(storeUUID)), m_entity(std::move(entity)), m_pk(pk)
    {
    }

    bool isValid() const { return m_pk != 0; }
    const QString &storeUUID() const { return m_store; }
    const QString &entityName() const { return m_entity; }
    qint64 pk() const { return m_pk; }

    // "x-ordalo-store://<UUID>/<entity>/p<pk>".
    QUrl uriRepresentation() const;
    // Parses the URI form; invalid for any other text (no check against a store yet).
    static QVManagedObjectID fromURI(const QUrl &uri);

    friend bool operator==(const QVManagedObjectID &a, const QVManagedObjectID &b)
    {
        return a.m_pk == b.m_pk && a.m_store == b.m_store;
    }

private:
    QString m_store;
    QString m_entity;
    qint64 m_pk = 0;
};

size_t qHash(const QVManagedObjectID &id, size_t seed = 0) noexcept;

Q_DECLARE_METATYPE(QVManagedObjectID)
