/*
 * Serves the scripting calls in the running program and also makes them from the command line.
 * registerOn exports the object's slots at kObjectPath and claims the bus name. Each incoming
 * Export or Import first passes admitCaller, which checks the caller's user, then the enabled
 * default, then whether the caller is this same executable. Export answers at once when called
 * directly or when no library is open, and otherwise answers from a pool thread through a delayed
 * reply. The static call is the client side: it blocks on the session bus and sorts the reply into
 * Answered, Refused or NotRunning.
 */
#include "scripting/ScriptingService.h"

#include "scripting/NSImportCommand.h"
#include "scripting/QVExportCommand.h"

#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/store/QVManagedObjectContext.h"

#include "kit/Log.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <unistd.h>

ScriptingService::ScriptingService(QObject *parent) : QObject(parent) {}

QString ScriptingService::defaultServiceName()
{
    return QStringLiteral(ORDALO_BUNDLE_ID);
}

bool ScriptingService::registerOn(QDBusConnection connection, const QString &serviceName)
{
    if (!connection.isConnected())
        return false;
    if (!connection.registerObject(kObjectPath, this, QDBusConnection::ExportAllSlots)) {
        QVLogWarn(
            QStringLiteral("Scripting: could not register %1: %2").arg(kObjectPath, connection.lastError().message()));
        return false;
    }
    // Asking for a name the connection holds already changes nothing; a name another program holds is queued for
    // nothing and refused.
    connection.interface()->registerService(serviceName, QDBusConnectionInterface::DontQueueService);
    return true;
}

bool ScriptingService::callerIsThisProgram(uint pid) const
{
    // The kernel's link to the caller's executable, resolved; it is empty when the process is gone
    // or its /proc entry cannot be read, and the check below refuses an empty path.
    const QString caller = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return !caller.isEmpty() && caller == self;
}

bool ScriptingService::admitCaller()
{
    // A direct C++ call, not one arriving over the bus, carries no caller to check.
    if (!calledFromDBus())
        return true;
    const QString sender = message().service();
    const QDBusReply<uint> uid = connection().interface()->serviceUid(sender);
    // An invalid reply, as when the sender has already left the bus, is refused the same way as a
    // different user.
    if (!uid.isValid() || uid.value() != uint(::getuid())) {
        QVLogWarn(QStringLiteral("Scripting: refused a caller of another user"));
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only the user running Ordalo may script it."));
        return false;
    }
    QVUserDefaults &defaults = QVUserDefaults::standardUserDefaults();
    defaults.synchronize(); // the switch may have been set by another process since
    if (defaults.boolForKey(kEnabledKey))
        return true;
    // With scripting off, a caller running this same executable still gets through, so the
    // program's own command line works whatever the default says.
    const QDBusReply<uint> pid = connection().interface()->servicePid(sender);
    if (pid.isValid() && callerIsThisProgram(pid.value()))
        return true;
    sendErrorReply(QDBusError::AccessDenied,
                   QStringLiteral("Scripting is off. Turn on the user default \"%1\" to allow it.").arg(kEnabledKey));
    return false;
}

QString ScriptingService::Export(const QVariantMap &arguments)
{
    if (!admitCaller())
        return {};
    const QVExportCommand command(arguments);
    const QList<QVOrdaloLibrary *> libraries = QVLibraryController::sharedController()->documents();
    QVManagedObjectContext *mainContext = libraries.isEmpty() ? nullptr : libraries.constFirst()->moc();
    // Direct calls, and calls with no open library, run on this thread and return the text; only a
    // bus call also needs a failure turned into an error reply.
    if (!calledFromDBus() || !mainContext) {
        const QVExportCommand::Result result = command.performDefaultImplementation();
        if (!result.ok && calledFromDBus())
            sendErrorReply(kErrorName, result.text);
        return result.text;
    }
    // The export of a large library takes seconds: it runs on a worker thread and answers from there.
    setDelayedReply(true);
    // The lambda holds its own copies of the command, the request and the connection, so it can
    // reply after this slot has returned; the QPointer yields null for a context deleted in the
    // meantime.
    QThreadPool::globalInstance()->start([command, request = message(), bus = connection(),
                                          weakContext = QPointer<QVManagedObjectContext>(mainContext)] {
        QVManagedObjectContext *context = weakContext.data();
        const QVExportCommand::Result result =
            context ? command.performInChildOf(*context)
                    : QVExportCommand::Result{false, QStringLiteral("The library was closed.")};
        bus.send(result.ok ? request.createReply(result.text) : request.createErrorReply(kErrorName, result.text));
    });
    // With a delayed reply the returned value is not sent; the pool thread sends the only answer.
    return {};
}

QString ScriptingService::Import(const QVariantMap &arguments)
{
    if (!admitCaller())
        return {};
    return NSImportCommand(arguments).performDefaultImplementation();
}

ScriptingService::CallOutcome ScriptingService::call(const QString &method, const QVariantMap &arguments,
                                                     QString *answer, const QString &serviceName)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Not connected, or nobody owns the name: the caller may then fall back to opening a library
    // itself.
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(serviceName).value())
        return CallOutcome::NotRunning;
    QDBusMessage request = QDBusMessage::createMethodCall(serviceName, kObjectPath, kInterface, method);
    request << arguments;
    // An export of a large library takes a while; the bus's default of 25 s is too short for it.
    const QDBusMessage reply = bus.call(request, QDBus::Block, 10 * 60 * 1000);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        *answer = reply.arguments().value(0).toString();
        return CallOutcome::Answered;
    }
    // A program without the interface (an older build) is not there for scripting.
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
        return CallOutcome::NotRunning;
    *answer = reply.errorMessage();
    return CallOutcome::Refused;
}
