#pragma once
// The object a name template is expanded against: a dictionary (a document object, the reference
// counter's {"counter", "today"}, the settings panes' samples) or any key-value source of the store.
// Key paths such as "category.title" walk nested dictionaries and to-one relationships alike.

#include "platform/predicate/KeyValueSource.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

class TokenObject {
public:
    TokenObject() = default;
    TokenObject(const QVariantMap &dictionary);
    // The source must outlive the expansion; the token code keeps no pointer beyond it.
    TokenObject(const KeyValueSource *source);

    // A dictionary or a TokenObject held in a QVariant; nothing for any other value.
    static TokenObject fromVariant(const QVariant &value);

    bool isEmpty() const { return !m_source && !m_isDictionary; }

    // The value of one key: attributes as they are, dictionaries as QVariantMap, a to-one object as a
    // TokenObject, a to-many relationship as a QVariantList of TokenObject. Nil (an invalid QVariant)
    // for a missing key and for the null object.
    QVariant valueForKey(const QString &key) const;
    // The same along a dotted key path. A step over a list applies the rest of the path to each element.
    QVariant valueForKeyPath(const QString &keyPath) const;
    // The value at a path within any value this class hands out.
    static QVariant valueForKeyPath(const QVariant &value, const QString &keyPath);

private:
    QVariantMap m_dictionary;
    const KeyValueSource *m_source = nullptr;
    bool m_isDictionary = false;
};
Q_DECLARE_METATYPE(TokenObject)
