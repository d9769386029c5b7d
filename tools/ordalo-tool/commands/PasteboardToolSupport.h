#pragma once
// Shared by the commands that drive the pasteboard and the invoice and transaction imports (copy, paste,
// import-list): a library opened headless with its import service started as the window starts it, a wait until
// the import queue has drained, and the JSON line each document of a batch is reported with.

#include "ToolCommand.h"

#include "import/QVImport.h"

#include "model/CategoryEntity.h"
#include "model/DocumentEntity.h"
#include "model/FileEntity.h"
#include "model/FileStorageEntity.h"
#include "model/ManagedObjectKit.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"
#include "model/SenderEntity.h"
#include "model/TagEntity.h"
#include "model/TaxValueEntity.h"

#include "platform/queue/QVMainQueue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace pasteboardtool {

inline void printLine(const QJsonObject &line)
{
    tool::out(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)));
    std::fflush(stdout);
}

inline QJsonValue text(const QString &value)
{
    return value.isEmpty() ? QJsonValue() : QJsonValue(value);
}

inline QJsonValue decimal(const std::optional<QVDecimal> &value)
{
    return value ? QJsonValue(value->toString()) : QJsonValue();
}

inline QJsonValue day(const QDateTime &date)
{
    return date.isValid() ? QJsonValue(date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"))) : QJsonValue();
}

// What a document of a batch holds: the values the records and transactions set.
inline QJsonObject documentLine(const DocumentEntity &document)
{
    QJsonArray tags;
    QStringList titles;
    for (const TagEntity *tag : document.tags())
        titles << tag->title();
    std::sort(titles.begin(), titles.end());
    for (const QString &title : std::as_const(titles))
        tags.append(title);
    QJsonObject taxes;
    for (const TaxValueEntity *line : document.taxValues())
        taxes.insert(line->percent() ? line->percent()->toString() : QStringLiteral("?"), decimal(line->amount()));
    const FileEntity *file = document.documentFile();
    const FileStorageEntity *storage = file ? file->storage() : nullptr;
    return QJsonObject{
        {QStringLiteral("uid"), document.uid()},
        {QStringLiteral("title"), text(document.value(QStringLiteral("title")).toString())},
        {QStringLiteral("gross"), decimal(document.gross())},
        {QStringLiteral("tax"), decimal(document.tax())},
        {QStringLiteral("taxes"), taxes},
        {QStringLiteral("currency"), text(document.currencyCode())},
        {QStringLiteral("credit"), document.credit()},
        {QStringLiteral("confirmed"), document.value(QStringLiteral("confirmed")).toBool()},
        {QStringLiteral("date"), day(document.date())},
        {QStringLiteral("paid"), day(document.paymentDate())},
        {QStringLiteral("sender"), document.sender() ? text(document.sender()->title()) : QJsonValue()},
        {QStringLiteral("category"), document.category() ? text(document.category()->title()) : QJsonValue()},
        {QStringLiteral("tags"), tags},
        {QStringLiteral("iban"), text(document.iban())},
        {QStringLiteral("statusCode"), document.value(QStringLiteral("statusCode")).toInt()},
        {QStringLiteral("hasText"), !document.value(QStringLiteral("content")).toString().isEmpty()},
        {QStringLiteral("file"), storage ? text(storage->path()) : QJsonValue()}};
}

// Runs the main loop until the service's queue is empty and its last hops to the main thread have run.
inline bool drain(QVImport &service, int timeoutMilliseconds = 600000)
{
    const QDeadlineTimer deadline(timeoutMilliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (service.importQueue().operationCount() == 0 && !service.importQueue().isSuspended()) {
            for (int turn = 0; turn < 5; ++turn)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (service.importQueue().operationCount() == 0)
                return true;
        }
        QThread::msleep(5);
    }
    return false;
}

// Opens (creating it when `create` and it is missing) the package with its import service started, runs `work`,
// waits for the queue, saves and closes. 1 when the library does not open.
inline int withImportingLibrary(const QString &path, bool create,
                                const std::function<int(QVOrdaloLibrary &, QVImport &)> &work)
{
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    if (create && !QFileInfo::exists(url.toLocalFile())) {
        QVError error;
        if (!QVOrdaloLibrary::createDocumentAtURL(url, &error)) {
            tool::err(error.localizedDescription());
            return 1;
        }
    }
    QVImport::registerService();
    int status = 1;
    auto *controller = QVLibraryController::sharedController();
    controller->openDocument(url, false, [&](QVOrdaloLibrary *library, bool, const QVError &error) {
        auto *service = library ? qobject_cast<QVImport *>(library->importService()) : nullptr;
        if (!service) {
            tool::err(library ? QStringLiteral("The library has no import service") : error.localizedDescription());
            return;
        }
        // As the window does when it first shows.
        service->configure();
        service->kickOffImports();
        drain(*service);
        status = work(*library, *service);
        if (!drain(*service))
            tool::err(QStringLiteral("The import did not finish in time"));
        library->saveDocument();
    });
    controller->closeAllDocuments();
    return status;
}

// The documents the batches since `since` made or listed again, oldest first.
inline QList<DocumentEntity *> batchDocuments(QVOrdaloLibrary &library, const QDateTime &since)
{
    QList<DocumentEntity *> documents;
    for (DocumentEntity *document :
         qv::fetchWithMOC<DocumentEntity>(*library.moc()).value_or(QList<DocumentEntity *>())) {
        const QDateTime group = document->value(QStringLiteral("importGroupDate")).toDateTime();
        if (group.isValid() && group >= since)
            documents.append(document);
    }
    std::sort(documents.begin(), documents.end(),
              [](const DocumentEntity *a, const DocumentEntity *b) { return a->uid() < b->uid(); });
    return documents;
}

} // namespace pasteboardtool
