// watch-import: runs a library's watched folders without a window, as the program does once its window shows:
// every watched folder (the given ones become watched folders first, set up here) is imported once, then each file
// arriving in one is imported in a batch naming that folder. The library's other folders run as in the program: only
// those set up here and not paused. Prints one JSON line per change seen, per stored document
// (with its batch and the folder of that batch) and per desktop notification, then the counts.
//   watch-import PACKAGE FOLDER... [--for DURATION] [--delete-after-import]
// DURATION is seconds ("15", "15s") or minutes ("2m"); 60 seconds when not given. A package that does not exist
// yet is created first.
#include "ToolCommand.h"

#include "import/QVImport.h"
#include "import/QVImportSession.h"
#include "import/QVSources.h"

#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/LibraryPresenter.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVOrdaloLibrary.h"
#include "model/SourceEntity.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/usernotify/QVUserNotificationCenter.h"

#include "kit/String.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

namespace {

const QString kWatchImportUsage =
    QStringLiteral("watch-import PACKAGE FOLDER... [--for DURATION] [--delete-after-import]");

void watchImportPrintLine(const QJsonObject &line)
{
    tool::out(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)));
    std::fflush(stdout);
}

// Alerts (a watched folder that is not there) are printed and answered "Continue": the folder stays watched.
class WatchImportPresenter : public LibraryPresenter {
public:
    QString runModal(const Alert &alert) override
    {
        tool::err(QStringLiteral("alert: %1 — %2").arg(alert.message, alert.informativeText));
        return {};
    }
};

class PrintingNotifications : public QVUserNotificationCenter {
public:
    void deliverNotification(const QVUserNotification &notification) override
    {
        watchImportPrintLine(
            {{QStringLiteral("notification"),
              QJsonObject{{QStringLiteral("title"), notification.title},
                          {QStringLiteral("subtitle"), notification.subtitle},
                          {QStringLiteral("text"), notification.informativeText},
                          {QStringLiteral("uid"), notification.userInfo.value(QStringLiteral("uid")).toString()},
                          {QStringLiteral("image"), !notification.contentImage.isNull()}}}});
    }
};

// Milliseconds of "15", "15s" or "2m"; 0 when not one of them.
int durationMs(QString text)
{
    int unit = 1000;
    if (text.endsWith(QLatin1Char('m'))) {
        unit = 60000;
        text.chop(1);
    } else if (text.endsWith(QLatin1Char('s'))) {
        text.chop(1);
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value > 0 && value <= 24 * 60 ? value * unit : 0;
}

int watch(QVOrdaloLibrary &library, const QStringList &folders, int forMs, bool deleteAfterImport)
{
    auto *import = qobject_cast<QVImport *>(library.importService());
    auto *sources = qobject_cast<QVSources *>(library.service(LibraryServices::Role::Sources));
    if (!import || !sources || !library.moc())
        return 1;
    // New folders become watched folders; the start below imports what they hold.
    for (const QString &folder : folders) {
        if (sources->watchedFolders().contains(qv::standardizedPath(folder)))
            continue;
        if (SourceEntity *source = sources->addTrackedFolder(folder, false); source && deleteAfterImport)
            sources->setDeleteAfterImport(source, true);
    }
    watchImportPrintLine({{QStringLiteral("watching"), QJsonArray::fromStringList(sources->watchedFolders())}});

    QVManagedObjectContext &moc = *library.moc();
    int imported = 0;
    auto &center = QVNotificationCenter::defaultCenter();
    QObject observer;
    center.addObserver(&observer, NOTIFICATION_willUpdateWatchedFoldersList, [](const QVNotification &notification) {
        watchImportPrintLine(
            {{QStringLiteral("changed"), QJsonArray::fromStringList(notification.object.toStringList())}});
    });
    center.addObserver(&observer, NOTIFICATION_didImportItem, [&](const QVNotification &notification) {
        const QVariantMap info = notification.object.toMap();
        const auto session = info.value(QStringLiteral("session")).value<std::shared_ptr<QVImportSession>>();
        auto *document = dynamic_cast<DocumentEntity *>(
            moc.existingObject(info.value(QStringLiteral("docID")).value<QVManagedObjectID>()));
        auto *source = session && !session->isManual()
                           ? dynamic_cast<SourceEntity *>(moc.existingObject(session->sourceID()))
                           : nullptr;
        ++imported;
        watchImportPrintLine(
            {{QStringLiteral("imported"),
              document ? DocumentFiles::originalSourceFileURL(*document).toLocalFile() : QString()},
             {QStringLiteral("title"), document ? document->title() : QString()},
             {QStringLiteral("batch"), session ? session->date().toString(Qt::ISODateWithMs) : QString()},
             {QStringLiteral("source"), source ? QJsonValue(source->folderPath()) : QJsonValue()}});
    });

    // As the window does when it first shows: migrations, then the start-up step starts the watched folders.
    import->configure();
    import->kickOffImports();
    QEventLoop loop;
    QTimer::singleShot(forMs, &loop, &QEventLoop::quit);
    loop.exec();

    // No new work; what was handed over finishes.
    sources->stopAll();
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (import->importQueue().operationCount() == 0)
            loop.quit();
    });
    poll.start();
    loop.exec();
    QCoreApplication::processEvents();
    center.removeObserver(&observer);
    library.saveDocument();
    watchImportPrintLine({{QStringLiteral("imported"), imported},
                          {QStringLiteral("documents"), qv::count(moc, QStringLiteral("DocumentEntity"))}});
    return 0;
}

int runWatchImport(const QStringList &args)
{
    QStringList positional;
    int forMs = 60000;
    bool deleteAfterImport = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--for") && i + 1 < args.size()) {
            forMs = durationMs(args[++i]);
            if (!forMs)
                return tool::usageError(kWatchImportUsage);
        } else if (args[i] == QLatin1String("--delete-after-import")) {
            deleteAfterImport = true;
        } else if (args[i].startsWith(QLatin1String("--"))) {
            return tool::usageError(kWatchImportUsage);
        } else {
            positional.append(args[i]);
        }
    }
    if (positional.size() < 2)
        return tool::usageError(kWatchImportUsage);
    const QString package = QFileInfo(positional.takeFirst()).absoluteFilePath();
    for (const QString &folder : std::as_const(positional)) {
        if (!QFileInfo(folder).isDir()) {
            tool::err(QStringLiteral("watch-import: not a folder: ") + folder);
            return 1;
        }
    }
    if (!QFileInfo::exists(package)) {
        QVError error;
        if (!QVOrdaloLibrary::createDocumentAtURL(QUrl::fromLocalFile(package), &error)) {
            tool::err(error.localizedDescription());
            return 1;
        }
    }
    WatchImportPresenter presenter;
    LibraryPresenter::setCurrent(&presenter);
    PrintingNotifications notifications;
    QVUserNotificationCenter::setDefaultCenter(&notifications);
    QVImport::registerService();
    QVSources::registerService();
    const int status = tool::withLibrary(
        package, [&](QVOrdaloLibrary &library) { return watch(library, positional, forMs, deleteAfterImport); });
    QVUserNotificationCenter::setDefaultCenter(nullptr);
    LibraryPresenter::setCurrent(nullptr);
    return status;
}

} // namespace

ORDALO_TOOL_COMMAND("watch-import", "watch-import PACKAGE FOLDER... [--for DURATION] [--delete-after-import]",
                    ToolApp::Gui, runWatchImport);
