// import: imports files, web addresses and document objects (.json) into a library package as one batch, without
// a window, and prints one JSON line per stored document as soon as it is saved, then one line per item that was
// not imported and the batch's counts and messages.
//   import PACKAGE ITEM... [--lanes N] [--delete-after-import]
// A package that does not exist yet is created first. HTML files are imported too (rendered to PDF).
#include "ToolCommand.h"

#include "import/QVImportObjectOperation.h"
#include "import/QVImportOperation.h"
#include "import/QVImportSession.h"

#include "model/DocumentEntity.h"
#include "model/FileEntity.h"
#include "model/FileReferenceEntity.h"
#include "model/FileStorageEntity.h"
#include "model/QVLibraryController.h"
#include "model/QVLibraryPresenter.h"
#include "model/QVOrdaloLibrary.h"

#include "platform/html/QVProcessHTML.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/notify/QVNotificationNames.h"
#include "platform/queue/QVMainQueue.h"
#include "platform/queue/QVOperationQueue.h"
#include "platform/types/QVTypeIdentifier.h"

#include "kit/QVJSON.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {
// WebEngine reads these before the application object exists.
[[maybe_unused]] const bool s_prepared = (QVProcessHTML::prepareApplication(), true);

const QString kUsage = QStringLiteral("import PACKAGE ITEM... [--lanes N] [--delete-after-import]");

class DismissingPresenter : public QVLibraryPresenter {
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
    std::shared_ptr<QVImportObjectOperation> object;
};

int runImport(const QStringList &args)
{
    QStringList given;
    int lanes = 8;
    bool deleteAfterImport = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--lanes") && i + 1 < args.size()) {
            bool ok = false;
            lanes = args[++i].toInt(&ok);
            if (!ok || lanes < 1)
                return tool::usageError(kUsage);
        } else if (args[i] == QLatin1String("--delete-after-import")) {
            deleteAfterImport = true;
        } else {
            given.append(args[i]);
        }
    }
    if (given.size() < 2)
        return tool::usageError(kUsage);
    const QUrl packageURL = QUrl::fromLocalFile(QFileInfo(given.takeFirst()).absoluteFilePath());
    if (!QFileInfo::exists(packageURL.toLocalFile())) {
        QVError error;
        if (!QVOrdaloLibrary::createDocumentAtURL(packageURL, &error)) {
            tool::err(error.localizedDescription());
            return 1;
        }
    }

    DismissingPresenter presenter;
    QVLibraryPresenter::setCurrent(&presenter);
    QVOrdaloLibrary *library = nullptr;
    QVLibraryController::sharedController()->openDocument(packageURL, false,
                                                          [&](QVOrdaloLibrary *opened, bool, const QVError &error) {
                                                              library = opened;
                                                              if (!opened)
                                                                  tool::err(error.localizedDescription());
                                                          });
    if (!library) {
        QVLibraryPresenter::setCurrent(nullptr);
        return 1;
    }

    QStringList types = QVImportOperation::supportedFileTypes();
    if (!types.contains(QVTypeIdentifier::HTML))
        QVImportOperation::setSupportedFileTypes(types << QVTypeIdentifier::HTML);
    auto session = std::make_shared<QVImportSession>();
    QList<Item> items;
    for (const QString &entry : std::as_const(given)) {
        Item item{entry, nullptr, nullptr};
        const QUrl web(entry);
        const bool isWeb = web.scheme() == QLatin1String("http") || web.scheme() == QLatin1String("https");
        const QString path = isWeb ? QString() : QFileInfo(entry).absoluteFilePath();
        if (!isWeb && QVTypeIdentifier::conformsTo(QVTypeIdentifier::typeOfFile(path), QVTypeIdentifier::JSON)) {
            QFile file(path);
            const QVariant json = file.open(QIODevice::ReadOnly) ? qv::fromJSON(file.readAll()) : QVariant();
            QVariantList objects = json.typeId() == QMetaType::QVariantList ? json.toList() : QVariantList{json};
            for (const QVariant &object : std::as_const(objects)) {
                if (object.typeId() != QMetaType::QVariantMap) {
                    tool::err(QStringLiteral("Unexpected JSON object to import %1").arg(entry));
                    continue;
                }
                Item one{entry, nullptr, nullptr};
                one.object = std::make_shared<QVImportObjectOperation>(library, object.toMap(),
                                                                       QFileInfo(path).absolutePath(), session);
                items.append(one);
            }
            continue;
        }
        item.file = std::make_shared<QVImportOperation>();
        item.file->setLibrary(library);
        item.file->setImportSession(session);
        item.file->setURL(isWeb ? web : QUrl::fromLocalFile(path));
        item.file->setDeleteAfterImport(deleteAfterImport);
        items.append(item);
    }

    // Each document is reported once it is saved, so a reader of the output knows what is in the store.
    QHash<QString, QString> itemByUID;
    const quint64 token = QVNotificationCenter::defaultCenter().addObserver(
        &items, NOTIFICATION_didImportItem, [&](const QVNotification &notification) {
            const QVariantMap info = notification.object.toMap();
            const QVManagedObjectID id = info.value(QStringLiteral("docID")).value<QVManagedObjectID>();
            QString item;
            for (const Item &candidate : std::as_const(items))
                if (candidate.file && candidate.file->documentID() == id)
                    item = candidate.given;
            if (auto *document = dynamic_cast<DocumentEntity *>(library->moc()->existingObject(id)))
                printLine(documentLine(*document, item));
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
    // Notifications posted by the last operations arrive at the next turns.
    QCoreApplication::processEvents();
    QVNotificationCenter::defaultCenter().removeObserver(token);

    int duplicates = 0;
    int skipped = 0;
    int objects = 0;
    for (const Item &item : std::as_const(items)) {
        if (item.object) {
            if (item.object->documentID().isValid()) {
                ++objects;
                if (auto *document =
                        dynamic_cast<DocumentEntity *>(library->moc()->existingObject(item.object->documentID())))
                    printLine(documentLine(*document, item.given));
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
            printLine({{QStringLiteral("item"), item.given},
                       {QStringLiteral("outcome"), QStringLiteral("failed")},
                       {QStringLiteral("error"), item.file->errorMessage()}});
            break;
        default:
            break;
        }
    }
    const QStringList errors = session->errorMessages();
    printLine({{QStringLiteral("imported"), session->importCount()},
               {QStringLiteral("objects"), objects},
               {QStringLiteral("duplicates"), duplicates},
               {QStringLiteral("unsupported"), skipped},
               {QStringLiteral("failed"), errors.size()},
               {QStringLiteral("errors"), QJsonArray::fromStringList(errors)}});

    // A delete-after-import move runs 2 seconds after its document was stored.
    if (deleteAfterImport) {
        QEventLoop wait;
        QVMainQueue::after(2500, [&wait] { wait.quit(); });
        wait.exec();
    }
    QVLibraryController::sharedController()->closeAllDocuments();
    QVLibraryPresenter::setCurrent(nullptr);
    return errors.isEmpty() ? 0 : 1;
}
} // namespace

ORDALO_TOOL_COMMAND("import", "import PACKAGE ITEM... [--lanes N] [--delete-after-import]", ToolApp::Gui, runImport);
