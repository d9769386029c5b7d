// The library's open and close: its settings with their defaults, the steps of the load (what a cut-off run left,
// the sample categories and the default name templates of a new library, its services) and of the display, and the
// close that stops the imports before anything they read goes.
#include "model/QVOrdaloLibrary.h"
#include "model/QVOrdaloLibrary_p.h"

#include "model/CategoryEntity.h"
#include "model/DocumentEntity.h"
#include "model/DocumentInfo.h"
#include "model/FileStorageEntity.h"
#include "model/LibraryPresenter.h"
#include "model/ManagedObjectContextKit.h"

#include "values/templates/QVSettingsExport.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/queue/QVMainQueue.h"
#include "platform/store/QVBaseUndoManager.h"

#include "kit/Assert.h"
#include "kit/Coercion.h"
#include "kit/QVLocalize.h"

#include <QFileInfo>

#include <future>

namespace {
struct SampleCategory {
    const char *title;
    bool credit;
};
} // namespace

void QVOrdaloLibrary::qvDocumentWillLoad()
{
    setCurrentTreeObjectUID({});
    d->settings = std::make_unique<QVOrdaloSettings>(
        joinPath(kSettingsFileName),
        QVariantMap{{QStringLiteral("QVDefaultCurrency"), QVOrdaloSettings::defaultCurrencyCode()},
                    {QStringLiteral("isConsolidated"), false},
                    {QStringLiteral("ExportSign"), true}});
    if (const QString damaged = d->settings->damagedCopyPath(); !damaged.isEmpty()) {
        // The defaults stand in for this run; the user learns that the settings were lost and where they lie.
        LibraryPresenter::ask(
            {LibraryPresenter::Style::Critical,
             qv::localize(QStringLiteral("The library settings are damaged")),
             qv::localize(QStringLiteral("The settings of this library could not be read. The library opens with "
                                         "default settings; the damaged file was kept as %1."))
                 .arg(damaged),
             {qv::localize(QStringLiteral("OK"))}});
    }
    auto &defaults = QVUserDefaults::standardUserDefaults();
    if (!defaults.objectForKey(QStringLiteral("DateFormatMDY")).isValid()) {
        defaults.setBool(QVOrdaloSettings::defaultCurrencyCode() == QLatin1String("USD"),
                         QStringLiteral("DateFormatMDY"));
        defaults.synchronize();
    }
    d->backupStore();
}

void QVOrdaloLibraryPrivate::createSampleCategories()
{
    settings->setObjectForKey(false, QStringLiteral("CreateSamples"));
    settings->synchronize();
    static const SampleCategory samples[] = {
        {QT_TRID_NOOP("Revenues"), true},         {QT_TRID_NOOP("Food"), false},
        {QT_TRID_NOOP("Communication"), false},   {QT_TRID_NOOP("Travelling Expenses"), false},
        {QT_TRID_NOOP("Office Supplies"), false}, {QT_TRID_NOOP("Gifts"), false},
        {QT_TRID_NOOP("Legal Advice"), false},    {QT_TRID_NOOP("Car"), false},
        {QT_TRID_NOOP("Goods"), false},           {QT_TRID_NOOP("Other"), false},
    };
    for (const auto &sample : samples)
        CategoryEntity::make(*q->moc(), qv::localized(sample.title), sample.credit, qv::localize(QString()));
}

void QVOrdaloLibrary::qvDocumentLoad()
{
    QVAssertMainThread();
    d->recoverBusyDocuments();
    d->tidyStoredFiles();
    // A storage record deleted here (the Trash emptied, an import or an edit undone) leaves a file only a redo may
    // want: in flight from before the deletion is saved, so that it is never taken for a document the store lost.
    connect(moc(), &QVManagedObjectContext::objectsDidChange, this, [this](const QVObjectsDidChange &changes) {
        if (d->settlingStoredFiles)
            return;
        for (QVManagedObject *object : changes.deleted) {
            if (auto *storage = dynamic_cast<FileStorageEntity *>(object)) {
                noteEditedStoredFile(storage->uid(), QVStorage::InFlight::Written);
            } else if (auto *document = dynamic_cast<DocumentEntity *>(object)) {
                // Its info file too (an import undone): else it stays for good, and a repair counts it as a
                // document lost.
                const QString info = DocumentInfo::infoFilePath(packagePath(), document->uid());
                if (!info.isEmpty() && QFileInfo::exists(info) && !d->editedInfoFiles.contains(document->uid())) {
                    DocumentInfo::noteInFlight(packagePath(), document->uid());
                    d->editedInfoFiles.insert(document->uid());
                }
            }
        }
    });
    if (QVBaseUndoManager *undo = undoManager())
        // Stored files an edit let go of go once no edit can be undone or redone any more.
        connect(undo, &QVBaseUndoManager::stacksChanged, this, [this, undo] {
            if ((!d->editedStoredFiles.isEmpty() || !d->editedInfoFiles.isEmpty()) && !undo->canUndo() &&
                !undo->canRedo())
                QMetaObject::invokeMethod(
                    this, [this] { d->settleEditedStoredFiles(); }, Qt::QueuedConnection);
        });
    d->count = qv::count(*moc(), DocumentEntity::entityName());
    if (qv::isTrue(d->settings->objectForKey(QStringLiteral("CreateSamples"))))
        d->createSampleCategories();
    if (!d->settings->objectForKey(QStringLiteral("exportPattern")).isValid()) {
        d->settings->setObjectForKey(QVSettingsExport::defaultExportPatternForLibrary(),
                                     QStringLiteral("exportPattern"));
        d->settings->synchronize();
    }
    if (!d->settings->objectForKey(QStringLiteral("topLeftPattern")).isValid()) {
        d->settings->setObjectForKey(QVSettingsExport::defaultTopLeftPatternForLibrary(),
                                     QStringLiteral("topLeftPattern"));
        d->settings->setObjectForKey(QVSettingsExport::defaultTopRightPatternForLibrary(),
                                     QStringLiteral("topRightPattern"));
        d->settings->setObjectForKey(QVSettingsExport::defaultBottomLeftPatternForLibrary(),
                                     QStringLiteral("bottomLeftPattern"));
        d->settings->setObjectForKey(QVSettingsExport::defaultBottomRightPatternForLibrary(),
                                     QStringLiteral("bottomRightPattern"));
        d->settings->synchronize();
    }
    if (!d->settings->objectForKey(QStringLiteral("referencePattern")).isValid())
        deriveReferencePattern();

    auto &center = QVNotificationCenter::defaultCenter();
    center.addObserver(this, NOTIFICATION_shouldSaveDocument, [this](const QVNotification &) { saveDocument(); });
    center.addObserver(this, NOTIFICATION_shouldCheckDocumentCount,
                       [this](const QVNotification &) { handleDocumentsCount(); });
    d->makeServices();
    d->settleInterruptedImports();
    d->loaded = true;
}

void QVOrdaloLibraryPrivate::makeServices()
{
    tempDuplicates.removeAllObjects();
    using Role = LibraryServices::Role;
    for (Role role : {Role::Exchange, Role::Import, Role::Report, Role::Export, Role::Sources}) {
        if (QVOrdaloUtil *service = LibraryServices::make(role)) {
            services.insert(int(role), service);
            service->setLibrary(q);
        }
    }
}

void QVOrdaloLibrary::qvDocumentDisplay()
{
    QVAssertMainThread();
    d->displayed = true;
    if (auto *import = importService()) {
        import->configure();
        // The queue runs once the window shows; analyses cut off at the last quit wait there with the imports.
        for (const auto &id : std::as_const(d->pendingReanalysis))
            import->analyzePosition(id);
        d->pendingReanalysis.clear();
    }
}

void QVOrdaloLibraryPrivate::stopImports()
{
    auto *import = q->importService();
    if (!import)
        return;
    // What is queued is cancelled and stays pending for the next open; what runs sees the stop at its next step.
    auto drained = std::make_shared<std::promise<void>>();
    const std::shared_future<void> ended = drained->get_future().share();
    std::function<void()> end = [drained] { drained->set_value(); };
    import->stopForClose(std::move(end));
    q->waitWhileClosing(ended, qv::localize(QStringLiteral("Stopping the imports…")));
    // The ends of the last items, handed to the main queue before it drained: each takes its item off the pending
    // list before the list is written for the next open (else an item that ended is imported again then).
    QVMainQueue::serveUntil([] { return true; });
    import->setLibrary(nullptr);
    services.remove(int(LibraryServices::Role::Import));
    delete import;
}

void QVOrdaloLibraryPrivate::releaseServices()
{
    using Role = LibraryServices::Role;
    for (Role role : {Role::Exchange, Role::Report, Role::Export}) {
        if (auto *service = q->service(role))
            service->setLibrary(nullptr);
    }
    for (Role role : {Role::Exchange, Role::Report, Role::Export}) {
        delete q->service(role);
        services.remove(int(role));
    }
    services.clear();
    tempDuplicates.removeAllObjects();
}

void QVOrdaloLibrary::close()
{
    QVNotificationCenter::defaultCenter().removeObserver(this);
    for (auto &controller : m_windowControllers)
        controller->setRepresentedObject(nullptr);
    d->importFolderWatcher.reset();
    if (auto *sources = service(LibraryServices::Role::Sources)) {
        sources->setLibrary(nullptr);
        delete sources;
        d->services.remove(int(LibraryServices::Role::Sources));
    }
    // Before anything the imports read goes.
    d->stopImports();
    if (d->settingWindowController) {
        d->settingWindowController->close();
        d->settingWindowController.reset();
    }
    if (d->settings)
        d->settings->synchronize();
    d->releaseServices();
    d->sendersArrayController.reset();
    d->categoriesArrayController.reset();
    d->tagsArrayController.reset();
    d->settings.reset();
    setCurrentTreeObjectUID({});
    // The edits end with the library: what they let go of goes now (or, should this fail, at the next open).
    d->settleEditedStoredFiles();
    d->editedStoredFiles.clear();
    d->editedInfoFiles.clear();
    d->settleSavedInfoFiles();
    {
        QMutexLocker lock(&d->stateLock);
        d->broughtBackFiles.reset();
    }
    d->loaded = false;
    d->displayed = false;
    QVLibrary::close();
}
