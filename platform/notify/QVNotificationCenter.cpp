/*
 * Keeps a mutex-guarded list of registrations (token, observer pointer, name filter, object
 * filter, handler) and hands each posted notification to the matching ones. A post on the main
 * thread is delivered at once; from any other thread a copy of the notification is queued to the
 * main queue. Delivery copies the matches under the lock and calls them after releasing it,
 * checking each token again first.
 */
#include "platform/notify/QVNotificationCenter.h"

#include "kit/Assert.h"
#include "platform/queue/QVMainQueue.h"

QVNotificationCenter &QVNotificationCenter::defaultCenter()
{
    // Never destroyed: observers may unregister during static destruction.
    static QVNotificationCenter *const s_center = new QVNotificationCenter;
    return *s_center;
}

quint64 QVNotificationCenter::addObserver(const void *observer, const QString &name, Handler handler,
                                          const QVariant &object)
{
    QVAssert(observer && handler);
    // When assertions are off, a null observer or handler registers nothing and answers 0, a token
    // no registration has because tokens start at 1.
    if (!observer || !handler)
        return 0;
    QMutexLocker locker(&m_mutex);
    const quint64 token = m_nextToken++;
    m_registrations.append({token, observer, name, object, std::move(handler)});
    return token;
}

quint64 QVNotificationCenter::addObserver(QObject *observer, const QString &name, Handler handler,
                                          const QVariant &object)
{
    // The connection is made only for a real token; its lambda captures `this`, which holds for
    // the default centre because it is never destroyed.
    const quint64 token = addObserver(static_cast<const void *>(observer), name, std::move(handler), object);
    // A destroyed observer must never be called; the registration goes with it.
    if (token)
        QObject::connect(observer, &QObject::destroyed, [this, token] { removeObserver(token); });
    return token;
}

void QVNotificationCenter::removeObserver(const void *observer)
{
    QMutexLocker locker(&m_mutex);
    m_registrations.removeIf([observer](const Registration &r) { return r.observer == observer; });
}

void QVNotificationCenter::removeObserver(const void *observer, const QString &name, const QVariant &object)
{
    QMutexLocker locker(&m_mutex);
    m_registrations.removeIf([&](const Registration &r) {
        // An empty name matches every name and an invalid object every object, so
        // removeObserver(p, QString()) removes as much as removeObserver(p).
        return r.observer == observer && (name.isEmpty() || r.name == name) &&
               (!object.isValid() || r.object == object);
    });
}

void QVNotificationCenter::removeObserver(quint64 token)
{
    QMutexLocker locker(&m_mutex);
    m_registrations.removeIf([token](const Registration &r) { return r.token == token; });
}

bool QVNotificationCenter::hasObserver(const void *observer) const
{
    QMutexLocker locker(&m_mutex);
    for (const Registration &r : m_registrations)
        if (r.observer == observer)
            return true;
    return false;
}

bool QVNotificationCenter::isRegistered(quint64 token) const
{
    QMutexLocker locker(&m_mutex);
    for (const Registration &r : m_registrations)
        if (r.token == token)
            return true;
    return false;
}

void QVNotificationCenter::post(const QString &name, const QVariant &object, const QVariantMap &userInfo)
{
    post(QVNotification{name, object, userInfo});
}

void QVNotificationCenter::post(const QVNotification &notification)
{
    // The queued lambda holds its own copy of the notification, so the caller's may go away before
    // delivery.
    if (qv::isMainThread())
        deliver(notification);
    else
        QVMainQueue::async([this, notification] { deliver(notification); });
}

void QVNotificationCenter::deliver(const QVNotification &notification)
{
    QList<Registration> matching;
    {
        QMutexLocker locker(&m_mutex);
        // An empty registered name matches any name and an invalid registered object any object.
        // Handlers are copied out so that none runs under the mutex: a handler calling addObserver
        // or removeObserver would otherwise block on the non-recursive QMutex.
        for (const Registration &r : std::as_const(m_registrations))
            if ((r.name.isEmpty() || r.name == notification.name) &&
                (!r.object.isValid() || r.object == notification.object))
                matching.append(r);
    }
    // Handlers may remove observers (their own or others'); a removed one is not called any more.
    for (const Registration &r : std::as_const(matching))
        if (isRegistered(r.token))
            r.handler(notification);
}
