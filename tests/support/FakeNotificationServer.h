#pragma once
// A desktop notification server for tests: owns org.freedesktop.Notifications on the session bus (the private
// one of dbus-run-session) through a connection of its own, so the program's calls really cross the bus. It
// records every notification and can play the user's click.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Received {
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        uint id = 0;
    };

    explicit FakeNotificationServer(bool markup = true) : m_markup(markup) {}
    ~FakeNotificationServer() override { stop(); }

    // False when the bus or the name is not to be had.
    bool start()
    {
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notification-server")));
        return m_bus->isConnected() &&
               m_bus->registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                     QDBusConnection::ExportAllSlots) &&
               m_bus->registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    void stop()
    {
        if (!m_bus)
            return;
        m_bus->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_bus->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        m_bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notification-server"));
    }
    // The user clicks the notification.
    void click(uint id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        m_bus->send(signal);
    }

    QList<Received> received;
    QList<uint> closed;

public slots:
    QStringList GetCapabilities()
    {
        return m_markup ? QStringList{QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")}
                        : QStringList{QStringLiteral("body"), QStringLiteral("actions")};
    }
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        Q_UNUSED(replacesId)
        Q_UNUSED(appIcon)
        Q_UNUSED(expireTimeout)
        received.append({appName, summary, body, actions, hints, uint(received.size() + 1)});
        return uint(received.size());
    }
    void CloseNotification(uint id) { closed.append(id); }

private:
    bool m_markup;
    std::unique_ptr<QDBusConnection> m_bus;
};
