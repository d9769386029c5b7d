/*
 * Sends user notifications to the freedesktop notification server on the session bus and turns
 * clicks on them back into activated signals. The first delivery connects the server's
 * ActionInvoked and NotificationClosed signals and asks GetCapabilities whether bodies take
 * markup. Notifications queue in m_waiting until that answer arrives. send() marshals the Notify
 * call, with an image hint packed by imageData(), and records the server's id with the
 * notification's user info in m_userInfo. Clicks and closes look that map up, and
 * removeAllDeliveredNotifications empties it.
 */
#include "platform/usernotify/DBusNotificationCenter.h"

#include "kit/Log.h"
#include "kit/QVFileManager.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// The raw pixels of the "image-data" hint: (iiibiiay), RGBA bytes row by row.
struct ImageData {
    int width = 0;
    int height = 0;
    int rowStride = 0;
    // Fixed to what convertToFormat(Format_RGBA8888) yields, so only the size, stride and bytes
    // change per image.
    bool hasAlpha = true;
    int bitsPerSample = 8;
    int channels = 4;
    QByteArray data;
};

// The field order must follow the (iiibiiay) signature; the server reads the struct by position.
QDBusArgument &operator<<(QDBusArgument &argument, const ImageData &image)
{
    argument.beginStructure();
    argument << image.width << image.height << image.rowStride << image.hasAlpha << image.bitsPerSample
             << image.channels << image.data;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ImageData &image)
{
    argument.beginStructure();
    argument >> image.width >> image.height >> image.rowStride >> image.hasAlpha >> image.bitsPerSample >>
        image.channels >> image.data;
    argument.endStructure();
    return argument;
}

// A 512×256 image is scaled to 128×64. In RGBA8888 that gives a rowStride of 512 bytes and 32768
// bytes of data. Smaller images keep their size.
ImageData imageData(const QImage &source)
{
    QImage image = source;
    if (image.width() > DBusNotificationCenter::kImageSide || image.height() > DBusNotificationCenter::kImageSide)
        image = image.scaled(DBusNotificationCenter::kImageSide, DBusNotificationCenter::kImageSide,
                             Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_RGBA8888);
    ImageData data;
    data.width = image.width();
    data.height = image.height();
    data.rowStride = int(image.bytesPerLine());
    data.data = QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
    return data;
}

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

// Together with the registration in the constructor, this lets QVariant::fromValue(ImageData) be
// marshalled as a D-Bus struct in the hints map.
Q_DECLARE_METATYPE(ImageData)

DBusNotificationCenter::DBusNotificationCenter(QObject *parent) : QVUserNotificationCenter(parent)
{
    qDBusRegisterMetaType<ImageData>();
}

void DBusNotificationCenter::deliverNotification(const QVUserNotification &notification)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QVLogDebug(QStringLiteral("Notification not shown, no session bus: %1").arg(notification.title));
        return;
    }
    // Connected only once, on the first delivery rather than in the constructor, so nothing is
    // connected while no bus exists.
    if (!m_listening) {
        m_listening = true;
        bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(actionInvoked(uint, QString)));
        bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(notificationClosed(uint, uint)));
    }
    if (m_markup) {
        send(notification);
        return;
    }
    // Whether the body must be escaped depends on the server: asked once, the first notification waits for it.
    m_waiting.append(notification);
    // Only one GetCapabilities call runs at a time; notifications that arrive meanwhile join the
    // queue and are sent by that call's answer.
    if (m_asking)
        return;
    m_asking = true;
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        m_asking = false;
        const QDBusPendingReply<QStringList> reply = *call;
        // The queue is taken before the error check, so a failed ask drops the waiting
        // notifications. m_markup stays empty, so the next delivery asks again.
        const QList<QVUserNotification> waiting = std::exchange(m_waiting, {});
        if (reply.isError()) {
            // No server: nobody to tell. Asked again with the next notification.
            QVLogDebug(
                QStringLiteral("Notifications not shown, no notification server: %1").arg(reply.error().message()));
            return;
        }
        m_markup = reply.value().contains(QStringLiteral("body-markup"));
        for (const QVUserNotification &notification : waiting)
            send(notification);
    });
}

// Independent of m_markup and the queue: it only checks that something answers. The watcher and
// the slot belong to `context`, so if `context` is destroyed first, `answer` is never called.
void DBusNotificationCenter::checkDelivery(QObject *context, std::function<void(bool delivered)> answer)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QVLogInfo(QStringLiteral("Notifications cannot be shown: no session bus"));
        answer(false);
        return;
    }
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask), context);
    connect(watcher, &QDBusPendingCallWatcher::finished, context,
            [answer = std::move(answer)](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                const QDBusMessage reply = call->reply();
                const bool delivered = reply.type() == QDBusMessage::ReplyMessage;
                if (!delivered)
                    QVLogInfo(QStringLiteral("Notifications cannot be shown: %1").arg(call->error().message()));
                answer(delivered);
            });
}

// Expects m_markup to be set; both callers send only after the capabilities answer.
void DBusNotificationCenter::send(const QVUserNotification &notification)
{
    QStringList lines;
    // Empty lines are skipped, so a notification with only an informative text has a one-line
    // body. With markup, "A & B" goes out as "A &amp; B".
    for (const QString &line : {notification.subtitle, notification.informativeText})
        if (!line.isEmpty())
            lines.append(*m_markup ? escaped(line) : line);
    QVariantMap hints;
    if (notification.playsSound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    if (!notification.contentImage.isNull())
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(imageData(notification.contentImage)));
    // The desktop entry's name without ".desktop": the server finds the program's name and icon through it.
    hints.insert(QStringLiteral("desktop-entry"), qv::bundleIdentifier());
    // The "default" action key answers a click on the notification itself; the second string is
    // its label.
    const QStringList actions{QStringLiteral("default"), notification.actionButtonTitle.isEmpty()
                                                             ? QStringLiteral("Show")
                                                             : notification.actionButtonTitle};

    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Notify's arguments in order: application name, replaces id 0 (a new notification), no icon,
    // summary, body, action pairs, hints and an expiry of -1 (the server's default).
    message << QStringLiteral("Ordalo") << uint(0) << QString() << notification.title << lines.join(QLatin1Char('\n'))
            << actions << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
    // Copied out because the lambda runs after `notification` may be gone.
    const QVariantMap userInfo = notification.userInfo;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, userInfo](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<uint> reply = *call;
        if (reply.isError()) {
            QVLogDebug(QStringLiteral("Notification not shown: %1").arg(reply.error().message()));
            // Forgets the capabilities, so the next delivery asks the server again.
            m_markup.reset();
            return;
        }
        // Kept even when empty: a click on a notification that names nothing (a reminder) still counts.
        m_userInfo.insert(reply.value(), userInfo);
    });
}

void DBusNotificationCenter::removeAllDeliveredNotifications()
{
    // Queued notifications are dropped too, so a capabilities answer still pending sends nothing.
    m_waiting.clear();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The map is emptied before the close calls, so a click arriving for one of these ids is
    // ignored. The calls' answers are not awaited.
    for (const uint id : std::exchange(m_userInfo, {}).keys()) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
        message << id;
        bus.asyncCall(message);
    }
}

void DBusNotificationCenter::actionInvoked(uint id, const QString &action)
{
    // The signals are connected with the service, path and interface only, so notifications from
    // other programs arrive here as well. The m_userInfo check keeps only this centre's ids.
    if (action != QLatin1String("default") || !m_userInfo.contains(id))
        return;
    emit activated(m_userInfo.value(id));
}

void DBusNotificationCenter::notificationClosed(uint id, uint reason)
{
    // Every reason (expired, dismissed, closed by a call) drops the id alike, so a later click on
    // it emits nothing.
    Q_UNUSED(reason)
    m_userInfo.remove(id);
}
