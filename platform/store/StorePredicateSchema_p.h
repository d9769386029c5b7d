#pragma once
// How compiled predicates read the store's tables: attribute columns, foreign keys and the join
// tables of to-many relationships, as laid out by QVPersistentStoreCoordinator.

#include "platform/store/QVPersistentStoreCoordinator.h"
#include "platform/store/StoreSearchTables_p.h"

#include "platform/predicate/PredicateSchema.h"

class StorePredicateSchema : public PredicateSchema {
public:
    explicit StorePredicateSchema(QVPersistentStoreCoordinator &store) : m_store(store) {}

    std::optional<Key> key(const QString &entity, const QString &key) const override;
    QString attributeSQL(const QString &entity, const QString &key, const QString &alias) const override;
    std::optional<Condition> foldedContainsSQL(const QString &entity, const QStringList &keys, const QString &alias,
                                               const QString &folded) const override;
    std::optional<Condition> foldedContainsRowsSQL(const QString &entity, const QStringList &keys,
                                                   const QString &folded) const override;
    std::optional<Condition> foldedContainsAllSQL(const QString &entity, const QStringList &keys, const QString &alias,
                                                  const QStringList &folded) const override;
    QString entityRowsSQL(const QString &entity, const QString &alias) const override;
    QString objectKeySQL(const QString &entity, const QString &alias) const override;
    QString toOneKeySQL(const QString &entity, const QString &key, const QString &alias) const override;
    Join relationshipJoin(const QString &entity, const QString &key, const QString &sourceAlias,
                          const QString &targetAlias) const override;
    QVariant objectKeyBinding(const QString &entity, const ObjectRef &object) const override;

private:
    // The entity whose text index holds every one of `keys` (its rows waiting to be indexed are written first);
    // null when there is none.
    const QVEntityDescription *indexedEntity(const QString &entity, const QStringList &keys) const;
    // A table's query for one folded text in `asked` (of the table's keys); nothing when it cannot answer it alone.
    static std::optional<QString> matchExpression(const StoreSearchTable &table, const QStringList &asked,
                                                  const QString &folded);

    QVPersistentStoreCoordinator &m_store;
};
