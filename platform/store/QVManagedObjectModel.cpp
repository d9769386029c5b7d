/*
 * Builds an object model from entity descriptions in fixed passes: name each entity, link each one
 * to its superentity, flatten every entity's properties into one indexed list, then check inverses
 * and indexes. Finally it stores a SHA-256 of the model's JSON form as its version hash. Each pass
 * needs the one before it, since flattening walks m_super and the inverse check looks properties
 * up by name. fromJson reads that JSON form back, keeps only what each entity adds to its
 * superentity, and rebuilds the model through make, which checks it all again.
 */
#include "platform/store/QVManagedObjectModel.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace {
QVError modelError(const QString &text)
{
    return QVError::make(QVError::Ordinary, text);
}
} // namespace

std::shared_ptr<QVManagedObjectModel> QVManagedObjectModel::make(QList<QVEntityDescription> entities, QVError *error)
{
    std::shared_ptr<QVManagedObjectModel> model(new QVManagedObjectModel);
    // On any failure the error is filled only when the caller gave a place for it, and make
    // returns null.
    auto fail = [&](const QString &text) {
        if (error)
            *error = modelError(text);
        return nullptr;
    };
    for (auto &e : entities) {
        // Names are checked against those already taken, so the second of two equal names is the
        // one that fails.
        if (e.name().isEmpty() || model->m_byName.contains(e.name()))
            return fail(QStringLiteral("Entity name empty or given twice: \"%1\"").arg(e.name()));
        // Each description sits behind its own pointer, so the pointers held in m_byName and
        // m_super stay valid while the vector grows.
        model->m_entities.push_back(std::make_unique<QVEntityDescription>(std::move(e)));
        // Property references point into these lists: give the model its own copies before taking them.
        model->m_entities.back()->m_attributes.detach();
        model->m_entities.back()->m_relationships.detach();
        model->m_byName.insert(model->m_entities.back()->name(), model->m_entities.back().get());
    }
    for (auto &e : model->m_entities) {
        if (e->m_superentity.isEmpty())
            continue;
        auto *super = model->m_byName.value(e->m_superentity);
        if (!super)
            return fail(QStringLiteral("Unknown superentity \"%1\" of \"%2\"").arg(e->m_superentity, e->name()));
        e->m_super = super;
        super->m_subs.append(e.get());
        // Each pass adds one superentity link, so a cycle it closes must pass through e, and this
        // walk from super ends there or at a root. For example, with A above B and B above C,
        // adding A above C walks C, B, then reaches A and fails.
        for (auto *s = super; s; s = const_cast<QVEntityDescription *>(s->m_super))
            if (s == e.get())
                return fail(QStringLiteral("Inheritance cycle at \"%1\"").arg(e->name()));
    }
    // Flatten properties from the root down, so an inherited property keeps its place in subentities.
    for (auto &e : model->m_entities) {
        // The chain runs root first: for C below B below A it is [A, B, C]. A subentity therefore
        // starts with the same indexed prefix as its superentity, and each level lists its
        // attributes before its relationships.
        QList<const QVEntityDescription *> chain;
        for (const auto *s = e.get(); s; s = s->m_super)
            chain.prepend(s);
        for (const auto *s : chain) {
            for (const auto &a : s->m_attributes) {
                // A name used on two levels, or by both an attribute and a relationship, fails.
                if (e->m_propertyIndex.contains(a.name))
                    return fail(QStringLiteral("Property \"%1\" of \"%2\" given twice").arg(a.name, e->name()));
                PropertyRef ref;
                ref.kind = PropertyRef::Attribute;
                // These pointers point into the detached lists of descriptions the model owns, and
                // those lists are not changed after this pass.
                ref.attribute = &a;
                ref.index = int(e->m_properties.size());
                e->m_propertyIndex.insert(a.name, ref.index);
                e->m_properties.append(ref);
            }
            for (const auto &r : s->m_relationships) {
                if (e->m_propertyIndex.contains(r.name))
                    return fail(QStringLiteral("Property \"%1\" of \"%2\" given twice").arg(r.name, e->name()));
                // Only the destination's name is checked here. This lookup also ensures the
                // destination value read later in the inverse pass is never null.
                if (!model->m_byName.contains(r.destination))
                    return fail(QStringLiteral("Unknown destination \"%1\" of \"%2.%3\"")
                                    .arg(r.destination, s->name(), r.name));
                PropertyRef ref;
                ref.kind = r.toMany ? PropertyRef::ToMany : PropertyRef::ToOne;
                ref.relationship = &r;
                ref.index = int(e->m_properties.size());
                e->m_propertyIndex.insert(r.name, ref.index);
                e->m_properties.append(ref);
            }
        }
    }
    for (auto &e : model->m_entities) {
        // Only an entity's own relationships are checked; inherited ones are checked once, at the
        // entity that declares them.
        for (const auto &r : std::as_const(e->m_relationships)) {
            if (r.inverse.isEmpty())
                continue;
            const auto *dest = model->m_byName.value(r.destination);
            const auto *inv = dest->property(r.inverse);
            // The inverse must be a relationship of the destination that points back to this
            // entity (or an ancestor of it) and names this relationship as its own inverse.
            if (!inv || !inv->relationship || !e->isKindOf(inv->relationship->destination) ||
                inv->relationship->inverse != r.name)
                return fail(QStringLiteral("Inverse \"%1\" of \"%2.%3\" does not point back")
                                .arg(r.inverse, e->name(), r.name));
        }
        // An index may name an attribute or a to-one relationship, but not a to-many list or an
        // unknown name.
        for (const auto &index : e->allIndexes())
            for (const auto &column : index) {
                const auto *p = e->property(column);
                if (!p || (p->kind == PropertyRef::ToMany))
                    return fail(QStringLiteral("Index of \"%1\" names \"%2\"").arg(e->name(), column));
            }
    }
    // The hash covers every entity's flattened properties, so a change in a superentity changes
    // the JSON of all its subentities as well.
    const QByteArray shape = QJsonDocument(model->toJson()).toJson(QJsonDocument::Compact);
    model->m_versionHash = QString::fromLatin1(QCryptographicHash::hash(shape, QCryptographicHash::Sha256).toHex());
    return model;
}

const QVEntityDescription *QVManagedObjectModel::entity(const QString &name) const
{
    return m_byName.value(name);
}

QStringList QVManagedObjectModel::entityNames() const
{
    QStringList names;
    for (const auto &e : m_entities)
        names.append(e->name());
    return names;
}

QJsonObject QVManagedObjectModel::toJson() const
{
    // Sorted by name so that the hash does not depend on the order of declaration.
    QJsonObject entities;
    for (const auto &e : m_entities) {
        QJsonObject attributes;
        QJsonObject relationships;
        // properties() is the flattened list, so the JSON repeats inherited properties under each
        // subentity. fromJson relies on that when it skips them.
        for (const auto &p : e->properties()) {
            if (p.attribute) {
                attributes.insert(p.attribute->name,
                                  qvAttributeTypeName(p.attribute->type) +
                                      (p.attribute->storedApart ? QStringLiteral(" apart") : QString()));
            } else {
                const auto &r = *p.relationship;
                relationships.insert(r.name, QJsonObject{{QStringLiteral("destination"), r.destination},
                                                         {QStringLiteral("inverse"), r.inverse},
                                                         {QStringLiteral("toMany"), r.toMany},
                                                         {QStringLiteral("ordered"), r.ordered}});
            }
        }
        QJsonArray indexes;
        for (const auto &index : e->allIndexes())
            indexes.append(QJsonArray::fromStringList(index));
        QJsonObject entity{{QStringLiteral("superentity"), e->superentityName()},
                           {QStringLiteral("attributes"), attributes},
                           {QStringLiteral("relationships"), relationships},
                           {QStringLiteral("indexes"), indexes}};
        // Part of the hash: a build that does not keep the text index writes its own hash when it opens the store,
        // and the next build that does rebuilds the index it may have left stale.
        if (!e->searchIndex().isEmpty())
            entity.insert(QStringLiteral("searchIndex"), QJsonArray::fromStringList(e->searchIndex()));
        entities.insert(e->name(), entity);
    }
    return QJsonObject{{QStringLiteral("entities"), entities}};
}

std::shared_ptr<QVManagedObjectModel> QVManagedObjectModel::fromJson(const QJsonObject &json, QVError *error)
{
    const QJsonObject entities = json.value(QStringLiteral("entities")).toObject();
    static const QHash<QString, QVAttributeType> types{
        {QStringLiteral("string"), QVAttributeType::String},
        {QStringLiteral("int16"), QVAttributeType::Integer16},
        {QStringLiteral("int32"), QVAttributeType::Integer32},
        {QStringLiteral("int64"), QVAttributeType::Integer64},
        {QStringLiteral("bool"), QVAttributeType::Boolean},
        {QStringLiteral("double"), QVAttributeType::Double},
        {QStringLiteral("decimal"), QVAttributeType::Decimal},
        {QStringLiteral("date"), QVAttributeType::Date},
        {QStringLiteral("binary"), QVAttributeType::Binary},
        {QStringLiteral("transformable"), QVAttributeType::Transformable}};
    // The JSON lists inherited properties and indexes too: an entity declares what its superentity lacks.
    auto inherited = [&entities](const QString &name, const QString &section) {
        const QString super = entities.value(name).toObject().value(QStringLiteral("superentity")).toString();
        return super.isEmpty() ? QJsonObject() : entities.value(super).toObject().value(section).toObject();
    };
    QList<QVEntityDescription> list;
    for (auto it = entities.constBegin(); it != entities.constEnd(); ++it) {
        const QJsonObject e = it.value().toObject();
        QVEntityDescription entity(it.key(), e.value(QStringLiteral("superentity")).toString());
        const QJsonObject superAttributes = inherited(it.key(), QStringLiteral("attributes"));
        const QJsonObject attributes = e.value(QStringLiteral("attributes")).toObject();
        for (auto a = attributes.constBegin(); a != attributes.constEnd(); ++a) {
            if (superAttributes.contains(a.key()))
                continue;
            // A name that is not in the table, including an empty one, makes the whole read fail
            // with no model.
            const QStringList parts = a.value().toString().split(QLatin1Char(' '));
            if (!types.contains(parts.value(0))) {
                if (error)
                    *error = modelError(QStringLiteral("Unknown attribute type \"%1\"").arg(parts.value(0)));
                return nullptr;
            }
            if (parts.contains(QStringLiteral("apart")))
                entity.addLongAttribute(a.key(), types.value(parts[0]));
            else
                entity.addAttribute(a.key(), types.value(parts[0]));
        }
        const QJsonObject superRelationships = inherited(it.key(), QStringLiteral("relationships"));
        const QJsonObject relationships = e.value(QStringLiteral("relationships")).toObject();
        for (auto r = relationships.constBegin(); r != relationships.constEnd(); ++r) {
            if (superRelationships.contains(r.key()))
                continue;
            const QJsonObject o = r.value().toObject();
            // The JSON carries no delete rule, so every to-many read back gets Nullify.
            if (o.value(QStringLiteral("toMany")).toBool())
                entity.addToMany(r.key(), o.value(QStringLiteral("destination")).toString(),
                                 o.value(QStringLiteral("inverse")).toString(), QVDeleteRule::Nullify,
                                 o.value(QStringLiteral("ordered")).toBool());
            else
                entity.addToOne(r.key(), o.value(QStringLiteral("destination")).toString(),
                                o.value(QStringLiteral("inverse")).toString());
        }
        const QString super = e.value(QStringLiteral("superentity")).toString();
        // The entity's index list is taken to begin with its superentity's. With 2 there and 3
        // here, only the third index is added as the entity's own.
        const QJsonArray superIndexes =
            super.isEmpty() ? QJsonArray()
                            : entities.value(super).toObject().value(QStringLiteral("indexes")).toArray();
        const QJsonArray indexes = e.value(QStringLiteral("indexes")).toArray();
        for (qsizetype i = superIndexes.size(); i < indexes.size(); ++i) {
            QStringList columns;
            for (const auto &c : indexes[i].toArray())
                columns.append(c.toString());
            entity.addIndex(columns);
        }
        // The search index is set as written and is not filtered against the superentity.
        QStringList searched;
        for (const auto &key : e.value(QStringLiteral("searchIndex")).toArray())
            searched.append(key.toString());
        entity.setSearchIndex(searched);
        list.append(entity);
    }
    // The list is in the JSON's key order. make links superentities in a separate pass, so that
    // order does not matter.
    return make(list, error);
}
