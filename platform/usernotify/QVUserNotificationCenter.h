#pragma once
// Notifications for the user outside the program's windows (an import finished while the user was elsewhere).
// Who delivers them is installed: the desktop's notification server by default, a recorder in tests, nothing
// at all when delivery is switched off. Delivery never blocks and never fails loudly: without a notification
// server the program simply goes on.

#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

struct QVUserNotification {
    QString title;
    QString subtitle;
    QString informativeText;
    // Handed back when the user clicks the notification (activated).
    QVariantMap userInfo;
    // Shown beside the texts; none when null.
    QImage contentImage;
    // The desktop's default notification sound.
    bool playsSound = true;
    // The title of the button that does what a click does; the desktop's own when empty.
    QString actionButtonTitle;
};

class QVUserNotificationCenter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void deliverNotification(const QVUserNotification &notification) = 0;
    // Finds out whether notifications reach the user here and answers on the main thread, while `context` lives
    // (true unless the centre knows better): a test notification that nobody shows should say so.
    virtual void checkDelivery(QObject *context, std::function<void(bool delivered)> answer)
    {
        Q_UNUSED(context)
        answer(true);
    }
    // Takes every notification of the program that is still shown off the screen.
    virtual void removeAllDeliveredNotifications() {}

    // The installed centre; the desktop's (D-Bus) one unless another was installed. Main thread.
    static QVUserNotificationCenter *defaultCenter();
    // Installs `center` (not owned; null: back to the desktop's).
    static void setDefaultCenter(QVUserNotificationCenter *center);

signals:
    // The user clicked a delivered notification; its user info.
    void activated(const QVariantMap &userInfo);
};
