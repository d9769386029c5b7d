/*
 * Builds entity descriptions through chaining setters that append attribute, relationship and
 * index entries. The resolved fields (properties, their index by name, superentity and
 * subentities) are filled in by the model, and the queries here read them, so they give empty or
 * null results until the model has run. qvAttributeTypeName maps each attribute type to a short
 * lowercase name.
 */
#include "platform/store/QVEntityDescription.h"

QString qvAttributeTypeName(QVAttributeType type)
{
    switch (type) {
    case QVAttributeType::String:
        return QStringLiteral("string");
    case QVAttributeType::Integer16:
        return QStringLiteral("int16");
    case QVAttributeType::Integer32:
        return QStringLiteral("int32");
    case QVAttributeType::Integer64:
        return QStringLiteral("int64");
    case QVAttributeType::Boolean:
        return QStringLiteral("bool");
    case QVAttributeType::Double:
        return QStringLiteral("double");
    case QVAttributeType::Decimal:
        return QStringLiteral("decimal");
    case QVAttributeType::Date:
        return QStringLiteral("date");
    case QVAttributeType::Binary:
        return QStringLiteral("binary");
    case QVAttributeType::Transformable:
        return QStringLiteral("transformable");
    }
    // Reached only for a value outside the enumerators; it gives an empty string.
    return {};
}

QVEntityDescription::QVEntityDescription(QString name, QString superentity)
    : m_name(std::move(name)), m_superentity(std::move(superentity))
{
}

QVEntityDescription &QVEntityDescription::addAttribute(const QString &name, QVAttributeType type, bool indexed)
{
    // Attributes keep the order of the calls; duplicate names are not checked here.
    m_attributes.append({name, type, false, indexed});
    return *this;
}

QVEntityDescription &QVEntityDescription::addLongAttribute(const QString &name, QVAttributeType type)
{
    m_attributes.append({name, type, true, false});
    return *this;
}

// Only string attributes already declared on this entity change; inherited, non-string or
// later-added names are left as they are.
QVEntityDescription &QVEntityDescription::limitLength(const QString &name, qsizetype maxLength)
{
    for (QVAttributeDescription &attribute : m_attributes)
        if (attribute.name == name && attribute.type == QVAttributeType::String)
            attribute.maxLength = maxLength;
    return *this;
}

QVEntityDescription &QVEntityDescription::addToOne(const QString &name, const QString &destination,
                                                   const QString &inverse, QVDeleteRule rule)
{
    m_relationships.append({name, destination, inverse, false, false, rule});
    return *this;
}

QVEntityDescription &QVEntityDescription::addToMany(const QString &name, const QString &destination,
                                                    const QString &inverse, QVDeleteRule rule, bool ordered)
{
    m_relationships.append({name, destination, inverse, true, ordered, rule});
    return *this;
}

QVEntityDescription &QVEntityDescription::addIndex(const QStringList &attributes)
{
    m_indexes.append(attributes);
    return *this;
}

QVEntityDescription &QVEntityDescription::setSearchIndex(const QStringList &attributes)
{
    m_searchIndex = attributes;
    return *this;
}

const PropertyRef *QVEntityDescription::property(const QString &name) const
{
    const auto it = m_propertyIndex.constFind(name);
    // The pointer refers into m_properties and stays valid only while that list is not changed.
    return it == m_propertyIndex.constEnd() ? nullptr : &m_properties[*it];
}

QList<const QVEntityDescription *> QVEntityDescription::withDescendants() const
{
    // Pre-order, depth first: A with subentities B (which has C) and D gives A, B, C, D.
    QList<const QVEntityDescription *> result{this};
    for (const auto *sub : m_subs)
        result.append(sub->withDescendants());
    return result;
}

bool QVEntityDescription::isKindOf(const QString &entityName) const
{
    // Walks up the superentity chain, so an entity is a kind of itself and of each of its
    // ancestors.
    for (const auto *e = this; e; e = e->m_super)
        if (e->m_name == entityName)
            return true;
    return false;
}

QList<QStringList> QVEntityDescription::allIndexes() const
{
    // Inherited indexes come first, then one single-attribute index per own indexed attribute,
    // then own composite indexes.
    QList<QStringList> result = m_super ? m_super->allIndexes() : QList<QStringList>{};
    for (const auto &a : m_attributes)
        if (a.indexed)
            result.append(QStringList{a.name});
    result.append(m_indexes);
    return result;
}

bool QVEntityDescription::hasApartAttributes() const
{
    // Reads the resolved properties, so an inherited attribute stored apart counts too.
    for (const auto &p : m_properties)
        if (p.attribute && p.attribute->storedApart)
            return true;
    return false;
}
