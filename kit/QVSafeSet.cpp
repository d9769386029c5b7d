/*
 * Implements the locked set: a null text is turned away before locking, and each call then holds
 * the mutex for one set operation.
 */
#include "kit/QVSafeSet.h"

#include <QMutexLocker>

void QVSafeSet::addObject(const QString &object)
{
    if (object.isNull())
        return;
    QMutexLocker locker(&m_mutex);
    m_items.insert(object);
}

void QVSafeSet::removeObject(const QString &object)
{
    if (object.isNull())
        return;
    QMutexLocker locker(&m_mutex);
    m_items.remove(object);
}

void QVSafeSet::removeAllObjects()
{
    QMutexLocker locker(&m_mutex);
    m_items.clear();
}

bool QVSafeSet::containsObject(const QString &object) const
{
    if (object.isNull())
        return false;
    QMutexLocker locker(&m_mutex);
    return m_items.contains(object);
}

bool QVSafeSet::addObjectIfAbsent(const QString &object)
{
    if (object.isNull())
        return false;
    QMutexLocker locker(&m_mutex);
    // The size grows only when the insert adds a new text, and both size reads happen under the
    // same lock, so no other thread's add can slip between them.
    const qsizetype before = m_items.size();
    m_items.insert(object);
    return m_items.size() != before;
}
