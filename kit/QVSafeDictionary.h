#pragma once
// QVSafeDictionary: a text-keyed dictionary that several threads may use at once. Every access is
// serialised by the dictionary's own lock, so a query sees every change made before it.

#include <QHash>
#include <QMutex>
#include <QString>
#include <QVariant>

class QVSafeDictionary {
public:
    QVSafeDictionary() = default;
    QVSafeDictionary(const QVSafeDictionary &) = delete;
    QVSafeDictionary &operator=(const QVSafeDictionary &) = delete;

    // A null key is ignored; a nil object (invalid QVariant) removes the key.
    void setObject(const QVariant &object, const QString &key);
    void removeObjectForKey(const QString &key);
    // Nil (an invalid QVariant) when the key is null or absent.
    QVariant objectForKey(const QString &key) const;

private:
    mutable QMutex m_mutex;
    QHash<QString, QVariant> m_items;
};
