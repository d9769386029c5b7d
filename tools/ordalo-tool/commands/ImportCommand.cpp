// import: imports files, web addresses and document objects (.json) into a library package as one batch, without
// a window, and prints one JSON line per stored document as soon as it is saved, then one line per item that was
// not imported and the batch's counts and messages.
//   import PACKAGE ITEM... [--lanes N] [--delete-after-import]
//   import --progress PACKAGE ITEM... [--undo-last]
// With --progress the items go through the library's import service as the window hands them over: it prints each
// progress step ({"max","value"}) as the queue reports it and, with --undo-last, then takes the import back with one
// Undo and prints what is left (documents, and whether each stored file still exists).
// A package that does not exist yet is created first. HTML files are imported too (rendered to PDF).
#include "ToolCommand.h"

#include "import/ImportObjectOperation.h"
#include "import/PendingImports.h"
#include "import/QVImport.h"
#include "import/QVImportOperation.h"
#include "import/QVImportSession.h"

#include "model/DocumentEntity.h"
#include "model/FileEntity.h"
#include "model/FileReferenceEntity.h"
#include "model/FileStorageEntity.h"
#include "model/LibraryPresenter.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVStorage.h"
#include "model/QVUndoManager.h"
#include "platform/predicate/QVPredicate.h"
#include "platform/store/QVPersistentStoreCoordinator.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/queue/QVMainQueue.h"
#include "platform/queue/QVOperationQueue.h"
#include "platform/types/QVTypeIdentifier.h"

#include "kit/NativePath.h"
#include "kit/QVJSON.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cstdio>

#include <sys/stat.h>

namespace {

const QString kImportUsage = QStringLiteral(
    "import PACKAGE ITEM... [--lanes N] [--delete-after-import] | import --progress PACKAGE ITEM... [--undo-last]");

class DismissingPresenter : public LibraryPresenter {
public:
    QString runModal(const Alert &alert) override
    {
        tool::err(QStringLiteral("alert: %1 — %2 (dismissed)").arg(alert.message, alert.informativeText));
        return {};
    }
};

QJsonValue text(const QString &value)
{
    return value.isEmpty() ? QJsonValue() : QJsonValue(value);
}

// The line a stored document is reported with: what recognition found and what the package holds.
QJsonObject documentLine(const DocumentEntity &document, const QString &item)
{
    const FileEntity *file = document.documentFile();
    const FileStorageEntity *storage = file ? file->storage() : nullptr;
    QString originalType;
    if (document.originalFile() && document.originalFile()->storage())
        originalType = document.originalFile()->storage()->uti();
    else if (file && !file->references().isEmpty())
        originalType = file->references().constFirst()->uti();
    else if (storage)
        originalType = storage->uti();
    const auto gross = document.gross();
    return QJsonObject{
        {QStringLiteral("item"), item},
        {QStringLiteral("uid"), document.uid()},
        {QStringLiteral("title"), text(document.value(QStringLiteral("title")).toString())},
        {QStringLiteral("gross"), gross ? QJsonValue(gross->toString()) : QJsonValue()},
        {QStringLiteral("currency"), text(document.currencyCode())},
        {QStringLiteral("date"), document.date().isValid()
                                     ? QJsonValue(document.date().toLocalTime().toString(QStringLiteral("yyyy-MM-dd")))
                                     : QJsonValue()},
        {QStringLiteral("ocr"), document.value(QStringLiteral("ocr")).toBool()},
        {QStringLiteral("busy"), document.isBusy()},
        {QStringLiteral("md5"), storage ? text(storage->md5()) : QJsonValue()},
        {QStringLiteral("file"), storage ? text(storage->path()) : QJsonValue()},
        {QStringLiteral("originalType"), text(originalType)}};
}

void printLine(const QJsonObject &line)
{
    tool::out(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)));
    std::fflush(stdout);
}

struct Item {
    QString given;
    std::shared_ptr<QVImportOperation> file;
    std::shared_ptr<ImportObjectOperation> object;
};

int runServiceImport(QStringList args);

// Opens the package headless, creating it first when it does not exist; null (reported) when that fails.
QVOrdaloLibrary *openPackage(const QString &path)
{
    if (tool::refusesUndecodedLibrary(path))
        return nullptr;
    const QUrl packageURL = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    if (!QFileInfo::exists(packageURL.toLocalFile())) {
        QVError error;
        if (!QVOrdaloLibrary::createDocumentAtURL(packageURL, &error)) {
            tool::err(error.localizedDescription());
            return nullptr;
        }
    }
    QVOrdaloLibrary *library = nullptr;
    QVLibraryController::sharedController()->openDocument(packageURL, false,
                                                          [&](QVOrdaloLibrary *opened, bool, const QVError &error) {
                                                              library = opened;
                                                              if (!opened)
                                                                  tool::err(error.localizedDescription());
                                                          });
    return library;
}

int runImport(const QStringList &args)
{
    if (args.value(0) == QLatin1String("--progress"))
        return runServiceImport(args.mid(1));
    QStringList given;
    int lanes = 8;
    bool deleteAfterImport = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--lanes") && i + 1 < args.size()) {
            bool ok = false;
            lanes = args[++i].toInt(&ok);
            if (!ok || lanes < 1)
                return tool::usageError(kImportUsage);
        } else if (args[i] == QLatin1String("--delete-after-import")) {
            deleteAfterImport = true;
        } else {
            given.append(args[i]);
        }
    }
    if (given.size() < 2)
        return tool::usageError(kImportUsage);
    DismissingPresenter presenter;
    LibraryPresenter::setCurrent(&presenter);
    QVOrdaloLibrary *library = openPackage(given.takeFirst());
    if (!library) {
        LibraryPresenter::setCurrent(nullptr);
        return 1;
    }

    QStringList types = QVImportOperation::supportedFileTypes();
    if (!types.contains(QVTypeIdentifier::HTML))
        QVImportOperation::setSupportedFileTypes(types << QVTypeIdentifier::HTML);
    auto session = std::make_shared<QVImportSession>();
    QList<Item> items;
    // Items that never reach the import (a path that is not there, a JSON file that cannot be read): each is reported
    // as failed and counts among the errors, as an item the import refuses does.
    QStringList refused;
    const auto refuse = [&](const QString &entry, const QString &why) {
        printLine({{QStringLiteral("item"), entry},
                   {QStringLiteral("outcome"), QStringLiteral("failed")},
                   {QStringLiteral("error"), why}});
        refused.append(QStringLiteral("%1: %2").arg(entry, why));
    };
    for (const QString &entry : std::as_const(given)) {
        Item item{entry, nullptr, nullptr};
        const QUrl web(entry);
        const bool isWeb = web.scheme() == QLatin1String("http") || web.scheme() == QLatin1String("https");
        // A name that is not UTF-8 comes as escaped bytes (qv::pathFromNative), which QFileInfo would lose.
        const QString path = isWeb ? QString() : qv::absolutePathOf(entry);
        struct stat info {};
        if (!isWeb && ::lstat(qv::nativePath(path).constData(), &info) != 0) {
            refuse(entry, QStringLiteral("The file is missing: %1").arg(path));
            continue;
        }
        if (!isWeb && QVTypeIdentifier::conformsTo(QVTypeIdentifier::typeOfFile(path), QVTypeIdentifier::JSON)) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                refuse(entry, QStringLiteral("The file cannot be read: %1").arg(file.errorString()));
                continue;
            }
            const QVariant json = qv::fromJSON(file.readAll());
            if (json.typeId() != QMetaType::QVariantList && json.typeId() != QMetaType::QVariantMap) {
                refuse(entry, QStringLiteral("The file holds no JSON document object or list of them"));
                continue;
            }
            QVariantList objects = json.typeId() == QMetaType::QVariantList ? json.toList() : QVariantList{json};
            for (const QVariant &object : std::as_const(objects)) {
                if (object.typeId() != QMetaType::QVariantMap) {
                    refuse(entry, QStringLiteral("An entry of the list is no document object"));
                    continue;
                }
                Item one{entry, nullptr, nullptr};
                one.object = std::make_shared<ImportObjectOperation>(library, object.toMap(),
                                                                     QFileInfo(path).absolutePath(), session);
                items.append(one);
            }
            continue;
        }
        // As the program takes what it is handed: a folder's files, and a name that is not UTF-8 through a
        // stand-in (both were "unsupported" here).
        QList<QUrl> urls = isWeb ? QList<QUrl>{web} : QVImport::importableItems({path});
        if (urls.isEmpty())
            urls = {QUrl::fromLocalFile(path)}; // reported as the import finds it (missing, unreadable)
        for (const QUrl &url : urls) {
            Item one{urls.size() == 1 ? entry : url.toLocalFile(), nullptr, nullptr};
            one.file = std::make_shared<QVImportOperation>();
            one.file->setLibrary(library);
            one.file->setImportSession(session);
            one.file->setURL(url);
            one.file->setDeleteAfterImport(deleteAfterImport);
            items.append(one);
        }
    }

    // As the program's import keeps them: the items stay listed until they have run, so a kill before that leaves
    // the next open of the library to import them again and to remove what the kill left of their documents (else
    // kept, with nothing but a title, as the documents of items no list knows).
    PendingImports pending(library->packagePath(), library->moc()->persistentStoreCoordinator()->storeUUID());
    QList<QUrl> listed;
    for (const Item &item : std::as_const(items))
        if (item.file) {
            listed.append(item.file->url());
            PendingImports::track(*item.file, item.file->url(), &pending);
        }
    pending.add(listed, session->notes());

    // Each document is reported once it is saved, so a reader of the output knows what is in the store; one the store
    // refused is reported with the items that failed.
    QSet<QVManagedObjectID> reported;
    const quint64 token = QVNotificationCenter::defaultCenter().addObserver(
        &items, NOTIFICATION_didImportItem, [&](const QVNotification &notification) {
            const QVariantMap info = notification.object.toMap();
            const QVManagedObjectID id = info.value(QStringLiteral("docID")).value<QVManagedObjectID>();
            QString item;
            for (const Item &candidate : std::as_const(items))
                if (candidate.file && candidate.file->documentID() == id)
                    item = candidate.given;
            if (!info.value(QStringLiteral("saved"), true).toBool())
                return;
            if (auto *document = dynamic_cast<DocumentEntity *>(library->moc()->existingObject(id))) {
                printLine(documentLine(*document, item));
                reported.insert(id);
            }
        });

    QVOperationQueue queue(QStringLiteral("import"));
    queue.setMaxConcurrentOperationCount(lanes);
    QEventLoop loop;
    queue.setOperationCountHandler([&loop](qint64 count) {
        if (count == 0)
            QVMainQueue::async([&loop] { loop.quit(); });
    });
    for (const Item &item : std::as_const(items))
        queue.addOperation(item.file ? std::static_pointer_cast<QVOperation>(item.file)
                                     : std::static_pointer_cast<QVOperation>(item.object));
    if (queue.operationCount() > 0)
        loop.exec();
    queue.setOperationCountHandler({});
    // Notifications posted by the last operations (and the items leaving the pending list) arrive at the next turns.
    QCoreApplication::processEvents();
    pending.flush();
    QVNotificationCenter::defaultCenter().removeObserver(token);

    int duplicates = 0;
    int skipped = 0;
    int objects = 0;
    int failed = int(refused.size());
    for (const Item &item : std::as_const(items)) {
        if (item.object) {
            if (item.object->documentID().isValid()) {
                ++objects;
                if (auto *document =
                        dynamic_cast<DocumentEntity *>(library->moc()->existingObject(item.object->documentID())))
                    printLine(documentLine(*document, item.given));
            } else if (!item.object->errorMessage().isEmpty()) {
                ++failed;
                printLine({{QStringLiteral("item"), item.given},
                           {QStringLiteral("outcome"), QStringLiteral("failed")},
                           {QStringLiteral("error"), item.object->errorMessage()}});
            } else {
                printLine(
                    {{QStringLiteral("item"), item.given}, {QStringLiteral("outcome"), QStringLiteral("duplicate")}});
                ++duplicates;
            }
            continue;
        }
        switch (item.file->outcome()) {
        case QVImportOperation::Outcome::Duplicate:
            ++duplicates;
            printLine({{QStringLiteral("item"), item.given}, {QStringLiteral("outcome"), QStringLiteral("duplicate")}});
            break;
        case QVImportOperation::Outcome::Unsupported:
            ++skipped;
            printLine(
                {{QStringLiteral("item"), item.given}, {QStringLiteral("outcome"), QStringLiteral("unsupported")}});
            break;
        case QVImportOperation::Outcome::Failed:
            ++failed;
            printLine({{QStringLiteral("item"), item.given},
                       {QStringLiteral("outcome"), QStringLiteral("failed")},
                       {QStringLiteral("error"), item.file->errorMessage()}});
            break;
        case QVImportOperation::Outcome::Imported:
            // Stored, but its document was not there to be read when it was reported: a line all the same.
            if (!reported.contains(item.file->documentID()))
                printLine({{QStringLiteral("item"), item.given},
                           {QStringLiteral("outcome"), QStringLiteral("imported")},
                           {QStringLiteral("uid"), item.file->documentUID()}});
            break;
        case QVImportOperation::Outcome::Pending:
        case QVImportOperation::Outcome::Cancelled:
            // Never left without a line, whatever ended the run.
            ++failed;
            printLine({{QStringLiteral("item"), item.given},
                       {QStringLiteral("outcome"), QStringLiteral("failed")},
                       {QStringLiteral("error"), QStringLiteral("The import was stopped before this item")}});
            break;
        }
    }
    // The stop of a batch is named once; the items it left each carry it as their error.
    QStringList errors = refused + session->errorMessages();
    if (const QString stopped = session->stopReason(); !stopped.isNull())
        errors.append(stopped);
    QJsonObject summary{{QStringLiteral("imported"), session->importCount()},
                        {QStringLiteral("objects"), objects},
                        {QStringLiteral("duplicates"), duplicates},
                        {QStringLiteral("unsupported"), skipped},
                        {QStringLiteral("failed"), failed},
                        {QStringLiteral("errors"), QJsonArray::fromStringList(errors)}};
    // Documents kept with pages a limit kept from being read.
    if (const QStringList partly = session->partlyRead(); !partly.isEmpty())
        summary.insert(QStringLiteral("partlyRead"), QJsonArray::fromStringList(partly));
    printLine(summary);

    // A delete-after-import move runs 2 seconds after its document was stored.
    if (deleteAfterImport) {
        QEventLoop wait;
        QVMainQueue::after(2500, [&wait] { wait.quit(); });
        wait.exec();
    }
    QVLibraryController::sharedController()->closeAllDocuments();
    LibraryPresenter::setCurrent(nullptr);
    return errors.isEmpty() && failed == 0 ? 0 : 1;
}

QStringList storedFiles(QVOrdaloLibrary &library)
{
    QStringList files;
    const auto documents = qv::fetchAll(*library.moc(), QStringLiteral("DocumentEntity"));
    for (QVManagedObject *object : documents.value_or(QList<QVManagedObject *>()))
        if (auto *document = dynamic_cast<DocumentEntity *>(object))
            if (document->documentFile() && document->documentFile()->storage())
                files << document->documentFile()->storage()->path();
    return files;
}

int runServiceImport(QStringList args)
{
    const bool undoLast = args.removeAll(QStringLiteral("--undo-last")) > 0;
    if (args.size() < 2)
        return tool::usageError(kImportUsage);
    DismissingPresenter presenter;
    LibraryPresenter::setCurrent(&presenter);
    QVImport::registerService();
    QVOrdaloLibrary *library = openPackage(args.takeFirst());
    auto *service = library ? qobject_cast<QVImport *>(library->importService()) : nullptr;
    if (!service) {
        LibraryPresenter::setCurrent(nullptr);
        return 1;
    }

    // As the window does when it first shows: migrations and start-up step, then the queue runs.
    QEventLoop loop;
    bool printing = false;
    const quint64 token = QVNotificationCenter::defaultCenter().addObserver(
        &loop, NOTIFICATION_shouldUpdateProgressUI, [&](const QVNotification &notification) {
            const QVariantMap numbers = notification.object.toMap();
            if (printing)
                printLine({{QStringLiteral("max"), numbers.value(QStringLiteral("max")).toLongLong()},
                           {QStringLiteral("value"), numbers.value(QStringLiteral("value")).toLongLong()}});
            if (numbers.value(QStringLiteral("max")).toLongLong() == 0)
                loop.quit();
        });
    service->configure();
    service->kickOffImports();
    loop.exec();

    // The items join one batch while the queue holds still, so the steps do not depend on how fast each item is.
    printing = true;
    auto session = std::make_shared<QVImportSession>();
    service->importQueue().setSuspended(true);
    for (const QString &item : std::as_const(args))
        service->addImportFromURL(QUrl::fromLocalFile(QFileInfo(item).absoluteFilePath()), session);
    service->importQueue().setSuspended(false);
    loop.exec();
    QCoreApplication::processEvents();
    printing = false;
    QVNotificationCenter::defaultCenter().removeObserver(token);
    library->saveDocument();

    QStringList errors = session->errorMessages();
    if (const QString stopped = session->stopReason(); !stopped.isNull())
        errors.append(stopped);
    printLine({{QStringLiteral("imported"), session->importCount()},
               {QStringLiteral("errors"), QJsonArray::fromStringList(errors)},
               {QStringLiteral("files"), QJsonArray::fromStringList(storedFiles(*library))}});
    if (undoLast) {
        const QStringList before = storedFiles(*library);
        QStringList keys;
        for (const QString &file : before)
            keys << QFileInfo(file).fileName();
        library->undoManager()->undo();
        library->saveDocument();
        QCoreApplication::processEvents();
        // As emptying the Trash does: stored data that no storage of the saved store refers to any more goes.
        const QVStorage storage(library->packagePath());
        for (const QString &key : std::as_const(keys))
            if (!qv::hasAny(*library->moc(), FileStorageEntity::entityName(),
                            QVPredicate::parse(QStringLiteral("uid == %@"), {key})))
                storage.deleteFilesForID(key);
        QJsonArray left;
        for (const QString &file : before)
            if (QFileInfo::exists(file))
                left.append(file);
        printLine({{QStringLiteral("undone"), true},
                   {QStringLiteral("documents"), qv::count(*library->moc(), QStringLiteral("DocumentEntity"))},
                   {QStringLiteral("filesLeft"), left}});
    }
    QVLibraryController::sharedController()->closeAllDocuments();
    LibraryPresenter::setCurrent(nullptr);
    return errors.isEmpty() ? 0 : 1;
}
} // namespace

ORDALO_TOOL_COMMAND(
    "import",
    "import PACKAGE ITEM... [--lanes N] [--delete-after-import] | import --progress PACKAGE ITEM... [--undo-last]",
    ToolApp::Gui, runImport);
