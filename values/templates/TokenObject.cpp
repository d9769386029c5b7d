/*
 * Wraps either a dictionary or a store key-value source behind one key lookup, and walks dotted
 * key paths across both. valueForKeyOf dispatches on the type a QVariant holds, so maps, wrapped
 * sources and lists of either can sit at any step of a path. To-one and to-many results are
 * wrapped again as TokenObject values, so the walk can go on past them.
 */
#include "values/templates/TokenObject.h"

#include "kit/Coercion.h"

#include <QStringList>

namespace {
QVariant wrap(const KeyValueSource *source)
{
    // A null source gives nil rather than an empty TokenObject, so a missing relationship ends a
    // key path.
    return source ? QVariant::fromValue(TokenObject(source)) : QVariant();
}

QVariant valueForKeyOf(const QVariant &value, const QString &key)
{
    if (value.metaType() == QMetaType::fromType<QVariantMap>())
        return qv::key(value.toMap(), key);
    if (value.metaType() == QMetaType::fromType<TokenObject>())
        return value.value<TokenObject>().valueForKey(key);
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        // Like a set of objects: the values of their key, nils left out.
        QVariantList values;
        const QVariantList items = value.toList();
        for (const QVariant &item : items) {
            // The recursion also steps through nested lists: "tags.title" over three tag maps
            // gives a list of three titles.
            const QVariant inner = valueForKeyOf(item, key);
            if (inner.isValid())
                values.append(inner);
        }
        return values;
    }
    // Any other value, such as a string or a number, has no keys.
    return {};
}
} // namespace

TokenObject::TokenObject(const QVariantMap &dictionary) : m_dictionary(dictionary), m_isDictionary(true) {}

TokenObject::TokenObject(const KeyValueSource *source) : m_source(source) {}

TokenObject TokenObject::fromVariant(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<TokenObject>())
        return value.value<TokenObject>();
    if (value.metaType() == QMetaType::fromType<QVariantMap>())
        return TokenObject(value.toMap());
    // Anything else gives an empty object, whose valueForKeyPath is always nil.
    return {};
}

QVariant TokenObject::valueForKey(const QString &key) const
{
    if (m_isDictionary)
        return qv::key(m_dictionary, key);
    if (!m_source)
        return {};
    const KeyValueSource::Value value = m_source->valueForKey(key);
    switch (value.kind) {
    case KeyValueSource::Value::Kind::Attribute:
        return qv::nilOrObject(value.attribute);
    case KeyValueSource::Value::Kind::ToOne:
        return wrap(value.object);
    case KeyValueSource::Value::Kind::ToMany: {
        QVariantList objects;
        for (const KeyValueSource *object : value.objects) {
            // Null entries of a to-many relationship are left out of the list.
            if (object)
                objects.append(wrap(object));
        }
        return objects;
    }
    case KeyValueSource::Value::Kind::Unknown:
        break;
    }
    return {};
}

QVariant TokenObject::valueForKeyPath(const QString &keyPath) const
{
    if (isEmpty())
        return {};
    // Wrapping *this lets the static walk treat the first step like any other.
    return valueForKeyPath(QVariant::fromValue(*this), keyPath);
}

QVariant TokenObject::valueForKeyPath(const QVariant &value, const QString &keyPath)
{
    QVariant current = value;
    const QStringList keys = keyPath.split(QLatin1Char('.'));
    for (const QString &key : keys) {
        // Nil at any step ends the walk: "sender.title" on a document without a sender is nil, not
        // an error.
        if (!current.isValid())
            return {};
        current = valueForKeyOf(current, key);
    }
    return current;
}
