/*
 * Gives a stored object its key-based accessors. Each call resolves the key to the entity's
 * PropertyRef, checks its kind, and reads or writes the slot of m_values at the property's index.
 * Reads load the object's values on demand through the context's private part, and attributes
 * stored apart are fetched separately the first time they are read. Writes are coerced to the
 * attribute's stored form and handed to the context, which records the change. Relationship slots
 * hold primary keys, which the context turns back into objects.
 */
#include "platform/store/QVManagedObject.h"

#include "platform/store/QVManagedObjectContext_p.h"

#include "kit/Log.h"
#include "kit/QVDecimal.h"
#include "kit/String.h"

#include <QDateTime>

namespace {
// Bit flags, so that one lookup can accept several kinds of property.
constexpr int kAttribute = 1;
constexpr int kToOne = 2;
constexpr int kToMany = 4;

int kindBit(PropertyRef::Kind kind)
{
    return kind == PropertyRef::Attribute ? kAttribute : (kind == PropertyRef::ToOne ? kToOne : kToMany);
}

// The stored form of an attribute value, or nullopt for a value of the wrong kind.
std::optional<QVariant> coerced(QVAttributeType type, const QVariant &value)
{
    // A null or invalid value becomes an invalid QVariant, which clears the attribute whatever its
    // type.
    if (!value.isValid() || value.isNull())
        return QVariant();
    const int id = value.typeId();
    // Bool counts as numeric, so true is stored as 1 in an integer attribute and as 1.0 in a
    // double.
    const bool numeric = id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt ||
                         id == QMetaType::ULongLong || id == QMetaType::Double || id == QMetaType::Bool ||
                         id == QMetaType::Long || id == QMetaType::Short || id == QMetaType::Float;
    switch (type) {
    case QVAttributeType::String:
        if (id == QMetaType::QString)
            return value;
        return std::nullopt;
    case QVAttributeType::Integer16:
    case QVAttributeType::Integer32:
    case QVAttributeType::Integer64:
        // All three integer sizes are kept as qint64; the range of the smaller sizes is not
        // checked here.
        if (numeric)
            return QVariant(qint64(value.toLongLong()));
        // A decimal is accepted for an integer attribute through its integerValue.
        if (id == qMetaTypeId<QVDecimal>())
            return QVariant(qint64(value.value<QVDecimal>().integerValue()));
        return std::nullopt;
    case QVAttributeType::Boolean:
        if (numeric)
            return QVariant(value.toBool());
        return std::nullopt;
    case QVAttributeType::Double:
        if (numeric)
            return QVariant(value.toDouble());
        return std::nullopt;
    case QVAttributeType::Decimal:
        if (id == qMetaTypeId<QVDecimal>())
            return value.value<QVDecimal>().isNaN() ? QVariant() : value;
        // Only integer kinds become decimals; a double, float or bool is refused.
        if (numeric && id != QMetaType::Double && id != QMetaType::Float && id != QMetaType::Bool)
            return QVariant::fromValue(QVDecimal(qint64(value.toLongLong())));
        if (id == QMetaType::QString) {
            const QVDecimal d = QVDecimal::fromString(value.toString());
            // Text that does not parse as a decimal is refused rather than stored as null.
            return d.isNaN() ? std::nullopt : std::optional<QVariant>(QVariant::fromValue(d));
        }
        return std::nullopt;
    case QVAttributeType::Date:
        if (id == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            // Stored as whole milliseconds UTC: what is kept in memory is what the store gives back.
            return dt.isValid() ? QVariant(QDateTime::fromMSecsSinceEpoch(dt.toMSecsSinceEpoch(), Qt::UTC))
                                : QVariant();
        }
        return std::nullopt;
    case QVAttributeType::Binary:
        if (id == QMetaType::QByteArray)
            return value;
        return std::nullopt;
    case QVAttributeType::Transformable:
        return value;
    }
    return std::nullopt;
}
} // namespace

QVManagedObject::QVManagedObject() = default;
QVManagedObject::~QVManagedObject() = default;

QVManagedObjectID QVManagedObject::objectID() const
{
    // An object without a context has an empty ID.
    if (!m_context)
        return {};
    return {m_context->d->store->storeUUID(), m_entity->name(), m_pk};
}

QString QVManagedObject::entityName() const
{
    return m_entity ? m_entity->name() : QString();
}

QVManagedObjectContext *QVManagedObject::managedObjectContext() const
{
    // When neither flag is set, the object reports no context even though m_context is still set.
    return (m_live || m_inStore) ? m_context : nullptr;
}

QSet<QString> QVManagedObject::changedKeys() const
{
    QSet<QString> keys;
    // m_dirty holds property indexes, which are turned into names through the resolved property
    // list.
    for (int i : m_dirty)
        keys.insert(m_entity->properties()[i].name());
    return keys;
}

const PropertyRef *QVManagedObject::propertyOrWarn(const QString &key, int kindMask) const
{
    const auto *p = m_entity->property(key);
    // An unknown key and a key of the wrong kind give the same warning and a null result.
    if (!p || !(kindBit(p->kind) & kindMask)) {
        QVLogWarn(QStringLiteral("No such key \"%1\" of the right kind on %2").arg(key, m_entity->name()));
        return nullptr;
    }
    return p;
}

void QVManagedObject::ensureLoaded() const
{
    if (!m_loaded)
        m_context->d->load(const_cast<QVManagedObject *>(this));
}

QVariant QVManagedObject::value(const QString &key) const
{
    const auto *p = propertyOrWarn(key, kAttribute);
    if (!p)
        return {};
    m_context->d->checkThread(__func__);
    ensureLoaded();
    // Read on first access and then remembered; setValue marks the slot as loaded, so a later read
    // does not overwrite the new value with the stored one.
    if (p->attribute->storedApart && !m_apartLoaded.contains(p->index)) {
        m_values[size_t(p->index)] = m_context->d->loadApart(this, p->index);
        m_apartLoaded.insert(p->index);
    }
    return m_values[size_t(p->index)];
}

void QVManagedObject::setValue(const QString &key, const QVariant &value)
{
    const auto *p = propertyOrWarn(key, kAttribute);
    if (!p)
        return;
    auto stored = coerced(p->attribute->type, value);
    if (!stored) {
        QVLogWarn(QStringLiteral("Value of type %1 refused for \"%2.%3\"")
                      .arg(QString::fromLatin1(value.typeName()), m_entity->name(), key));
        return;
    }
    // Every road into the store passes here: the one place a text from outside is cut to its field's length.
    if (p->attribute->maxLength > 0 && stored->typeId() == QMetaType::QString &&
        stored->toString().size() > p->attribute->maxLength)
        stored = QVariant(qv::cutToLength(stored->toString(), p->attribute->maxLength));
    if (p->attribute->storedApart)
        m_apartLoaded.insert(p->index);
    m_context->d->setPrimitive(this, p->index, *stored);
}

QVManagedObject *QVManagedObject::toOne(const QString &key) const
{
    const auto *p = propertyOrWarn(key, kToOne);
    if (!p)
        return nullptr;
    ensureLoaded();
    // The to-one slot holds the target's primary key, or an invalid value when there is none.
    const QVariant pk = m_values[size_t(p->index)];
    return pk.isValid() ? m_context->d->objectForPk(pk.toLongLong()) : nullptr;
}

void QVManagedObject::setToOne(const QString &key, QVManagedObject *target)
{
    if (const auto *p = propertyOrWarn(key, kToOne))
        m_context->d->setToOne(this, *p, target);
}

QList<QVManagedObject *> QVManagedObject::toMany(const QString &key) const
{
    const auto *p = propertyOrWarn(key, kToMany);
    if (!p)
        return {};
    m_context->d->loadToMany(const_cast<QVManagedObject *>(this), p->index);
    QList<QVManagedObject *> objects;
    // Keys with no object in the context are skipped, so the result can be shorter than the stored
    // list.
    for (qint64 pk : m_values[size_t(p->index)].value<QList<qint64>>())
        if (auto *o = m_context->d->objectForPk(pk))
            objects.append(o);
    return objects;
}

void QVManagedObject::setToMany(const QString &key, const QList<QVManagedObject *> &targets)
{
    const auto *p = propertyOrWarn(key, kToMany);
    if (!p)
        return;
    // Targets that are no longer wanted are removed first, then every requested target is handed
    // to the context to add.
    const auto current = toMany(key);
    for (auto *o : current)
        if (!targets.contains(o))
            m_context->d->removeFromMany(this, *p, o);
    for (auto *o : targets)
        m_context->d->addToMany(this, *p, o);
    // For an ordered relationship the slot is rewritten in the order of targets, with duplicates
    // dropped: [b, a, b] gives [b, a]. It is written only when it differs, so an unchanged order
    // records no change.
    if (p->relationship->ordered) {
        QList<qint64> order;
        for (auto *o : targets)
            if (!order.contains(o->m_pk))
                order.append(o->m_pk);
        if (m_values[size_t(p->index)].value<QList<qint64>>() != order)
            m_context->d->setPrimitive(this, p->index, QVariant::fromValue(order));
    }
}

void QVManagedObject::addToMany(const QString &key, QVManagedObject *target)
{
    // A null target is ignored without a warning.
    if (const auto *p = propertyOrWarn(key, kToMany); p && target)
        m_context->d->addToMany(this, *p, target);
}

void QVManagedObject::removeFromMany(const QString &key, QVManagedObject *target)
{
    if (const auto *p = propertyOrWarn(key, kToMany); p && target)
        m_context->d->removeFromMany(this, *p, target);
}

ObjectRef QVManagedObject::objectRef() const
{
    return {m_entity->name(), m_pk};
}

KeyValueSource::Value QVManagedObject::valueForKey(const QString &key) const
{
    const auto *p = m_entity->property(key);
    // An unknown key gives an empty value with no warning, unlike the typed accessors.
    if (!p)
        return {};
    switch (p->kind) {
    case PropertyRef::Attribute:
        return Value::makeAttribute(value(key));
    case PropertyRef::ToOne:
        return Value::makeToOne(toOne(key));
    case PropertyRef::ToMany: {
        QList<const KeyValueSource *> targets;
        for (auto *o : toMany(key))
            targets.append(o);
        return Value::makeToMany(std::move(targets));
    }
    }
    return {};
}
