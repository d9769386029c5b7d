/*
 * Takes files, folders, web addresses, JSON lists and import records into a library as operations
 * on one queue, and reports when each batch ends. `configure` queues the migration steps and a
 * start-up step while the queue is suspended and runs one operation at a time. `startUp` then
 * allows eight at once and resumes what `PendingImports` kept from the last run, naming what it
 * cannot resume. Each file or address item enters through `importFiles`, which records it in the
 * pending list before anything is queued. A batch's completion operation depends on its items, so
 * `finishBatch` reports only after all of them. Closing cancels the queue but keeps unrun items
 * pending, while a user's stop forgets them.
 */
#include "import/QVImport.h"

#include "import/ImportObjectOperation.h"
#include "import/ImportSteps.h"
#include "import/PendingImports.h"
#include "import/QVImportGrandTotal.h"
#include "import/QVImportOperation.h"
#include "import/QVImportSession.h"

#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/DocumentInfo.h"
#include "model/FileEntity.h"
#include "model/FileReferenceEntity.h"
#include "model/FileStorageEntity.h"
#include "model/LibraryPresenter.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVOrdaloSettings.h"
#include "model/QVUndoManager.h"
#include "model/SourceEntity.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/predicate/QVPredicate.h"
#include "platform/queue/QVMainQueue.h"
#include "platform/queue/QueueThreadPool.h"
#include "platform/store/QVManagedObjectContext.h"
#include "platform/store/QVPersistentStoreCoordinator.h"
#include "platform/types/QVTypeIdentifier.h"
#include "platform/usernotify/QVUserNotificationCenter.h"

#include "kit/Assert.h"
#include "kit/Log.h"
#include "kit/NativePath.h"
#include "kit/QVFileManager.h"
#include "kit/QVImage.h"
#include "kit/QVJSON.h"
#include "kit/QVLocalize.h"
#include "kit/String.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QSemaphore>
#include <QSet>
#include <QThreadPool>

#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>

#include <sys/stat.h>

namespace {
// The two package types that `importableItems` does not expand into their files when a folder is
// one of them.
const QString kImportListType = QStringLiteral("com.morvask.ordalo.import");
const QString kImportPackageType = QStringLiteral("com.morvask.ordalo.import-package");

// Held in a function-local static, so it exists before first use; `setApplicationActiveCheck`
// fills it, and `isApplicationActive` prefers it whenever it is set.
std::function<bool()> &applicationActiveCheck()
{
    static std::function<bool()> check;
    return check;
}

bool isApplicationActive()
{
    if (applicationActiveCheck())
        return applicationActiveCheck()();
    // Without a `QGuiApplication` (`qGuiApp` null), the application counts as not active.
    return qGuiApp && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

// The address to import for a file found in a folder: itself, or for a name that is not UTF-8 (which Qt cannot
// open by its text) a stand-in with a text name; null when none could be made (logged).
QUrl importableFileUrl(const QUrl &url)
{
    // Web addresses pass unchanged: only a local file can have a name that is not text.
    if (!url.isLocalFile())
        return url;
    const QByteArray native = qv::nativePathOf(url);
    if (qv::isTextPath(native))
        return url;
    QString why;
    const QString standIn = qv::textPathFor(native, qv::standInFolder(), &why);
    // An empty `QUrl` is the "cannot import" answer; callers test `isEmpty()` and leave the file
    // out.
    if (standIn.isNull()) {
        QVLogError(QStringLiteral("Cannot import %1: %2").arg(qv::pathFromNative(native), why));
        return {};
    }
    QVLogInfo(QStringLiteral("%1 is not a UTF-8 name: read as %2").arg(qv::pathFromNative(native), standIn));
    return QUrl::fromLocalFile(standIn);
}

bool trackerOff(QVOrdaloLibrary *library)
{
    // No settings count as the tracker being on; only a stored true for "TrackerOff" turns it off.
    return library->settings() && library->settings()->objectForKey(QStringLiteral("TrackerOff")).toBool();
}

// Stores the outside file a document was imported from as its original file: only when that file is still the
// one the document came from (its MD5 is the one recorded at import) and is not the stored PDF itself.
void consolidateDocument(const QPointer<QVOrdaloLibrary> &library, const QVManagedObjectID &id)
{
    // The work is done in a private context made from the library's main one, and it reaches the
    // main context only through `saveToParent` at the end. That save runs even when this document
    // needed nothing.
    QVManagedObjectContext *main = library ? library->moc() : nullptr;
    auto moc = main ? qv::privateMOC(*main) : nullptr;
    if (!moc)
        return;
    auto *document = dynamic_cast<DocumentEntity *>(moc->existingObject(id));
    const FileEntity *file = document ? document->documentFile() : nullptr;
    // A document that already has an original file is left alone. Otherwise the first file
    // reference with a non-empty path is taken as the source.
    if (file && !document->originalFile()) {
        const FileReferenceEntity *source = nullptr;
        for (const FileReferenceEntity *reference : file->references())
            if (!reference->path().isEmpty()) {
                source = reference;
                break;
            }
        const QUrl url = DocumentFiles::originalSourceFileURL(*document);
        // Each step needs the one before: a path only with a source reference and a local original
        // URL, a type only for an existing file, bytes only with a type. The MD5 is made only from
        // bytes that were read.
        const QString path = source && url.isLocalFile() ? url.toLocalFile() : QString();
        const QString uti = path.isEmpty() || !qv::qvIsFile(path) ? QString() : qv::qvFileUTI(path);
        QByteArray bytes;
        if (!uti.isEmpty()) {
            QFile in(path);
            if (in.open(QIODevice::ReadOnly))
                bytes = in.readAll();
        }
        const QString md5 = bytes.isEmpty()
                                ? QString()
                                : QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
        const QString stored = file->storage() ? file->storage()->md5() : QString();
        const QString basePath = qv::databaseBasePathURL(*moc).toLocalFile();
        // `source` is set here whenever `md5` is non-empty, by the chain above. The file is stored
        // only if it still matches the MD5 recorded at import and differs from the stored PDF's
        // MD5.
        if (!md5.isEmpty() && md5 == source->md5() && md5 != stored && !basePath.isEmpty()) {
            auto *original = qv::makeWithMOC<FileEntity>(*moc);
            FileStorageEntity *storage = FileStorageEntity::make(*moc, uti);
            original->setStorage(storage);
            const QString failure = ImportSteps::writeStored(*storage, basePath, bytes);
            // A null failure text means the bytes were written. On failure the new file and
            // storage objects are deleted, so no original file without bytes is left behind.
            if (failure.isNull()) {
                document->setToOne(QStringLiteral("originalFile"), original);
            } else {
                QVLogError(failure);
                moc->deleteObject(original);
                moc->deleteObject(storage);
            }
        }
    }
    moc->saveToParent();
}

// The format with each "%@" replaced by the next value (values are never scanned for placeholders).
QString filled(const QString &format, const QStringList &values)
{
    // Worked example: format "%@: %@" with values {"3 May", "12 €"} gives "3 May: 12 €". Values
    // left over after the last placeholder are dropped, and placeholders left over after the last
    // value stay as "%@".
    QString text;
    qsizetype from = 0;
    for (const QString &value : values) {
        // The search runs in `format`, not in `text`, so a value that contains "%@" is copied as
        // it is.
        const qsizetype at = format.indexOf(QStringLiteral("%@"), from);
        if (at < 0)
            break;
        text += format.mid(from, at - from) + value;
        from = at + 2;
    }
    return text + format.mid(from);
}

// The first page of the stored PDF over white, small: the notification's picture.
QImage notificationImage(const StoredFile::Place &stored)
{
    // An empty place, unreadable bytes, a PDF that does not open or one with no pages all give a
    // null image, and the notification then goes out without a picture.
    if (stored.isEmpty())
        return {};
    const std::optional<QByteArray> bytes = StoredFile::open(stored).readAll();
    const auto pdf = bytes ? PdfDocument::openData(*bytes) : nullptr;
    if (!pdf || pdf->pageCount() == 0)
        return {};
    const QImage page = pdf->renderPage(0, 24);
    if (page.isNull())
        return {};
    // `value(0)` gives a default representation when there is none, so the result is then a null
    // image rather than a crash.
    return QVImage(page).imageOnColor(Qt::white).representations().value(0).pixels;
}
} // namespace

const QStringList &QVImport::migrationKeys()
{
    // The order of these keys is the step number `runMigrationStep` receives: 0 the tax values, 1
    // the metadata tokens, any later step the info object.
    return QVOrdaloSettings::migrationKeys();
}

void QVImport::setApplicationActiveCheck(std::function<bool()> check)
{
    // Tests or the platform layer replace the application-state check through this; an empty
    // function brings back Qt's own state.
    applicationActiveCheck() = std::move(check);
}

void QVImport::registerService()
{
    // Registers a factory, so each library that asks for the import role gets its own `QVImport`.
    LibraryServices::registerMaker(LibraryServices::Role::Import, [] { return new QVImport; });
}

QVImport::QVImport(QObject *parent)
    : LibraryImportService(parent), m_queue(std::make_shared<QVOperationQueue>(QStringLiteral("import")))
{
    qRegisterMetaType<ImportProgress>();
    // One operation at a time and suspended: the migration steps and the start-up step run one
    // after another, and nothing runs until `kickOffImports` lifts the suspension.
    m_queue->setMaxConcurrentOperationCount(1);
    m_queue->setSuspended(true);
}

QVImport::~QVImport()
{
    // `releaseLibrary` must have emptied the queue; an operation still in it would outlive the
    // service that queued it.
    releaseLibrary();
    QVAssert(!m_queue->operationCount());
}

QVOrdaloLibrary *QVImport::ordaloLibrary() const
{
    return qobject_cast<QVOrdaloLibrary *>(library());
}

ImportProgress QVImport::progress() const
{
    // The counters are atomic because the queue's count handler and readers may be on different
    // threads; an OCR percent of -1 means none is being reported.
    return {m_progressValue.load(), m_progressMax.load(), m_ocrPercent};
}

// Queue start.

void QVImport::configure()
{
    QVAssertMainThread();
    QVOrdaloLibrary *library = ordaloLibrary();
    // Without a library or its settings, nothing is queued: no migration, no start-up, so pending
    // imports are not resumed either.
    if (!library || !library->settings())
        return;
    QPointer<QVImport> weak(this);
    QVPersistentStoreCoordinator *store = library->moc() ? library->moc()->persistentStoreCoordinator() : nullptr;
    // A step already marked done in the settings is skipped. A step marked only in the store's
    // metadata has its setting caught up without running again.
    for (int step = 0; step < migrationKeys().size(); ++step) {
        const QString &key = migrationKeys()[step];
        if (library->settings()->objectForKey(key).toBool())
            continue;
        // The store's mark is written with the step's work; the setting may have missed a quit right after it.
        if (store && !store->metadataValue(key).isEmpty()) {
            library->settings()->setObjectForKey(true, key);
            library->settings()->synchronize();
            continue;
        }
        // The step number is captured by value and the service weakly, so a service that is gone
        // before the step runs makes it a no-op.
        auto operation = QVBlockOperation::create([weak, step] {
            if (weak)
                weak->runMigrationStep(step);
        });
        operation->setName(migrationKeys()[step]);
        enqueue(operation);
    }
    // The start-up step only hops to the main thread. It holds a weak pointer to its own
    // operation, which keeps the closure from holding the operation alive, and lets it see a
    // cancel that came between the hop and the call.
    auto startUpStep = QVBlockOperation::create([weak](QVBlockOperation &self) {
        const std::weak_ptr<QVOperation> step = self.shared_from_this();
        QVMainQueue::async([weak, step] {
            const auto operation = step.lock();
            if (!weak || (operation && operation->isCancelled()))
                return;
            weak->startUp();
        });
    });
    startUpStep->setName(QStringLiteral("start-up"));
    enqueue(startUpStep);
}

void QVImport::startUp()
{
    QVLogInfo(QStringLiteral("Start Source Tracking Setup"));
    // The undo actions are cleared before imports begin, so the undo manager holds no actions from
    // before this point (such as the migration changes).
    if (QVOrdaloLibrary *library = ordaloLibrary(); library && library->undoManager())
        library->undoManager()->removeAllActions();
    // After the serial migration and start-up, up to eight imports may run side by side.
    m_queue->setMaxConcurrentOperationCount(8);
    if (QVOrdaloLibrary *library = ordaloLibrary())
        if (auto *sources = qobject_cast<LibrarySourcesService *>(library->service(LibraryServices::Role::Sources)))
            sources->startAll();
    QVLogInfo(QStringLiteral("Finished Source Tracking Setup"));
    // Resuming comes last, after the tracked sources have been started.
    resumePending();
}

void QVImport::resumePending()
{
    // No list means a library without a package path: nothing is resumed, named or offered.
    if (!m_pending)
        return;
    QStringList leftOut = queueAgain(m_pending->takeEarlier());
    qsizetype beyondCap = 0;
    const QStringList beyondCapNames = m_pending->takeItemsBeyondCap(&beyondCap);
    // Worked example: three items past a cap of 10000 give "3 items past the first 10000 of the
    // list are not imported again, among them: a, b, c".
    if (beyondCap > 0)
        leftOut.append(qv::localizeCount(QStringLiteral("One item past the first %1 of the list is not imported "
                                                        "again: %2"),
                                         QStringLiteral("%n items past the first %1 of the list are not imported "
                                                        "again, among them: %2"),
                                         beyondCap)
                           .arg(PendingImports::maxItems())
                           .arg(beyondCapNames.join(QStringLiteral(", "))));
    // Up to three sheets can follow: what could not be queued again, the failed items, then the
    // items of a list that was not resumed.
    tellNotQueuedAgain(leftOut);
    offerFailed();
    offerNotResumed();
}

QStringList QVImport::queueAgain(const QList<PendingImports::Item> &items)
{
    // One batch per note, in the order the items were handed over. A file that is gone (a scanned page in the
    // temporary folder of the run that ended) cannot be imported any more: named, and forgotten.
    QList<QString> notes;
    // A `QMap` orders batches by note, so `notes` keeps the order of first appearance. For
    // example, items with the notes A, B, A make two batches, A (items 1 and 3) then B (item 2).
    QMap<QString, QVariantList> batches;
    QStringList leftOut;
    int queued = 0;
    for (const PendingImports::Item &item : items) {
        const QString shown =
            item.url.isLocalFile() ? item.url.toLocalFile() : item.url.toDisplayString(QUrl::RemoveUserInfo);
        // A dangling link still counts as present here, so it reaches the `lstat` check below and
        // is refused as no regular file, rather than named as gone.
        if (item.url.isLocalFile() && !QFileInfo::exists(item.url.toLocalFile()) &&
            !QFileInfo(item.url.toLocalFile()).isSymLink()) {
            QVLogError(QStringLiteral("Pending import gone: %1").arg(item.url.toLocalFile()));
            leftOut.append(qv::localize(QStringLiteral("“%1” is gone.")).arg(shown));
            m_pending->remove(item.url);
            continue;
        }
        // As any item from outside: the regular files the batch was handed (never a folder, a link or a FIFO put in
        // their place) and web addresses outside this machine and its network.
        QString refused;
        if (item.url.isLocalFile()) {
            struct stat info {};
            // `lstat` does not follow links, so a link, folder or FIFO put in the file's place
            // fails `S_ISREG` and is refused.
            if (::lstat(qv::nativePathOf(item.url).constData(), &info) != 0 || !S_ISREG(info.st_mode))
                refused = QStringLiteral("%1 is no regular file").arg(item.url.toLocalFile());
        } else if (item.url.scheme() != QLatin1String("http") && item.url.scheme() != QLatin1String("https")) {
            refused = QStringLiteral("%1 is no web address").arg(shown);
        } else {
            // Only the text written into `refused` is used: a non-empty text means the address is
            // not outside this machine and its network, and the item is left out.
            OutsideAddress::spellsOutside(item.url, OutsideAddress::Policy::outsideOnly(), &refused);
        }
        if (!refused.isEmpty()) {
            QVLogError(QStringLiteral("Pending import left out: %1").arg(refused));
            // The name shown is cut to 200 characters, so a long address cannot swamp the sheet.
            leftOut.append((item.url.isLocalFile()
                                ? qv::localize(QStringLiteral("“%1” is no regular file and is left out."))
                                : qv::localize(QStringLiteral("“%1” is left out: only web addresses of other "
                                                              "machines are imported again.")))
                               .arg(shown.left(200)));
            // A left-out item leaves the pending list, so it is not offered again at the next
            // open.
            m_pending->remove(item.url);
            continue;
        }
        if (!batches.contains(item.notes))
            notes.append(item.notes);
        // Local files go in as path strings and addresses as `QUrl`s: `importableItems` treats a
        // string as a path and a `QUrl`-typed value as an address.
        batches[item.notes].append(item.url.isLocalFile() ? QVariant(item.url.toLocalFile()) : QVariant(item.url));
        ++queued;
    }
    QVLogInfo(QStringLiteral("Resuming %1 pending imports").arg(queued));
    for (const QString &note : std::as_const(notes)) {
        auto session = std::make_shared<QVImportSession>();
        session->setNotes(note);
        // Each batch gets its own session carrying the note. Its items go through `importFiles`
        // again, so they are recorded as pending and tracked like any new item.
        importFiles(batches.value(note), session);
    }
    return leftOut;
}

void QVImport::tellNotQueuedAgain(const QStringList &leftOut)
{
    // With nothing left out, no sheet is shown.
    if (leftOut.isEmpty())
        return;
    LibraryPresenter::Alert alert;
    alert.style = LibraryPresenter::Style::Informational;
    alert.message = qv::localize(QStringLiteral("Not every import cut off could be imported again"));
    LibraryPresenter::setEntries(alert, leftOut);
    alert.buttons = {qv::localize(QStringLiteral("OK"))};
    // The sheet only informs, so its answer is ignored.
    LibraryPresenter::askAsSheet(alert, [](const QString &) {});
}

void QVImport::offerFailed()
{
    // `failedItems` holds the items whose import was cut off twice; they are named here and are
    // not queued without the user's answer.
    const QList<PendingImports::Item> items = m_pending ? m_pending->failedItems() : QList<PendingImports::Item>();
    if (items.isEmpty())
        return;
    // Dismissed (no answer): kept as failed, and named again at the next open.
    askToImportAgain(items, qv::localize(QStringLiteral("Imports that stopped Ordalo were not resumed")),
                     qv::localizeCount(QStringLiteral("Ordalo stopped twice while this item was being imported, so it "
                                                      "was not imported again:"),
                                       QStringLiteral("Ordalo stopped twice while each of these %n items was being "
                                                      "imported, so they were not imported again:"),
                                       items.size()),
                     [items](QVImport &import, bool again) {
                         QList<QUrl> urls;
                         for (const PendingImports::Item &item : items)
                             urls.append(item.url);
                         // "Don’t Import" takes each of these items out of the pending list for
                         // good.
                         if (!again) {
                             for (const QUrl &url : std::as_const(urls))
                                 import.m_pending->remove(url);
                             return;
                         }
                         import.m_pending->retryFailed(urls);
                         tellNotQueuedAgain(import.queueAgain(items));
                     });
}

void QVImport::offerNotResumed()
{
    const QList<PendingImports::Item> items = m_pending ? m_pending->notResumed() : QList<PendingImports::Item>();
    if (items.isEmpty())
        return;
    // Dismissed (no answer): kept aside, and asked again at the next open.
    askToImportAgain(items, qv::localize(QStringLiteral("Imports cut off were not resumed")),
                     qv::localizeCount(QStringLiteral("This item was still being imported when Ordalo stopped, but "
                                                      "the list of it was not written for this library by you, so it "
                                                      "was not imported again:"),
                                       QStringLiteral("These %n items were still being imported when Ordalo stopped, "
                                                      "but the list of them was not written for this library by you, "
                                                      "so they were not imported again:"),
                                       items.size()),
                     [items](QVImport &import, bool again) {
                         import.m_pending->settleNotResumed();
                         if (again)
                             tellNotQueuedAgain(import.queueAgain(items));
                     });
}

void QVImport::askToImportAgain(const QList<PendingImports::Item> &items, const QString &message, const QString &why,
                                std::function<void(QVImport &, bool again)> answered)
{
    // The names shown are local paths, or addresses without user information cut to 200
    // characters.
    QStringList names;
    for (const PendingImports::Item &item : items)
        names.append(item.url.isLocalFile() ? item.url.toLocalFile()
                                            : item.url.toDisplayString(QUrl::RemoveUserInfo).left(200));
    LibraryPresenter::Alert alert;
    alert.message = message;
    alert.informativeText =
        why + QStringLiteral("\n") + LibraryPresenter::firstOf(names, QStringLiteral("\n")) + QStringLiteral("\n\n") +
        qv::localizeCount(QStringLiteral("Import it again?"), QStringLiteral("Import them again?"), names.size());
    // The full list goes into the details only when the informative text, through `firstOf`, names
    // just the first few.
    alert.details = LibraryPresenter::leavesOut(names) ? names.join(QLatin1Char('\n')) : QString();
    const QString again = qv::localize(QStringLiteral("Import Again"));
    const QString letGo = qv::localize(QStringLiteral("Don’t Import"));
    alert.buttons = {again, letGo};
    QPointer<QVImport> weak(this);
    LibraryPresenter::askAsSheet(alert, [weak, again, letGo, answered = std::move(answered)](const QString &answer) {
        // A dismissed sheet or any other answer does nothing, which keeps the items for the next
        // open. A service that is gone, or a library that closed, also does nothing.
        if (!weak || !weak->m_pending || (answer != again && answer != letGo))
            return;
        answered(*weak, answer == again);
    });
}

// Returns the ids of the rows, left by the last run, whose item is still in the pending list or
// kept aside. Only items of the resumed list are counted as cut off, each through `noteCutOff`.
QList<QVManagedObjectID> QVImport::accountedInterruptedImports(const QList<InterruptedImport> &left)
{
    // By the item each row names, in one pass over the list.
    QSet<QString> paths;
    QSet<QUrl> addresses;
    QSet<QString> names;
    QSet<QUrl> resumable; // of the list that is resumed
    // The pending list and the aside list are indexed once by path, address and last name, so each
    // row is then a set lookup instead of a scan.
    const auto index = [&](const QList<PendingImports::Item> &items, bool resumed) {
        for (const PendingImports::Item &item : items) {
            if (item.url.isLocalFile())
                paths.insert(item.url.toLocalFile());
            else
                addresses.insert(item.url);
            // The last name is taken from the URL's path for web addresses too, since a row with
            // only a title matches on it.
            names.insert(QFileInfo(item.url.path()).fileName());
            if (resumed)
                resumable.insert(item.url);
        }
    };
    if (m_pending) {
        index(m_pending->items(), true);
        index(m_pending->notResumed(), false);
    }
    QList<QVManagedObjectID> accounted;
    QList<QUrl> cutOff;
    for (const InterruptedImport &row : left) {
        QUrl item;
        bool found = false;
        if (!row.path.isEmpty()) {
            found = paths.contains(row.path);
            item = QUrl::fromLocalFile(row.path);
        } else if (!row.address.isEmpty()) {
            // A row with only a title leaves `item` empty, so it is accounted for but never
            // counted as a cut-off import.
            item = QUrl(row.address);
            found = addresses.contains(item);
        } else {
            // An earlier build recorded no item: its title is the item's name (which of them is not known).
            found = !row.title.isEmpty() && names.contains(row.title);
        }
        if (!found)
            continue;
        accounted.append(row.id);
        // The import of this item ran when the run ended.
        if (resumable.contains(item))
            cutOff.append(item);
    }
    // A failed write is logged inside `noteCutOff`; the ids are returned either way.
    if (m_pending && !cutOff.isEmpty())
        m_pending->noteCutOff(cutOff);
    return accounted;
}

void QVImport::kickOffImports()
{
    // Once the queue runs, further calls do nothing. The suspension is lifted on a later turn of
    // the main loop, and only while the service still exists.
    if (!m_queue->isSuspended())
        return;
    QPointer<QVImport> weak(this);
    QVMainQueue::async([weak] {
        if (weak)
            weak->m_queue->setSuspended(false);
    });
}

// Runs on a queue thread through a private context, and saves with the step's metadata mark in the
// same save. If that save fails, neither mark is set, so the next `configure` runs the step again.
void QVImport::runMigrationStep(int step)
{
    QVOrdaloLibrary *library = ordaloLibrary();
    if (!library || !library->moc())
        return;
    auto moc = qv::privateMOC(*library->moc());
    if (!moc)
        return;
    const QList<QVDecimal> rates = library->settings() ? library->settings()->taxRatesForAnalyze() : QList<QVDecimal>();
    bool failed = false;
    const auto documents = qv::fetchAll(*moc, QStringLiteral("DocumentEntity"));
    for (QVManagedObject *object : documents.value_or(QList<QVManagedObject *>())) {
        auto *document = dynamic_cast<DocumentEntity *>(object);
        if (!document)
            continue;
        try {
            if (step == 0) {
                const auto tax = document->tax();
                const auto gross = document->gross();
                // A document with a non-zero tax and tax values already set is left as it is.
                if (tax && !tax->isZero()) {
                    if (!document->taxValues().isEmpty())
                        continue;
                    if (gross && !gross->isZero()) {
                        // The rate comes from gross and tax and is rounded to one decimal place.
                        // It is applied only if it is one of the tax rates in the settings;
                        // otherwise the document is marked unconfirmed for the user to check.
                        const QVDecimal rate = gross->rateFromGrossWithTax(*tax).roundedToDecimalPlaces(1);
                        const bool known = rates.contains(rate);
                        QVLogInfo(QStringLiteral("Doc = %1. %2! Found rate %3 for tax value %4 and gross %5 => ")
                                      .arg(document->uid(), known ? QStringLiteral("OK") : QStringLiteral("FAIL"),
                                           rate.toString(), tax->toString(), gross->toString()));
                        if (known)
                            document->setTaxForRate(tax, rate);
                        else
                            document->setValue(QStringLiteral("confirmed"), false);
                    } else {
                        document->setValue(QStringLiteral("confirmed"), false);
                    }
                } else {
                    QVLogInfo(QStringLiteral("Doc = %1. ZERO! Found tax value %2 and gross %3 => ")
                                  .arg(document->uid(), tax ? tax->toString() : QStringLiteral("(null)"),
                                       gross ? gross->toString() : QStringLiteral("(null)")));
                    // A zero or missing tax clears every tax value and the tax itself.
                    document->removeAllTaxValues();
                    document->setTax(std::nullopt);
                }
            } else if (step == 1) {
                document->setValue(QStringLiteral("metaData"), DocumentInfo::tokenString(*document));
            } else if (const auto info = DocumentInfo::infoObject(*document)) {
                DocumentInfo::setInfoObject(*document, info);
            }
        } catch (const std::exception &error) {
            QVLogError(
                QStringLiteral("Catched error %1 for doc %2").arg(QString::fromUtf8(error.what()), document->uid()));
            failed = true;
        }
    }
    if (failed) {
        QVMainQueue::async([] {
            LibraryPresenter::ask(LibraryPresenter::alertWithError(QVError::make(
                QVError::Ordinary,
                qv::localize(QStringLiteral("An error occurred while migrating your library. Please send the log "
                                            "files via support formular to the author for debugging this beta "
                                            "version. Thanks.")))));
        });
    }
    const QString key = migrationKeys()[step];
    // The mark goes into the store in the same transaction as the step's changes.
    moc->setStoreMetadata(key, QStringLiteral("1"));
    if (!moc->saveToParent())
        return;
    QPointer<QVOrdaloLibrary> weakLibrary(library);
    // The setting is written on the main thread after a successful save, and only while the
    // library is open.
    QVMainQueue::async([weakLibrary, key] {
        if (weakLibrary && weakLibrary->settings()) {
            weakLibrary->settings()->setObjectForKey(true, key);
            weakLibrary->settings()->synchronize();
        }
    });
}

// Progress and undo.

void QVImport::addObservers()
{
    // The pending list exists only for a library with a package path. It is bound to the store's
    // identifier, or to an empty one when there is no context.
    if (QVOrdaloLibrary *library = ordaloLibrary(); library && !library->packagePath().isEmpty())
        m_pending = std::make_unique<PendingImports>(
            library->packagePath(),
            library->moc() ? library->moc()->persistentStoreCoordinator()->storeUUID() : QString());
    QPointer<QVImport> weak(this);
    // The queue reports its count from any thread; the update runs on the main thread, and only
    // while a library is set.
    m_queue->setOperationCountHandler([weak](qint64 count) {
        QVMainQueue::async([weak, count] {
            if (weak && weak->library())
                weak->updateOperationCount(count);
        });
    });
    // The running OCR job reports its percent; the bar shows it beside the item count.
    m_ocrToken = QVNotificationCenter::defaultCenter().addObserver(
        this, QStringLiteral("ocr"), [weak](const QVNotification &notification) {
            // The percent is read from the notification's "info" map under "progress"; a missing
            // value reads as 0.
            const double percent = notification.object.toMap()
                                       .value(QStringLiteral("info"))
                                       .toMap()
                                       .value(QStringLiteral("progress"))
                                       .toDouble();
            QVMainQueue::async([weak, percent] {
                // A report that comes while no import is counted (max 0) is dropped, so the bar
                // shows no stray OCR percent.
                if (!weak || weak->m_progressMax.load() == 0)
                    return;
                weak->m_ocrPercent = percent;
                emit weak->progressChanged(weak->progress());
            });
        });
}

void QVImport::removeObservers()
{
    // The library closes: what did not run stays pending for its next open.
    if (m_pending)
        m_pending->flush();
    m_pending.reset();
    m_queue->cancelAllOperations();
    m_queue->setOperationCountHandler({});
    if (m_ocrToken)
        QVNotificationCenter::defaultCenter().removeObserver(m_ocrToken);
    m_ocrToken = 0;
}

// Worked example: counts 5, then 2, give max 5 and value 0, then 3. A later count of 7 raises max
// to 7 with value 0. A count of 0 resets both, clears the OCR percent and ends the undo group.
void QVImport::updateOperationCount(qint64 count)
{
    QVOrdaloLibrary *library = ordaloLibrary();
    QVUndoManager *undo = nullptr;
    if (library && library->moc()) {
        // Pending changes are processed first, so they are registered before the undo group is
        // opened or closed.
        library->moc()->processPendingChanges();
        undo = library->undoManager();
    }
    if (count > 0) {
        m_progressMax = std::max(m_progressMax.load(), count);
        m_progressValue = m_progressMax.load() - count;
        // Each positive count calls `beginLongGroup`; the count of 0 ends it.
        if (undo)
            undo->beginLongGroup();
        QVLogInfo(QStringLiteral("Progress: %1 of %2").arg(m_progressValue.load()).arg(m_progressMax.load()));
    } else {
        m_progressMax = 0;
        m_progressValue = 0;
        m_ocrPercent = -1;
        if (undo)
            undo->endLongGroup();
        QVLogInfo(QStringLiteral("Progress: Finished progress"));
    }
    QVNotificationCenter::defaultCenter().post(
        NOTIFICATION_shouldUpdateProgressUI,
        QVariantMap{{QStringLiteral("max"), m_progressMax.load()}, {QStringLiteral("value"), m_progressValue.load()}});
    emit progressChanged(progress());
}

// Stopping and re-analysis.

bool QVImport::stopAnalyzeOperationForPosition(DocumentEntity *document)
{
    // Only the first import operation for this document that is not already cancelled is stopped.
    // False means none was queued.
    if (!document)
        return false;
    const QVManagedObjectID id = document->objectID();
    for (const auto &operation : m_queue->operations()) {
        auto import = std::dynamic_pointer_cast<QVImportOperation>(operation);
        if (!import || import->isCancelled() || import->objectID() != id)
            continue;
        // The user stopped it, so it is forgotten: it leaves the pending list and is not resumed
        // at the next open.
        document->setBusy(false);
        import->cancel();
        forgetItem(import->url());
        return true;
    }
    return false;
}

bool QVImport::stopAllWithCompletionBlock(std::function<void()> completion)
{
    // A user's stop: every item queued is forgotten, not resumed.
    return cancelAll(std::move(completion), true);
}

bool QVImport::cancelAll(std::function<void()> completion, bool forgetPending)
{
    for (const auto &operation : m_queue->operations())
        if (auto import = std::dynamic_pointer_cast<QVImportOperation>(operation)) {
            // A user's stop takes each item out of the pending list. A close keeps the item, and
            // its document stays marked at work.
            if (forgetPending)
                forgetItem(import->url());
            // Not the user's stop: an analysis cut off is done at the next open (a brought-back document marked
            // done there kept no text for good).
            else
                import->cancelKeepingItsDocumentAtWork();
        }
    m_queue->cancelAllOperations();
    if (completion) {
        // The wait holds the queue itself: the service may go (its library closed) before the queue has drained.
        QueueThreadPool::start(QStringLiteral("Import stop"), [queue = m_queue, completion = std::move(completion)] {
            queue->waitUntilAllOperationsAreFinished();
            completion();
        });
    }
    return true;
}

void QVImport::forgetItem(const QUrl &url)
{
    if (m_pending)
        m_pending->remove(url);
    // A stopped item is not resumed: the stand-in of a name that is not UTF-8 is of no more use.
    if (url.isLocalFile())
        qv::removeStandIn(url.toLocalFile());
}

void QVImport::stopForClose(std::function<void()> completion)
{
    // Set before the cancel, so any operation queued from now on is cancelled at once by
    // `enqueue`.
    m_closing = true;
    cancelAll(std::move(completion), false);
}

void QVImport::enqueue(const std::shared_ptr<QVOperation> &operation)
{
    // Ends at once, unrun: an item handed over stays pending for the next open.
    if (m_closing)
        operation->cancel();
    m_queue->addOperation(operation);
}

void QVImport::stopAllAndWait()
{
    // Blocks the main thread. `serveUntil` keeps serving main-queue work, testing the semaphore
    // for 10 ms at a time, until the queue has drained and the completion has released it.
    QVAssertMainThread();
    m_ending = true;
    // The main event loop has stopped: an operation in flight that hops to the main thread (a save does) would
    // otherwise wait for ever, and so would the application's own wait for the shared pool at its end.
    auto ended = std::make_shared<QSemaphore>();
    cancelAll([ended] { ended->release(); }, false);
    // Written after the cancel, which keeps every item (not the user's stop), so the file holds
    // all that did not end.
    if (m_pending)
        m_pending->flush();
    QVMainQueue::serveUntil([ended] { return ended->tryAcquire(1, 10); });
}

bool QVImport::analyzeDocument(const QVManagedObjectID &objectID)
{
    QVOrdaloLibrary *library = ordaloLibrary();
    // Without a library nothing is queued and the caller gets false.
    if (!library) {
        QVLogError(QStringLiteral("Invalid analyze doc  %1").arg(objectID.uriRepresentation().toString()));
        return false;
    }
    auto operation = std::make_shared<QVImportOperation>();
    operation->setLibrary(library);
    operation->setObjectID(objectID);
    enqueue(operation);
    return true;
}

void QVImport::addOperation(const std::shared_ptr<QVOperation> &operation,
                            const std::shared_ptr<QVImportSession> &session)
{
    if (!operation)
        return;
    // The batch's completion waits for every operation added while the session holds it, so the
    // report comes after all of them.
    if (session)
        if (auto completion = session->completionOperation())
            completion->addDependency(operation);
    enqueue(operation);
}

// Entries.

void QVImport::importFiles(const QStringList &paths)
{
    // Given as strings, these are all taken as paths, never as addresses.
    importFiles(QVariantList(paths.cbegin(), paths.cend()));
}

void QVImport::importFiles(const QVariantList &items, std::shared_ptr<QVImportSession> session,
                           std::function<void()> completion)
{
    QVOrdaloLibrary *library = ordaloLibrary();
    if (!library) {
        QStringList texts;
        for (const QVariant &item : items)
            texts << item.toString();
        QVLogError(QStringLiteral("Invalid import files %1").arg(texts.join(QStringLiteral(", "))));
        return;
    }
    QVAssert(library->moc());
    // A caller without a session gets a fresh one. A manual batch also switches the view to the
    // recent imports on the main thread.
    if (!session)
        session = std::make_shared<QVImportSession>();
    if (session->isManual())
        QVMainQueue::async([] {
            QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectTreeNode,
                                                       QStringLiteral("filter/recent"));
        });

    QStringList folders;
    QStringList links;
    const QList<QUrl> ordered = importableItems(items, &folders, &links);
    for (const QString &path : std::as_const(folders)) {
        QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldTrackEvent, QStringLiteral("import_folder"));
        // Each folder of a manual batch is offered as a tracked folder later, on the main loop, so
        // the modal question does not hold the import.
        if (session->isManual() && !trackerOff(library)) {
            QPointer<QVImport> weak(this);
            QVMainQueue::async([weak, path] {
                if (weak)
                    weak->offerTrackedFolder(path);
            });
        }
    }
    // A folder's links are left alone on purpose (one may lead out of the folder, or round in a circle), but never
    // silently: the batch's end names them. Hidden files (".DS_Store", ".directory") are a folder's bookkeeping
    // and stay unnamed, as in a file manager.
    for (const QString &link : std::as_const(links)) {
        QVLogInfo(QStringLiteral("Link not followed: %1").arg(link));
        session->addSkippedLink(link);
    }
    // With neither items nor links there is no completion and no report. Links alone still make a
    // batch whose end names them.
    if (ordered.isEmpty() && links.isEmpty())
        return;

    // JSON lists are not kept pending: their entries are queued as object operations. The list is
    // written before any operation of the batch is queued.
    if (m_pending && !ordered.isEmpty()) {
        QList<QUrl> kept;
        for (const QUrl &url : std::as_const(ordered))
            if (!url.isLocalFile() ||
                !QVTypeIdentifier::conformsTo(QVTypeIdentifier::typeOfFile(url.toLocalFile()), QVTypeIdentifier::JSON))
                kept.append(url);
        m_pending->add(kept, session->notes());
    }
    if (!ordered.isEmpty())
        emit batchTaken(ordered);
    // The session holds the completion while the items are added, so `addOperation` makes it
    // depend on each of them. It is released after the completion is queued.
    auto completionOperation = makeCompletion(session, std::move(completion));
    session->setCompletionOperation(completionOperation);
    for (const QUrl &url : std::as_const(ordered)) {
        if (url.isLocalFile() &&
            QVTypeIdentifier::conformsTo(QVTypeIdentifier::typeOfFile(url.toLocalFile()), QVTypeIdentifier::JSON)) {
            QFile file(url.toLocalFile());
            // A JSON list that cannot be opened is skipped without a report. Its entries' assets
            // are looked up in the list's own folder.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QVariant json = qv::fromJSON(file.readAll());
            // Read whole: a stand-in for its name is of no more use.
            qv::removeStandIn(url.toLocalFile());
            addImportWithJSON(json, session, QFileInfo(url.toLocalFile()).absolutePath());
            continue;
        }
        addImportFromURL(url, session);
    }
    enqueue(completionOperation);
    session->setCompletionOperation(nullptr);
}

// Turns the given items into the ordered list of files and addresses to import. It fills `folders`
// with the folders expanded, and `links` with the links met in them and not followed.
QList<QUrl> QVImport::importableItems(const QVariantList &items, QStringList *folders, QStringList *links)
{
    // Candidates: each element once; folders (and the two import package types) expanded into their files.
    struct Candidate {
        QString path; // a given path
        QUrl url;     // a URL, or a file found in a folder
    };
    QList<Candidate> candidates;
    QSet<QString> seen;
    QList<QUrl> linksMet;
    for (const QVariant &item : items) {
        bool isURL = item.typeId() == QMetaType::QUrl;
        QString key = isURL ? item.toUrl().toString() : item.toString();
        // One look at what a local item names: its kind, its bytes and its text.
        std::optional<qv::PathLook> look;
        if (isURL && item.toUrl().isLocalFile()) {
            look = qv::lookAt(item.toUrl());
            // A local `QUrl` whose name is not UTF-8 is taken as the path of its bytes from here
            // on, like a given path.
            if (!look->isText) {
                // A dropped address whose name is not UTF-8: taken as the path of its bytes.
                key = look->text;
                isURL = false;
            }
        }
        // Empty keys are dropped, and a key already seen, compared by its exact text, is taken
        // once.
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        if (isURL) {
            candidates.append({{}, item.toUrl()});
            continue;
        }
        if (!look)
            look = qv::lookAt(key);
        if (!look->isText) {
            // A name that is not UTF-8 (from a drop or a watched folder, kept whole by qv::pathFromNative): a folder
            // is listed by its bytes, a file goes in through a stand-in. A relative one (a command line's) from the
            // working folder, as any other path.
            if (look->kind == qv::PathLook::Kind::Missing) {
                QVLogError(
                    QStringLiteral("Cannot import %1: %2").arg(key, QString::fromLocal8Bit(strerror(look->error))));
            } else if (look->kind == qv::PathLook::Kind::Folder) {
                for (const QUrl &file : qv::qvListAllVisibleFilesInSubFolders(key, &linksMet))
                    if (const QUrl importable = importableFileUrl(file); !importable.isEmpty())
                        candidates.append({{}, importable});
            } else if (const QUrl importable = importableFileUrl(look->url); !importable.isEmpty()) {
                candidates.append({importable.toLocalFile(), {}});
            }
            continue;
        }
        // Made absolute from the working folder and cleaned, so "a/../b.pdf" and "b.pdf" give the
        // same path.
        const QString path = QDir::cleanPath(QFileInfo(key).absoluteFilePath());
        // Only a plain folder is expanded and named in `folders`; a folder of one of the two
        // package types is not listed here.
        if (look->kind == qv::PathLook::Kind::Folder &&
            !qv::qvIsFilePackage(path, {kImportListType, kImportPackageType})) {
            if (folders)
                folders->append(path);
            for (const QUrl &file : qv::qvListAllVisibleFilesInSubFolders(path, &linksMet))
                if (const QUrl importable = importableFileUrl(file); !importable.isEmpty())
                    candidates.append({{}, importable});
        } else if (look->kind == qv::PathLook::Kind::File) {
            candidates.append({path, {}});
        }
    }
    if (links)
        for (const QUrl &link : std::as_const(linksMet))
            links->append(qv::lookAt(link).text);
    // PDFs given as paths first, in their order; every other candidate after them, last first.
    QList<QUrl> ordered;
    // Worked example: candidates a.pdf, b.jpg, c.pdf (given paths) and an address u, taken last
    // first, give u; c, u; c, u, b; a, c, u, b. PDFs found in a folder are URLs, so they are not
    // moved ahead.
    for (auto it = candidates.crbegin(); it != candidates.crend(); ++it) {
        if (!it->path.isEmpty() && qv::qvFileUTI(it->path) == QVTypeIdentifier::PDF)
            ordered.prepend(QUrl::fromLocalFile(it->path));
        else
            ordered.append(it->path.isEmpty() ? it->url : QUrl::fromLocalFile(it->path));
    }
    return ordered;
}

void QVImport::offerTrackedFolder(const QString &path)
{
    QVOrdaloLibrary *library = ordaloLibrary();
    if (!library || !library->moc() || trackerOff(library))
        return;
    // The folder is standardized before the lookup, so a source stored under the same folder is
    // found and the question is not asked again.
    const QString folder = qv::standardizedPath(path);
    if (qv::hasAny(*library->moc(), SourceEntity::entityName(),
                   QVPredicate::parse(QStringLiteral("folderPath == %@"), {folder})))
        return;
    LibraryPresenter::Alert alert;
    alert.message = qv::localize(QStringLiteral("Add tracked folder"));
    alert.informativeText =
        filled(qv::localize(QStringLiteral(
                   "Would you like to automatically import documents that are added to this folder?\n\n%@")),
               {folder});
    alert.suppressionTitle = qv::localize(QStringLiteral("Never ask again"));
    alert.suppressed = std::make_shared<bool>(false);
    const QString add = qv::localize(QStringLiteral("Add Tracker"));
    alert.buttons = {add, qv::localize(QStringLiteral("Skip"))};
    // Asks modally. The suppression box is honoured whatever the answer, and only "Add Tracker"
    // adds the folder.
    const QString answer = LibraryPresenter::ask(alert);
    // The alert ran the main loop: the library may have closed meanwhile.
    library = ordaloLibrary();
    if (!library)
        return;
    if (*alert.suppressed && library->settings()) {
        library->settings()->setObjectForKey(true, QStringLiteral("TrackerOff"));
        library->settings()->synchronize();
    }
    if (answer != add)
        return;
    // The batch imports the folder's present files already.
    if (auto *sources = qobject_cast<LibrarySourcesService *>(library->service(LibraryServices::Role::Sources)))
        sources->addTrackedFolder(folder, false);
}

void QVImport::addImportFromURL(const QUrl &url, const std::shared_ptr<QVImportSession> &session)
{
    QVOrdaloLibrary *library = ordaloLibrary();
    if (!library) {
        QVLogError(QStringLiteral("Invalid import from URL %1").arg(url.toString()));
        return;
    }
    auto operation = std::make_shared<QVImportOperation>();
    operation->setLibrary(library);
    operation->setImportSession(session);
    operation->setURL(url);
    // The session's address policy goes with the operation, and only a local file can be deleted
    // or moved after import.
    if (session)
        operation->setAddressPolicy(session->addressPolicy());
    operation->setDeleteAfterImport(session && url.isLocalFile() &&
                                    (session->deleteAfterImport() || session->movesFileAfterImport(url.toLocalFile())));
    // A cancelled item stays pending unless the user stopped it.
    PendingImports::track(*operation, url, m_pending.get());
    addOperation(operation, session);
}

void QVImport::addImportWithData(const QByteArray &data, const QString &uti,
                                 const std::shared_ptr<QVImportSession> &session)
{
    QVOrdaloLibrary *library = ordaloLibrary();
    if (!library) {
        QVLogError(QStringLiteral("Invalid import with data for uti %1").arg(uti));
        return;
    }
    // Imported data is not tracked in the pending list, which keeps only files and addresses that
    // can be read again.
    auto operation = std::make_shared<QVImportOperation>();
    operation->setLibrary(library);
    operation->setImportSession(session);
    operation->setImportData(data, uti);
    addOperation(operation, session);
}

void QVImport::addImportFromURL(const QUrl &url, const QVManagedObjectID &existingObjectID)
{
    QVOrdaloLibrary *library = ordaloLibrary();
    if (!library) {
        QVLogError(QStringLiteral("Invalid import from URL %1").arg(url.toString()));
        return;
    }
    // A re-import into an existing document gets a fresh session of its own, joins no batch's
    // completion, and is not tracked as pending.
    auto operation = std::make_shared<QVImportOperation>();
    operation->setLibrary(library);
    operation->setImportSession(std::make_shared<QVImportSession>());
    operation->setURL(url);
    operation->setObjectID(existingObjectID);
    enqueue(operation);
}

void QVImport::addImportWithJSON(const QVariant &json, const std::shared_ptr<QVImportSession> &session,
                                 const QString &assetFolder)
{
    // A list is taken element by element, so nested lists are flattened. Each map becomes one
    // object operation, and any other value is logged and dropped.
    if (json.typeId() == QMetaType::QVariantList) {
        for (const QVariant &element : json.toList())
            addImportWithJSON(element, session, assetFolder);
        return;
    }
    QVOrdaloLibrary *library = ordaloLibrary();
    if (json.typeId() != QMetaType::QVariantMap || !library) {
        QVLogError(QStringLiteral("Unexpected JSON object to import %1").arg(json.toString()));
        return;
    }
    addOperation(std::make_shared<ImportObjectOperation>(library, json.toMap(), assetFolder, session), session);
}

void QVImport::importFromGrandTotal(const QVariantList &records, const OutsideAddress::Policy &policy)
{
    const QVImportGrandTotal::RecordBatch batch = QVImportGrandTotal::batchForRecords(ordaloLibrary(), records, policy);
    for (const std::shared_ptr<QVOperation> &operation : batch.operations) {
        // A record that found the import stopped: the rest are not queued.
        if (batch.stop->load())
            break;
        batch.completion->addDependency(operation);
        addOperation(operation, batch.session);
    }
    enqueue(batch.completion);
}

bool QVImport::importList(const QString &path, QVError *error, const OutsideAddress::Policy &policy)
{
    QVAssertMainThread();
    // Writes the error only when the caller passed a place for it, and always returns false.
    auto fail = [&](const QString &details) {
        const QVError failure = QVImportGrandTotal::importListError(path, details);
        if (error)
            *error = failure;
        return false;
    };
    QVError readError;
    const auto records = QVImportGrandTotal::readImportList(path, &readError);
    if (!records)
        return fail(readError.localizedDescription());
    QVOrdaloLibrary *library = ordaloLibrary();
    // Every record is checked before any is queued, so one problem rejects the whole list and
    // nothing of it is imported.
    const QStringList problems = QVImportGrandTotal::checkRecords(*records, library ? library->moc() : nullptr,
                                                                  QFileInfo(path).absolutePath(), policy);
    if (!problems.isEmpty())
        return fail(problems.join(QLatin1Char('\n')));
    importFromGrandTotal(*records, policy);
    return true;
}

void QVImport::consolidateFiles()
{
    QVAssertMainThread();
    QVOrdaloLibrary *library = ordaloLibrary();
    if (!library || !library->moc())
        return;
    QPointer<QVOrdaloLibrary> weakLibrary(library);
    // The last step marks the library consolidated on the main thread. It depends on every
    // document step, so it runs after all of them.
    auto last = QVBlockOperation::create([weakLibrary] {
        QVMainQueue::async([weakLibrary] {
            if (weakLibrary && weakLibrary->settings()) {
                weakLibrary->settings()->setObjectForKey(true, QStringLiteral("isConsolidated"));
                weakLibrary->settings()->synchronize();
            }
        });
    });
    last->setName(QStringLiteral("consolidated"));
    const auto documents =
        qv::fetchWithMOC<DocumentEntity>(*library->moc(), QVPredicate::parse(QStringLiteral("originalFile == nil")));
    QList<std::shared_ptr<QVOperation>> steps;
    for (DocumentEntity *document : documents.value_or(QList<DocumentEntity *>())) {
        const QVManagedObjectID id = document->objectID();
        auto step = QVBlockOperation::create([weakLibrary, id] {
            if (weakLibrary)
                consolidateDocument(weakLibrary, id);
        });
        step->setName(QStringLiteral("consolidate"));
        last->addDependency(step);
        steps.append(step);
    }
    for (const auto &step : std::as_const(steps))
        enqueue(step);
    enqueue(last);
}

// Batch completion.

std::shared_ptr<QVOperation> QVImport::makeCompletion(const std::shared_ptr<QVImportSession> &session,
                                                      std::function<void()> completion)
{
    QPointer<QVImport> weak(this);
    // The completion hops to the main thread. The batch is reported only while the service exists,
    // but the caller's completion runs in any case.
    auto operation = QVBlockOperation::create([weak, session, completion = std::move(completion)] {
        QVMainQueue::async([weak, session, completion] {
            if (weak)
                weak->finishBatch(session);
            if (completion)
                completion();
        });
    });
    operation->setName(QStringLiteral("completion"));
    return operation;
}

void QVImport::finishBatch(const std::shared_ptr<QVImportSession> &session)
{
    QVOrdaloLibrary *library = ordaloLibrary();
    if (!library)
        return;
    notifyUser(session);
    const QStringList errors = session->errorMessages();
    // Files already in the library are skipped, their documents marked (shown in the recent imports): counted
    // here, so a batch never ends with files silently left out.
    const qint64 duplicates =
        library->moc() ? qv::count(*library->moc(), DocumentEntity::entityName(),
                                   QVPredicate::parse(QStringLiteral("importGroupDate == %@ AND statusCode == %@"),
                                                      {session->date(), DocumentEntity::kDuplicateStatusCode}))
                       : 0;
    QStringList unsupported;
    for (const QString &path : session->unsupportedFiles())
        unsupported.append(QFileInfo(path).fileName());
    // The items run side by side: named in a fixed order, not as they happened to end.
    unsupported.sort(Qt::CaseInsensitive);
    QStringList links;
    for (const QString &path : session->skippedLinks())
        links.append(QFileInfo(path).fileName());
    links.sort(Qt::CaseInsensitive);
    const QStringList partlyRead = session->partlyRead();
    if (session->isManual() &&
        (!errors.isEmpty() || duplicates > 0 || !unsupported.isEmpty() || !links.isEmpty() || !partlyRead.isEmpty())) {
        LibraryPresenter::Alert alert;
        QStringList lines;
        // The texts name the first few of each list; the details hold every name, a group a paragraph.
        QStringList details;
        bool cut = false;
        // Worked example: "2 links were not followed and were skipped: %1" gives the line
        // "…skipped: a, b" and the detail paragraph "…skipped:" followed by one name per line.
        const auto named = [&](const QString &sentence, const QStringList &names) {
            lines.append(QString(sentence).arg(LibraryPresenter::firstOf(names, QStringLiteral(", "))));
            details.append(QString(sentence).arg(QString()).trimmed() + QLatin1Char('\n') +
                           names.join(QLatin1Char('\n')));
            cut |= LibraryPresenter::leavesOut(names);
        };
        if (duplicates > 0)
            lines.append(qv::localizeCount(QStringLiteral("%n file was already in the library and was skipped."),
                                           QStringLiteral("%n files were already in the library and were skipped."),
                                           duplicates));
        if (!unsupported.isEmpty())
            named(qv::localizeCount(QStringLiteral("%n file is of a type that is not imported and was skipped: %1"),
                                    QStringLiteral("%n files are of a type that is not imported and were skipped: %1"),
                                    unsupported.size()),
                  unsupported);
        if (!links.isEmpty())
            named(qv::localizeCount(QStringLiteral("%n link was not followed and was skipped: %1"),
                                    QStringLiteral("%n links were not followed and were skipped: %1"), links.size()),
                  links);
        if (!partlyRead.isEmpty())
            named(qv::localizeCount(QStringLiteral("%n document was kept with what could be read of it: %1"),
                                    QStringLiteral("%n documents were kept with what could be read of them: %1"),
                                    partlyRead.size()),
                  partlyRead);
        if (errors.isEmpty()) {
            // Without errors one of the other lists is non-empty, so `lines` holds at least one
            // line and its first becomes the message.
            alert.message = lines.takeFirst();
        } else {
            alert.message = qv::localizeCount(QStringLiteral("%n entry failed to import."),
                                              QStringLiteral("%n entries failed to import."), errors.size());
            lines.append(LibraryPresenter::firstOf(errors, QStringLiteral("\n")));
            details.append(alert.message + QLatin1Char('\n') + errors.join(QLatin1Char('\n')));
            cut |= LibraryPresenter::leavesOut(errors);
        }
        alert.informativeText = lines.join(QLatin1Char('\n'));
        if (cut)
            alert.details = details.join(QStringLiteral("\n\n"));
        alert.buttons = {qv::localize(QStringLiteral("OK"))};
        // The run ends (a batch resumed at the launch that met files already in may end just before the quit):
        // nobody is left to answer, and an alert would hold the quit until answered, offscreen for ever.
        if (m_ending)
            QVLogWarn(QStringLiteral("Import report at the end of the run: %1 %2")
                          .arg(alert.message, alert.details.isEmpty() ? alert.informativeText : alert.details));
        else
            LibraryPresenter::ask(alert);
    }
    // The library is saved after every batch, manual or not, and whether or not anything was
    // reported.
    library->saveDocument();
}

void QVImport::notifyUser(const std::shared_ptr<QVImportSession> &session)
{
    QVOrdaloLibrary *library = ordaloLibrary();
    const qint64 count = session->importCount();
    // A manual batch while the application is in front gets no notification, and neither does a
    // batch that imported nothing.
    if (!library || !library->moc() || count <= 0 || (session->isManual() && isApplicationActive()))
        return;
    QVManagedObjectContext &moc = *library->moc();
    const auto found = qv::fetchWithMOC<DocumentEntity>(
        moc, QVPredicate::parse(QStringLiteral("importGroupDate == %@"), {session->date()}));
    // The first document of the batch gives the title when one was imported. It also gives the uid
    // and the picture, whatever the count.
    DocumentEntity *document = found && !found->isEmpty() ? found->constFirst() : nullptr;
    SourceEntity *source =
        session->isManual() ? nullptr : dynamic_cast<SourceEntity *>(moc.existingObject(session->sourceID()));

    QVUserNotification notification;
    if (count == 1) {
        if (document) {
            notification.title = document->title();
            notification.subtitle = filled(qv::localize(QStringLiteral("%@: %@")),
                                           {document->dateString(), document->grossWithCurrencyString()});
        }
    } else {
        // One import names its document instead.
        notification.title =
            qv::localizeCount(QStringLiteral("%n document imported"), QStringLiteral("%n documents imported"), count);
    }
    if (document && !document->uid().isEmpty())
        notification.userInfo.insert(QStringLiteral("uid"), document->uid());
    if (source)
        notification.informativeText = filled(qv::localize(QStringLiteral("From tracker: %@")), {source->title()});
    const StoredFile::Place pdf = document ? DocumentFiles::filePlace(*document) : StoredFile::Place();
    // Drawing the page takes a moment: off the main thread, then delivered from it.
    QThreadPool::globalInstance()->start([notification, pdf]() mutable {
        notification.contentImage = notificationImage(pdf);
        QVMainQueue::async(
            [notification] { QVUserNotificationCenter::defaultCenter()->deliverNotification(notification); });
    });
}
