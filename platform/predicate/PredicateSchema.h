#pragma once
// How the SQL compiler sees the store: for an entity and a key, what the key is (attribute of a type, to-one or
// to-many relationship), and the SQL that reads it. The store implements it; the compiler adds no identifier of
// its own except the aliases it asks for ("p1", "p2", ... for rows it joins). Every returned SQL text must quote
// its identifiers.

#include "platform/predicate/ObjectRef.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>

class PredicateSchema {
public:
    // How an attribute is stored: strings as TEXT with the default BINARY collation (they compare by code point,
    // as in memory), integers and booleans (0/1) as INTEGER, doubles as REAL, decimals as QVDecimal::toString()
    // in a TEXT column (so no affinity turns them into doubles; compared by value), dates as INTEGER
    // milliseconds UTC.
    enum class AttributeType { String, Integer, Boolean, Double, Decimal, Date };

    struct Key {
        enum class Kind { Attribute, ToOne, ToMany };
        Kind kind = Kind::Attribute;
        AttributeType type = AttributeType::String; // attributes
        QString destinationEntity;                  // relationships
    };

    // The destination rows of a relationship: a FROM part naming them under the target alias (joins allowed) and
    // the condition that ties them to the source row, for a correlated subquery "SELECT … FROM from WHERE
    // condition".
    struct Join {
        Join() = default;
        Join(QString from, QString condition, QString targetKey = {}, QString sourceKey = {}, QString setFrom = {})
            : from(std::move(from)), condition(std::move(condition)), targetKey(std::move(targetKey)),
              sourceKey(std::move(sourceKey)), setFrom(std::move(setFrom))
        {
        }
        QString from;
        QString condition;
        // Optional: when the condition reads "targetKey = sourceKey", with sourceKey on the source row alone, both
        // sides; a test of every source row can then ask the destination rows once ("sourceKey IN (SELECT
        // targetKey ...)") instead of once per source row.
        QString targetKey;
        QString sourceKey;
        // Optional: the same rows as `from` for that one question of every source row, read from the destination
        // rows first (a test of a tag's title folds each tag once, not once per document that has it).
        QString setFrom;
    };

    virtual ~PredicateSchema() = default;

    // What `key` names on `entity`; nullopt when the entity has no such key.
    virtual std::optional<Key> key(const QString &entity, const QString &key) const = 0;
    // The column of an attribute on the row of `entity` under `alias`, e.g. "p0"."title".
    virtual QString attributeSQL(const QString &entity, const QString &key, const QString &alias) const = 0;
    // Optional: a column holding TextFolding::fold(value, CaseInsensitive | DiacriticInsensitive) of a string
    // attribute, used for [cd] comparisons in place of folding at query time. Empty when there is none.
    virtual QString foldedAttributeSQL(const QString &entity, const QString &key, const QString &alias) const
    {
        Q_UNUSED(entity)
        Q_UNUSED(key)
        Q_UNUSED(alias)
        return {};
    }
    // Optional: a condition on the row of `entity` under `alias` that holds exactly when
    // TextFolding::fold(attribute, CaseInsensitive | DiacriticInsensitive) of one of `keys` contains `folded`
    // (already folded), answered from a text index the store keeps instead of folding every row. Nothing when
    // there is none for these keys.
    struct Condition {
        QString sql; // with one "?" per binding
        QVariantList bindings;
    };
    virtual std::optional<Condition> foldedContainsSQL(const QString &entity, const QStringList &keys,
                                                       const QString &alias, const QString &folded) const
    {
        Q_UNUSED(entity)
        Q_UNUSED(keys)
        Q_UNUSED(alias)
        Q_UNUSED(folded)
        return std::nullopt;
    }
    // Optional: the keys (objectKeySQL) of the rows of `entity` that foldedContainsSQL finds, as a SELECT of one
    // column that may repeat a key. Nothing when the text index cannot answer for these keys.
    virtual std::optional<Condition> foldedContainsRowsSQL(const QString &entity, const QStringList &keys,
                                                           const QString &folded) const
    {
        Q_UNUSED(entity)
        Q_UNUSED(keys)
        Q_UNUSED(folded)
        return std::nullopt;
    }
    // Optional: one condition that holds exactly when each of `folded` (already folded) is contained in one of
    // `keys` as foldedContainsSQL answers it, asked of the text index at once (the rarest text limits the others),
    // so that a search of several words reads the index once. Nothing when there is none for these keys and texts.
    virtual std::optional<Condition> foldedContainsAllSQL(const QString &entity, const QStringList &keys,
                                                          const QString &alias, const QStringList &folded) const
    {
        Q_UNUSED(entity)
        Q_UNUSED(keys)
        Q_UNUSED(alias)
        Q_UNUSED(folded)
        return std::nullopt;
    }
    // Optional: the rows of `entity` under `alias` as a FROM part, so that a test of a to-one relationship's key
    // can be asked of them once and answered by the row's own key ("key IN (SELECT ...)"), which a list sorted
    // through an index of its own answers without reading the row. Empty when there is none.
    virtual QString entityRowsSQL(const QString &entity, const QString &alias) const
    {
        Q_UNUSED(entity)
        Q_UNUSED(alias)
        return {};
    }
    // The key of the row of `entity` under `alias` (what objectKeyBinding answers for that object).
    virtual QString objectKeySQL(const QString &entity, const QString &alias) const = 0;
    // The key of the object a to-one relationship points to, read on the source row (NULL when unset).
    virtual QString toOneKeySQL(const QString &entity, const QString &key, const QString &alias) const = 0;
    // The destination rows of a to-one or to-many relationship.
    virtual Join relationshipJoin(const QString &entity, const QString &key, const QString &sourceAlias,
                                  const QString &targetAlias) const = 0;
    // The value bound for an object constant compared with keys of objects of `entity` (a relationship's
    // destination or SELF); nil when such an object can never match (another store, another entity).
    virtual QVariant objectKeyBinding(const QString &entity, const ObjectRef &object) const = 0;
};
