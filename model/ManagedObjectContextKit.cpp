#include "model/ManagedObjectContextKit.h"

#include "model/LibraryPresenter.h"
#include "model/ManagedObjectKit.h"
#include "model/QVCoreData.h"

#include "platform/queue/QVMainQueue.h"
#include "platform/store/QVPersistentStoreCoordinator.h"

#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Whether the user was told that the disk is full since the last save that worked (main thread).
bool s_contextKitToldDiskFull = false;

// The store file's URL text and its folder's URL, made once per store path and thread: exports ask for them for
// every document (file paths, info keys), and each making goes through QFileInfo and QUrl.
struct ContextKitStoreURLs {
    QString path;
    QString urlString;
    QUrl baseURL;
};

const ContextKitStoreURLs &contextKitStoreURLs(const QVManagedObjectContext &context)
{
    thread_local ContextKitStoreURLs t_urls;
    const QString path = context.persistentStoreCoordinator()->path();
    // A relative path depends on the working folder of the moment: only absolute ones are kept.
    if (path != t_urls.path || !QDir::isAbsolutePath(path)) {
        const QFileInfo info(path);
        t_urls = {path, QUrl::fromLocalFile(info.absoluteFilePath()).toString(),
                  QUrl::fromLocalFile(info.absolutePath())};
    }
    return t_urls;
}
} // namespace

namespace qv {
std::unique_ptr<QVPrivateManagedObjectContext> privateMOC(QVManagedObjectContext &context)
{
    return std::make_unique<QVPrivateManagedObjectContext>(&context);
}

std::optional<QList<QVManagedObject *>> fetch(QVManagedObjectContext &context, const QString &entity,
                                              const std::function<void(QVFetchRequest &)> &setup)
{
    QVFetchRequest request(entity);
    if (setup)
        setup(request);
    QVError error;
    auto result = context.fetch(request, &error);
    if (!result)
        QVCoreData::handleError(error);
    return result;
}

std::optional<QList<QVManagedObject *>> fetch(QVManagedObjectContext &context, const QString &entity,
                                              const std::optional<QVPredicate> &predicate)
{
    return fetch(context, entity, [&predicate](QVFetchRequest &request) { request.predicate = predicate; });
}

std::optional<QList<QVManagedObject *>> fetchAll(QVManagedObjectContext &context, const QString &entity)
{
    return fetch(context, entity, std::optional<QVPredicate>());
}

qint64 count(QVManagedObjectContext &context, const QString &entity, const std::optional<QVPredicate> &predicate)
{
    QVFetchRequest request(entity, predicate);
    request.includesSubentities = false;
    QVError error;
    const auto n = context.count(request, &error);
    if (!n) {
        QVCoreData::handleError(error);
        return 0;
    }
    return *n;
}

bool hasAny(QVManagedObjectContext &context, const QString &entity, const std::optional<QVPredicate> &predicate)
{
    QVFetchRequest request(entity, predicate);
    request.includesSubentities = false;
    request.fetchLimit = 1;
    QVError error;
    const auto ids = context.fetchObjectIDs(request, &error);
    if (!ids) {
        QVCoreData::handleError(error);
        return false;
    }
    return !ids->isEmpty();
}

bool saveAndHandleError(QVManagedObjectContext &context)
{
    QVLogVerbose(QStringLiteral("saveAndHandleError"));
    context.processPendingChanges();
    if (!context.hasChanges())
        return true;
    QVError error;
    if (context.save(&error)) {
        s_contextKitToldDiskFull = false;
        return true;
    }
    if (error.domain() == QVPersistentStoreCoordinator::kErrorDomain &&
        error.code() == QVPersistentStoreCoordinator::StoreWritesHeld) {
        // The store is being checked: the changes stay in the context and are saved once it answers.
        QVLogVerbose(QStringLiteral("Save held back: %1").arg(error.localizedDescription()));
        return false;
    }
    QVLogError(QStringLiteral("Unresolved error %1, %2").arg(error.toString(), QVariant(error.userInfo()).toString()));
    QVCoreData::handleError(error);
    if (error.domain() == QVPersistentStoreCoordinator::kErrorDomain &&
        error.userInfo().value(QStringLiteral("diskFull")).toBool() && !s_contextKitToldDiskFull) {
        // Told once until a save works again: every later change would fail the same way. The changes stay in the
        // context and go with its next save.
        s_contextKitToldDiskFull = true;
        LibraryPresenter::Alert alert;
        alert.style = LibraryPresenter::Style::Critical;
        alert.message = error.localizedDescription();
        alert.informativeText = qv::localize(
            QStringLiteral("Make room on the disk. Your changes are kept and saved with the next change or when the "
                           "library closes."));
        alert.buttons = {qv::localize(QStringLiteral("OK"))};
        // Not here: the save may run inside another thread's wait for the main thread.
        QVMainQueue::async([alert] { LibraryPresenter::askAsSheet(alert, [](const QString &) {}); });
    }
    return false;
}

QList<QVManagedObject *> objectsWithIDs(QVManagedObjectContext &context, const QVariantList &ids)
{
    QList<QVManagedObject *> objects;
    for (const auto &value : ids) {
        QVManagedObjectID id;
        if (value.canConvert<QVManagedObjectID>() && value.typeId() == qMetaTypeId<QVManagedObjectID>())
            id = value.value<QVManagedObjectID>();
        else if (value.typeId() == QMetaType::QUrl)
            id = context.objectIDForURI(value.toUrl());
        else if (value.typeId() == QMetaType::QString)
            id = context.objectIDForURI(QUrl(value.toString()));
        if (!id.isValid())
            continue;
        if (auto *o = context.existingObject(id))
            objects.append(o);
    }
    return objects;
}

void deleteObjects(QVManagedObjectContext &context, const QList<QVManagedObject *> &objects)
{
    for (auto *o : objects)
        context.deleteObject(o);
}

QString databaseURLString(const QVManagedObjectContext &context)
{
    return contextKitStoreURLs(context).urlString;
}

QUrl databaseBasePathURL(const QVManagedObjectContext &context)
{
    return contextKitStoreURLs(context).baseURL;
}

QString objectURI(const QVManagedObject &object)
{
    return object.objectID().uriRepresentation().toString();
}

QStringList objectURIs(const QList<QVManagedObject *> &objects)
{
    QStringList uris;
    for (const auto *o : objects)
        uris.append(objectURI(*o));
    return uris;
}
} // namespace qv
