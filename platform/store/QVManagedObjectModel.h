#pragma once
// The entity model of a store: entities by name with their inheritance resolved, checked for
// dangling superentities, destinations and inverses, and a version hash that tells whether a store
// was written by this model. Made once, then read from any thread.

#include "platform/store/QVEntityDescription.h"

#include "kit/QVError.h"

#include <QJsonObject>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class QVManagedObjectModel {
public:
    // Checks and resolves the entities; an empty optional and `error` when the model is inconsistent.
    static std::shared_ptr<QVManagedObjectModel> make(QList<QVEntityDescription> entities, QVError *error = nullptr);

    const QVEntityDescription *entity(const QString &name) const;
    QStringList entityNames() const;
    const std::vector<std::unique_ptr<QVEntityDescription>> &entities() const { return m_entities; }

    // Hex SHA-256 over the stored shape of every entity (names, types, relationship kinds).
    QString versionHash() const { return m_versionHash; }
    // The shape as JSON, kept in the store so that a later model can be compared with it.
    QJsonObject toJson() const;
    // A model of that shape (delete rules are not part of it: they read as nullify), for tools that
    // open a store without the program's model.
    static std::shared_ptr<QVManagedObjectModel> fromJson(const QJsonObject &json, QVError *error = nullptr);

private:
    QVManagedObjectModel() = default;
    std::vector<std::unique_ptr<QVEntityDescription>> m_entities;
    QHash<QString, QVEntityDescription *> m_byName;
    QString m_versionHash;
    friend class QVPersistentStoreCoordinator;
};
