/*
 * Works out Ordalo's bus name and object path, then asks a running instance to open the package's
 * file URL through org.freedesktop.Application.Open. When there is no bus or the call fails, it
 * starts the program detached with the package's plain path instead.
 */
#include "share/OrdaloOpener.h"

#include "kit/Log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <QVariantMap>

QString OrdaloOpener::defaultService()
{
    return QStringLiteral(ORDALO_BUNDLE_ID);
}

QString OrdaloOpener::defaultProgram()
{
    const QString sibling = QCoreApplication::applicationDirPath() + QStringLiteral("/" ORDALO_PRODUCT_NAME);
    // QProcess looks up a bare program name on the PATH, so the fallback needs no directory of its
    // own.
    return QFileInfo(sibling).isExecutable() ? sibling : QStringLiteral(ORDALO_PRODUCT_NAME);
}

QString OrdaloOpener::objectPath(const QString &service)
{
    QString path = u'/' + service;
    // "com.example.my-app" becomes "/com/example/my_app", since object paths allow neither dots
    // nor dashes.
    path.replace(u'.', u'/');
    path.replace(u'-', u'_');
    return path;
}

OrdaloOpener::Outcome OrdaloOpener::open(const QString &packagePath, const QString &service, const QString &program)
{
    const QString bus = service.isNull() ? defaultService() : service;
    const QString uri = QUrl::fromLocalFile(packagePath).toString(QUrl::FullyEncoded);
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            bus, objectPath(bus), QStringLiteral("org.freedesktop.Application"), QStringLiteral("Open"));
        call << QStringList{uri} << QVariantMap{};
        // Any error reply, a name nobody owns included, falls through to starting the program.
        const QDBusMessage reply = session.call(call);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            QVLogInfo(QStringLiteral("SHARED Opened %1 through %2").arg(uri, bus));
            return Outcome::Bus;
        }
        QVLogInfo(QStringLiteral("SHARED %1 does not answer on the session bus: %2").arg(bus, reply.errorMessage()));
    }
    const QString command = program.isNull() ? defaultProgram() : program;
    if (QProcess::startDetached(command, {packagePath})) {
        QVLogInfo(QStringLiteral("SHARED Started %1 with %2").arg(command, packagePath));
        return Outcome::Started;
    }
    QVLogError(QStringLiteral("SHARED %1 cannot be started to open %2").arg(command, packagePath));
    return Outcome::Failed;
}
