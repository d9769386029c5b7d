#pragma once
// The desktop's notification server (org.freedesktop.Notifications on the session bus). Calls are
// asynchronous; without a session bus or a server a notification is dropped with a debug line in the log. The
// texts become the notification's summary (the title) and body (subtitle and informative text, one a line); the
// body is escaped when the server reads markup. A click on a notification ("default" action) emits activated
// with its user info (empty for a notification that carries none, such as a reminder).

#include "platform/usernotify/QVUserNotificationCenter.h"

#include <QHash>
#include <QList>
#include <optional>

class DBusNotificationCenter : public QVUserNotificationCenter {
    Q_OBJECT
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

    explicit DBusNotificationCenter(QObject *parent = nullptr);

    void deliverNotification(const QVUserNotification &notification) override;
    // Asks the server what it can: no bus, or no server that answers, is no delivery.
    void checkDelivery(QObject *context, std::function<void(bool delivered)> answer) override;
    // Closes the notifications it delivered that the server has not closed yet.
    void removeAllDeliveredNotifications() override;
    // Whether the server's notification `id` is one this centre delivered and the server has not closed: known
    // once the server's answer to the delivery came back, and what a click on it needs.
    bool isDelivered(uint id) const { return m_userInfo.contains(id); }

    // Images are sent at most this wide and high.
    static constexpr int kImageSide = 128;

private slots:
    void actionInvoked(uint id, const QString &action);
    void notificationClosed(uint id, uint reason);

private:
    void send(const QVUserNotification &notification);

    bool m_listening = false;
    std::optional<bool> m_markup; // whether the server reads markup in bodies, once asked
    bool m_asking = false;
    QList<QVUserNotification> m_waiting;
    QHash<uint, QVariantMap> m_userInfo;
};
