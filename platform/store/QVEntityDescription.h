#pragma once
// One entity of the model: its name, superentity and own properties. The model resolves inherited
// properties into one flat, indexed list per entity (attributes first, then relationships).

#include "platform/store/QVAttributeDescription.h"
#include "platform/store/QVRelationshipDescription.h"

#include <QHash>
#include <QList>
#include <QStringList>

class QVManagedObjectModel;

struct PropertyRef {
    enum Kind { Attribute, ToOne, ToMany };
    Kind kind = Attribute;
    int index = -1; // slot in an object's values
    const QVAttributeDescription *attribute = nullptr;
    const QVRelationshipDescription *relationship = nullptr;
    QString name() const { return attribute ? attribute->name : relationship->name; }
};

class QVEntityDescription {
public:
    QVEntityDescription() = default;
    explicit QVEntityDescription(QString name, QString superentity = {});

    QVEntityDescription &addAttribute(const QString &name, QVAttributeType type, bool indexed = false);
    QVEntityDescription &addLongAttribute(const QString &name, QVAttributeType type = QVAttributeType::String);
    QVEntityDescription &addToOne(const QString &name, const QString &destination, const QString &inverse = {},
                                  QVDeleteRule rule = QVDeleteRule::Nullify);
    QVEntityDescription &addToMany(const QString &name, const QString &destination, const QString &inverse = {},
                                   QVDeleteRule rule = QVDeleteRule::Nullify, bool ordered = false);
    // Bounds the length of an own string attribute (QVAttributeDescription::maxLength).
    QVEntityDescription &limitLength(const QString &name, qsizetype maxLength);
    // Extra index over several attributes, by name.
    QVEntityDescription &addIndex(const QStringList &attributes);
    // A text index over these string attributes (own or inherited), folded in case and diacritics, that the
    // store keeps with every save: a case- and diacritic-insensitive "contains" on one of them is read from
    // the index instead of folding every row's text. Rows of subentities are not in it.
    QVEntityDescription &setSearchIndex(const QStringList &attributes);
    const QStringList &searchIndex() const { return m_searchIndex; }

    const QString &name() const { return m_name; }
    const QString &superentityName() const { return m_superentity; }
    const QList<QVAttributeDescription> &ownAttributes() const { return m_attributes; }
    const QList<QVRelationshipDescription> &ownRelationships() const { return m_relationships; }

    // Resolved by the model: own and inherited properties.
    const QList<PropertyRef> &properties() const { return m_properties; }
    const PropertyRef *property(const QString &name) const;
    int propertyCount() const { return int(m_properties.size()); }
    const QVEntityDescription *superentity() const { return m_super; }
    const QList<const QVEntityDescription *> &subentities() const { return m_subs; }
    // This entity and every entity below it.
    QList<const QVEntityDescription *> withDescendants() const;
    bool isKindOf(const QString &entityName) const;
    QList<QStringList> allIndexes() const;
    bool hasApartAttributes() const;

private:
    friend class QVManagedObjectModel;
    friend class QVPersistentStoreCoordinator;
    QString m_name;
    QString m_superentity;
    QList<QVAttributeDescription> m_attributes;
    QList<QVRelationshipDescription> m_relationships;
    QList<QStringList> m_indexes;
    QStringList m_searchIndex;

    QList<PropertyRef> m_properties;
    QHash<QString, int> m_propertyIndex;
    const QVEntityDescription *m_super = nullptr;
    QList<const QVEntityDescription *> m_subs;
};
