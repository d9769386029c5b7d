/*
 * Implements the locked dictionary: a null key is dropped before locking, and each call then holds
 * the mutex for a single hash operation.
 */
#include "kit/QVSafeDictionary.h"

#include <QMutexLocker>

void QVSafeDictionary::setObject(const QVariant &object, const QString &key)
{
    if (key.isNull())
        return;
    // Storing nil means removal, so a nil lookup answer always means the key is absent.
    if (!object.isValid()) {
        removeObjectForKey(key);
        return;
    }
    QMutexLocker locker(&m_mutex);
    m_items.insert(key, object);
}

void QVSafeDictionary::removeObjectForKey(const QString &key)
{
    if (key.isNull())
        return;
    QMutexLocker locker(&m_mutex);
    m_items.remove(key);
}

QVariant QVSafeDictionary::objectForKey(const QString &key) const
{
    if (key.isNull())
        return {};
    QMutexLocker locker(&m_mutex);
    return m_items.value(key);
}
