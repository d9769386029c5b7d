/*
 * Keeps one running instance per session over the D-Bus session bus. claim() exports the adaptor's
 * object and then asks for the well-known name without queueing. A later start that gets Taken
 * uses handOver or handOverAction to make a blocking call to the name's owner. On the owner,
 * ApplicationAdaptor checks each incoming call and answers bad input with an InvalidArgs error;
 * otherwise it defers the matching ApplicationBus signal through a zero-delay timer, so the D-Bus
 * reply goes out before any window work. The destructor gives back the name and object only when
 * claim() succeeded, as recorded in m_registered.
 */
#include "app/ApplicationBus.h"

#include "kit/Log.h"
#include "kit/NativePath.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

namespace {
// The caller side addresses this interface, so it must match the adaptor's Q_CLASSINFO string.
const QString kInterface = QStringLiteral("org.freedesktop.Application");
} // namespace

// The org.freedesktop.Application interface; each call is answered at once and acted on in the next pass of
// the event loop.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    // Parenting to the ApplicationBus lets ExportAdaptors in claim() find the adaptor, and ties
    // its lifetime to the bus object.
    explicit ApplicationAdaptor(ApplicationBus *bus) : QDBusAbstractAdaptor(bus), m_bus(bus) {}

public slots:
    void Activate(const QVariantMap &platformData)
    {
        // Using m_bus as the timer's context drops the queued emit if the bus object is destroyed
        // first.
        Q_UNUSED(platformData)
        QTimer::singleShot(0, m_bus, [bus = m_bus] { emit bus->activateRequested(); });
    }

    void Open(const QStringList &uris, const QVariantMap &platformData, const QDBusMessage &message)
    {
        Q_UNUSED(platformData)
        QStringList paths;
        for (const QString &uri : uris) {
            // StrictMode makes malformed escapes or characters give an invalid URL instead of
            // being corrected.
            const QUrl url(uri, QUrl::StrictMode);
            if (!url.isValid() || !url.isLocalFile()) {
                sendError(message, QStringLiteral("Only file addresses can be opened: %1").arg(uri));
                return;
            }
            // A path whose bytes are no UTF-8 (kept percent-encoded in the address) through a stand-in that keeps
            // them: its decoded text names nothing.
            QString why;
            const QString path = qv::textPathForAny(qv::nativePathOf(url), qv::standInFolder(), &why);
            // A null path is the failure case; why carries the reason given in the error reply.
            if (path.isNull()) {
                sendError(message, QStringLiteral("Cannot open %1: %2").arg(uri, why));
                return;
            }
            paths.append(path);
        }
        QVLogInfo(QStringLiteral("Open from the session bus: %1").arg(paths.join(QStringLiteral(", "))));
        // The list is captured by value, because the call's arguments are gone by the time the
        // timer fires.
        QTimer::singleShot(0, m_bus, [bus = m_bus, paths] { emit bus->openRequested(paths); });
    }

    void ActivateAction(const QString &actionName, const QVariantList &parameter, const QVariantMap &platformData,
                        const QDBusMessage &message)
    {
        Q_UNUSED(parameter)
        Q_UNUSED(platformData)
        if (!ApplicationBus::actionNames().contains(actionName)) {
            sendError(message, QStringLiteral("Unknown action %1").arg(actionName));
            return;
        }
        QTimer::singleShot(0, m_bus, [bus = m_bus, actionName] { emit bus->actionRequested(actionName); });
    }

private:
    // setDelayedReply(true) tells QtDBus that the reply is sent by hand, so no empty success reply
    // follows when the slot returns.
    static void sendError(const QDBusMessage &message, const QString &text)
    {
        QVLogError(text);
        message.setDelayedReply(true);
        QDBusConnection::sessionBus().send(message.createErrorReply(QDBusError::InvalidArgs, text));
    }

    ApplicationBus *m_bus;
};

QString ApplicationBus::serviceName()
{
    return QStringLiteral(ORDALO_BUNDLE_ID);
}

QString ApplicationBus::objectPath()
{
    // Object path elements allow only letters, digits and underscores, so an id "a.b-c.d" becomes
    // "/a/b_c/d".
    QString path = u'/' + serviceName();
    path.replace(u'.', u'/');
    path.replace(u'-', u'_');
    return path;
}

const QStringList &ApplicationBus::actionNames()
{
    // A function-local static, built on first use and shared by the adaptor and callers.
    static const QStringList names{QStringLiteral("open-default-library"), QStringLiteral("open-library"),
                                   QStringLiteral("new-library"), QStringLiteral("import-clipboard"),
                                   QStringLiteral("quit")};
    return names;
}

ApplicationBus::ApplicationBus(QObject *parent) : QObject(parent)
{
    // The adaptor is owned by this object as its QObject child.
    new ApplicationAdaptor(this);
}

ApplicationBus::~ApplicationBus()
{
    // Nothing is released when claim() failed or never ran, so another instance's name is never
    // touched.
    if (m_registered) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(serviceName());
        bus.unregisterObject(objectPath());
    }
}

ApplicationBus::Claim ApplicationBus::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // No connection, or no bus daemon interface, means the program runs alone.
    if (!bus.isConnected() || !bus.interface())
        return Claim::NoBus;
    // The object first, so that a call arriving the moment the name is ours finds it.
    if (!bus.registerObject(objectPath(), this, QDBusConnection::ExportAdaptors))
        return Claim::NoBus;
    // DontQueueService makes the request fail at once when the name is owned, instead of waiting
    // in line; DontAllowReplacement keeps a later start from taking it over.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        serviceName(), QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_registered = true;
        return Claim::Owned;
    }
    // The object is withdrawn again. A reply that arrived but did not grant the name means another
    // owner (Taken); a failed call counts as no bus.
    bus.unregisterObject(objectPath());
    return reply.isValid() ? Claim::Taken : Claim::NoBus;
}

namespace {
bool callRunning(const QDBusMessage &call, QString *error)
{
    // A blocking call with the connection's default timeout; the owner replies before acting, so
    // this does not wait for windows.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    if (error)
        *error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    return false;
}
} // namespace

bool ApplicationBus::handOver(const QStringList &paths, QString *error)
{
    QDBusMessage call;
    // No files means a plain Activate with empty platform data.
    if (paths.isEmpty()) {
        call = QDBusMessage::createMethodCall(serviceName(), objectPath(), kInterface, QStringLiteral("Activate"));
        call << QVariantMap();
    } else {
        QStringList uris;
        for (const QString &path : paths)
            uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
        call = QDBusMessage::createMethodCall(serviceName(), objectPath(), kInterface, QStringLiteral("Open"));
        call << uris << QVariantMap();
    }
    return callRunning(call, error);
}

bool ApplicationBus::handOverAction(const QString &name, QString *error)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName(), objectPath(), kInterface, QStringLiteral("ActivateAction"));
    // Argument order and types follow ActivateAction: name, parameter list, platform data.
    call << name << QVariantList() << QVariantMap();
    return callRunning(call, error);
}

#include "ApplicationBus.moc"
