/*
 * Lets token key paths be read from either a plain map or a key-value source. valueForKeyPath
 * splits a dotted path and resolves each key with valueForKeyOf, which reads maps, wrapped objects
 * and lists. For a list, the key is applied to every item. Values from a source become variants:
 * attributes through nilOrObject, to-one objects wrapped again, to-many objects as lists of
 * wrapped objects.
 */
#include "export/QVTokenObject.h"

#include "kit/QVCoercion.h"

#include <QStringList>

namespace {
QVariant wrap(const QVKeyValueSource *source)
{
    // A null source becomes an invalid QVariant, which ends any key path walk.
    return source ? QVariant::fromValue(QVTokenObject(source)) : QVariant();
}

QVariant valueForKeyOf(const QVariant &value, const QString &key)
{
    if (value.metaType() == QMetaType::fromType<QVariantMap>())
        return qv::key(value.toMap(), key);
    if (value.metaType() == QMetaType::fromType<QVTokenObject>())
        return value.value<QVTokenObject>().valueForKey(key);
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        // Like a set of objects: the values of their key, nils left out.
        QVariantList values;
        const QVariantList items = value.toList();
        for (const QVariant &item : items) {
            const QVariant inner = valueForKeyOf(item, key);
            if (inner.isValid())
                values.append(inner);
        }
        return values;
    }
    // Any other type, a string for example, has no keys, so the invalid result ends the walk.
    return {};
}
} // namespace

QVTokenObject::QVTokenObject(const QVariantMap &dictionary) : m_dictionary(dictionary), m_isDictionary(true) {}

QVTokenObject::QVTokenObject(const QVKeyValueSource *source) : m_source(source) {}

QVTokenObject QVTokenObject::fromVariant(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QVTokenObject>())
        return value.value<QVTokenObject>();
    if (value.metaType() == QMetaType::fromType<QVariantMap>())
        return QVTokenObject(value.toMap());
    // Any other value gives a default-constructed object.
    return {};
}

QVariant QVTokenObject::valueForKey(const QString &key) const
{
    if (m_isDictionary)
        return qv::key(m_dictionary, key);
    if (!m_source)
        return {};
    const QVKeyValueSource::Value value = m_source->valueForKey(key);
    switch (value.kind) {
    case QVKeyValueSource::Value::Kind::Attribute:
        return qv::nilOrObject(value.attribute);
    case QVKeyValueSource::Value::Kind::ToOne:
        return wrap(value.object);
    case QVKeyValueSource::Value::Kind::ToMany: {
        QVariantList objects;
        for (const QVKeyValueSource *object : value.objects) {
            // Null objects in a to-many relation are skipped rather than added as invalid entries.
            if (object)
                objects.append(wrap(object));
        }
        return objects;
    }
    case QVKeyValueSource::Value::Kind::Unknown:
        break;
    }
    return {};
}

QVariant QVTokenObject::valueForKeyPath(const QString &keyPath) const
{
    if (isEmpty())
        return {};
    // The object is wrapped as a variant so that the static walk can start from it.
    return valueForKeyPath(QVariant::fromValue(*this), keyPath);
}

QVariant QVTokenObject::valueForKeyPath(const QVariant &value, const QString &keyPath)
{
    QVariant current = value;
    const QStringList keys = keyPath.split(QLatin1Char('.'));
    for (const QString &key : keys) {
        // An invalid value at any step ends the walk. For example, "sender.title" with no sender
        // returns invalid instead of a title.
        if (!current.isValid())
            return {};
        current = valueForKeyOf(current, key);
    }
    return current;
}
