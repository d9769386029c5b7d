#pragma once
// The notification centre between subsystems. Observers register a handler for a name (and
// optionally one object); posts reach them always on the main thread: at once when posted there,
// at the next turn of the main event loop when posted from another thread. Observers are removed
// in pairs with their registration; QObject observers also when they are destroyed.

#include "platform/notify/QVNotification.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <functional>

class QVNotificationCenter {
public:
    using Handler = std::function<void(const QVNotification &notification)>;

    QVNotificationCenter() = default;
    QVNotificationCenter(const QVNotificationCenter &) = delete;
    QVNotificationCenter &operator=(const QVNotificationCenter &) = delete;

    // The program's one centre.
    static QVNotificationCenter &defaultCenter();

    // Registers `handler` of `observer` for notifications named `name` (empty: every name) about
    // `object` (invalid: any object). Answers a token for removeObserver(token).
    quint64 addObserver(const void *observer, const QString &name, Handler handler, const QVariant &object = {});
    quint64 addObserver(QObject *observer, const QString &name, Handler handler, const QVariant &object = {});

    // Removes every registration of the observer; or those for one name (and object, when valid).
    void removeObserver(const void *observer);
    void removeObserver(const void *observer, const QString &name, const QVariant &object = {});
    void removeObserver(quint64 token);

    bool hasObserver(const void *observer) const;

    void post(const QVNotification &notification);
    void post(const QString &name, const QVariant &object = {}, const QVariantMap &userInfo = {});

private:
    struct Registration {
        quint64 token = 0;
        const void *observer = nullptr;
        QString name;
        QVariant object;
        Handler handler;
    };

    void deliver(const QVNotification &notification);
    bool isRegistered(quint64 token) const;

    mutable QMutex m_mutex;
    QList<Registration> m_registrations;
    quint64 m_nextToken = 1;
};
