// The library document itself: the libraries alive in the process, the build its backups are named after, a new
// library's package, its services by role, and what the rest of the program reads and sets while it is open (the
// window state, the document count, the search text, reference numbers, the documents to export and the sorted
// lists for pickers). Its other concerns each have a source of their own (QVOrdaloLibrary<Concern>.cpp).
#include "model/QVOrdaloLibrary.h"
#include "model/QVOrdaloLibrary_p.h"

#include "model/DocumentEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVLibraryController.h"

#include "values/templates/QVToken.h"
#include "values/templates/QVTokenCounter.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"

#include "kit/Assert.h"
#include "kit/Coercion.h"
#include "kit/Log.h"
#include "kit/QVLocalize.h"
#include "kit/QVRegex.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>

namespace {
// An override of the build number that backups are named after; guarded by s_versionLock.
QMutex s_versionLock;
QString s_bundleVersion;

// Libraries alive in the process, so that an entity finds the library of its context (by the store they share).
QMutex s_librariesLock;
// Appended by the constructor and removed by the destructor, both under s_librariesLock, so a scan
// under that lock never meets a destroyed library.
QList<QVOrdaloLibrary *> s_libraries;
} // namespace

QVOrdaloLibrary::QVOrdaloLibrary(QObject *parent) : QVLibrary(parent), d(std::make_unique<QVOrdaloLibraryPrivate>(this))
{
    QMutexLocker lock(&s_librariesLock);
    s_libraries.append(this);
}

// Finds the library by pointer equality of the store coordinator; libraries without a context are
// skipped and the first match wins. A null context, or one whose coordinator no registered library
// shares, answers null.
EntityLibrary *QVOrdaloLibrary::findLibraryOfContext(const QVManagedObjectContext *context)
{
    if (!context)
        return nullptr;
    const QVPersistentStoreCoordinator *store = context->persistentStoreCoordinator();
    QMutexLocker lock(&s_librariesLock);
    for (auto *library : std::as_const(s_libraries)) {
        const auto *moc = library->moc();
        if (moc && moc->persistentStoreCoordinator() == store)
            return library;
    }
    return nullptr;
}

// Closes before leaving the registry, so entities whose context belongs to this library still find
// it while the close runs.
QVOrdaloLibrary::~QVOrdaloLibrary()
{
    if (isOpen())
        close();
    QMutexLocker lock(&s_librariesLock);
    s_libraries.removeAll(this);
}

QVOrdaloSettings *QVOrdaloLibrary::settings() const
{
    return d->settings.get();
}

QVSafeSet &QVOrdaloLibrary::tempDuplicates()
{
    return d->tempDuplicates;
}

qint64 QVOrdaloLibrary::count() const
{
    return d->count;
}

QString QVOrdaloLibrary::searchString() const
{
    return d->searchString;
}

QObject *QVOrdaloLibrary::importFolderObserver() const
{
    return d->importFolderWatcher.get();
}

QList<QVManagedObjectID> QVOrdaloLibrary::pendingReanalysis() const
{
    return d->pendingReanalysis;
}

// An empty override falls back to the built-in build number, so setting an empty string restores
// the default.
QString QVOrdaloLibrary::bundleVersion()
{
    QMutexLocker lock(&s_versionLock);
    return s_bundleVersion.isEmpty() ? QStringLiteral(ORDALO_BUILD_NUMBER) : s_bundleVersion;
}

void QVOrdaloLibrary::setBundleVersion(const QString &version)
{
    QMutexLocker lock(&s_versionLock);
    s_bundleVersion = version;
}

// The base class makes the package first; only then is its settings file written with the defaults
// of a fresh library, and a failed write fails the whole creation with an error naming the package
// path.
bool QVOrdaloLibrary::createDocumentAtURL(const QUrl &url, QVError *error)
{
    if (!QVLibrary::createDocumentAtURL(url, error))
        return false;
    QVariantMap values{{QStringLiteral("isConsolidated"), true},
                       {QStringLiteral("LibraryVersion"), 2},
                       {QStringLiteral("CreateSamples"), true}};
    // Made at the current version: the one-time migrations of older libraries have nothing to do here.
    for (const QString &key : QVOrdaloSettings::migrationKeys())
        values.insert(key, true);
    QVOrdaloSettings settings(QDir(url.toLocalFile()).filePath(kSettingsFileName), values);
    if (!settings.flush()) {
        if (error)
            *error = QVError::make(QVError::Ordinary,
                                   qv::localize(QStringLiteral("The settings of the library %1 could not be written."))
                                       .arg(url.toLocalFile()));
        return false;
    }
    return true;
}

// A role with no service registered answers null.
QVOrdaloUtil *QVOrdaloLibrary::service(LibraryServices::Role role) const
{
    return d->services.value(int(role)).data();
}

// Null both when no import service is registered and when the service for that role is of another
// type.
LibraryImportService *QVOrdaloLibrary::importService() const
{
    return qobject_cast<LibraryImportService *>(service(LibraryServices::Role::Import));
}

// Read and set under stateLock, so any thread may use the current tree object's UID.
QString QVOrdaloLibrary::currentTreeObjectUID() const
{
    QMutexLocker lock(&d->stateLock);
    return d->currentTreeObjectUID;
}

void QVOrdaloLibrary::setCurrentTreeObjectUID(const QString &uid)
{
    QMutexLocker lock(&d->stateLock);
    d->currentTreeObjectUID = uid;
}

// With no settings object there is nothing to read, and the answer is an invalid variant.
QVariant QVOrdaloLibrary::settingForKey(const QString &key) const
{
    return d->settings ? d->settings->objectForKey(key) : QVariant();
}

// Does nothing when no exchange service is registered for the role.
void QVOrdaloLibrary::updateExchangeRateForDocument(DocumentEntity *document)
{
    if (auto *exchange = qobject_cast<LibraryExchangeService *>(service(LibraryServices::Role::Exchange)))
        exchange->updateExchangeRateForDocument(document);
}

// True when the controller holds no documents at all, or when this library is the first of them.
bool QVOrdaloLibrary::isFrontLibrary() const
{
    const auto documents = QVLibraryController::sharedController()->documents();
    return documents.isEmpty() || documents.first() == this;
}

// Processes pending changes first so that inserts and deletes not yet saved are counted; posts
// only when the number moved. Example: a count of 10 and two new documents post 12, and a second
// call at once posts nothing.
void QVOrdaloLibrary::handleDocumentsCount()
{
    if (!moc())
        return;
    moc()->processPendingChanges();
    const qint64 number = qv::count(*moc(), DocumentEntity::entityName());
    if (number == d->count) {
        QVLogVerbose(QStringLiteral("Document Count = unchanged"));
        return;
    }
    d->count = number;
    QVLogVerbose(QStringLiteral("Document Count = %1").arg(number));
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_didChangeDocumentCount, QVariant::fromValue(number));
}

// Announces every call, equal text or not: signals before and after the store, then a notification
// whose payload is an invalid variant for a null string and the text otherwise.
void QVOrdaloLibrary::setSearchString(const QString &text)
{
    emit searchStringAboutToChange();
    d->searchString = text;
    emit searchStringChanged();
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_didChangeSearchString,
                                               text.isNull() ? QVariant() : QVariant(text));
}

// Renders the stored reference pattern with the current counter and the current UTC time; it reads
// only and never advances the counter.
QString QVOrdaloLibrary::nextReferenceNumber() const
{
    if (!d->settings)
        return {};
    const qint64 counter = qv::toInt(d->settings->objectForKey(QStringLiteral("referenceCounter")));
    const QVariantMap object{{QStringLiteral("counter"), counter},
                             {QStringLiteral("today"), QDateTime::currentDateTimeUtc()}};
    return QVToken::stringForObject(TokenObject(object), d->settings->objectForKey(QStringLiteral("referencePattern")));
}

// A missing counter starts at 1, otherwise the stored value plus one (41 becomes 42);
// synchronizing at once writes the new counter out before the change is announced.
void QVOrdaloLibrary::updateNextReferenceNumber()
{
    if (!d->settings)
        return;
    emit nextReferenceNumberAboutToChange();
    const QVariant stored = d->settings->objectForKey(QStringLiteral("referenceCounter"));
    const qint64 next = stored.isValid() ? qv::toInt(stored) + 1 : 1;
    d->settings->setObjectForKey(QVariant::fromValue(next), QStringLiteral("referenceCounter"));
    d->settings->synchronize();
    emit nextReferenceNumberChanged();
}

// Only confirmed, unarchived documents with a name count; the stable sort puts the highest
// reference number first and keeps fetch order among equal ones.
void QVOrdaloLibrary::deriveReferencePattern()
{
    QList<DocumentEntity *> confirmed;
    if (const auto fetched = qv::fetch(
            *moc(), DocumentEntity::entityName(),
            QVPredicate::parse(QStringLiteral("(archived == nil OR archived == false) AND (confirmed == true)")))) {
        for (auto *object : *fetched) {
            auto *document = static_cast<DocumentEntity *>(object);
            if (!document->name().isEmpty())
                confirmed.append(document);
        }
    }
    std::stable_sort(confirmed.begin(), confirmed.end(), [](const DocumentEntity *a, const DocumentEntity *b) {
        return a->referenceNumber() > b->referenceNumber();
    });
    QVariantList nameTemplate;
    qint64 counter = 0;
    if (!confirmed.isEmpty()) {
        // Lazy prefix, then leading zeros, the digits and a digit-free suffix. Example: the
        // trimmed name "INV-0042/A" gives prefix "INV-", zeros "00", number "42" and suffix "/A",
        // so the counter becomes 43 and the token gets "4" (two zeros plus two digits).
        static const QVRegex s_regex = QVRegex::regexWithPattern(
            QStringLiteral("^(?<prefix>.*?)(?<zeros>0*)(?<number>\\d+)(?<suffix>[^\\d]*)$"), 0, true);
        const QVRegexMatch match = s_regex.firstMatchInString(confirmed.first()->name().trimmed());
        if (match.isValid()) {
            const QString number = match[QStringLiteral("number")];
            // A digit run too long for a qint64 parses as 0, so the counter then restarts at 1.
            counter = number.toLongLong() + 1;
            const qsizetype width = match[QStringLiteral("zeros")].size() + number.size();
            nameTemplate = {
                match[QStringLiteral("prefix")],
                QVToken::toVariant(QVToken::make<QVTokenCounter>(qv::localize(QStringLiteral("Counter")),
                                                                 QStringLiteral("counter"), QString::number(width))),
                match[QStringLiteral("suffix")]};
        }
    }
    // No confirmed document, or a highest name with no digit, falls back to a lone default counter
    // token starting from 0.
    if (nameTemplate.isEmpty()) {
        nameTemplate = {QVToken::toVariant(QVToken::make<QVTokenCounter>(
            qv::localize(QStringLiteral("Counter")), QStringLiteral("counter"), QStringLiteral("default")))};
        counter = 0;
    }
    // Pattern and counter are stored together and written by a single synchronize.
    d->settings->setObjectForKey(QVToken::archivedTemplate(nameTemplate), QStringLiteral("referencePattern"));
    d->settings->setObjectForKey(QVariant::fromValue(counter), QStringLiteral("referenceCounter"));
    d->settings->synchronize();
}

// Documents that are neither busy nor archived; the parse of this fixed text is dereferenced
// unchecked.
QVPredicate QVOrdaloLibrary::exportPredicate()
{
    return *QVPredicate::parse(QStringLiteral("busy <> TRUE AND archived <> TRUE"));
}

// Values::Later fetches faults whose values load when first read; a closed library or a failed
// fetch answers an empty list.
QList<DocumentEntity *> QVOrdaloLibrary::exportDocuments(Values values)
{
    QList<DocumentEntity *> documents;
    if (!moc())
        return documents;
    if (const auto fetched = qv::fetch(*moc(), DocumentEntity::entityName(), [values](QVFetchRequest &request) {
            request.predicate = exportPredicate();
            request.returnsObjectsAsFaults = values == Values::Later;
        })) {
        for (auto *object : *fetched)
            documents.append(static_cast<DocumentEntity *>(object));
    }
    return documents;
}

// Main thread only; sorted by localized title, and empty when the library is closed or the fetch
// fails.
QList<BaseEntity *> QVOrdaloLibrary::sortedEntities(const QString &entityName)
{
    QVAssertMainThread();
    QList<BaseEntity *> entities;
    if (!moc())
        return entities;
    const auto fetched = qv::fetch(*moc(), entityName, [](QVFetchRequest &request) {
        request.sortDescriptors = {QVSortDescriptor::localized(QStringLiteral("title"))};
    });
    if (fetched) {
        for (auto *object : *fetched)
            entities.append(static_cast<BaseEntity *>(object));
    }
    return entities;
}

// Made once per slot and kept there; while the library has no context the slot stays empty, null
// is answered, and the next call tries again.
QVArrayController *QVOrdaloLibraryPrivate::arrayControllerForEntity(const QString &entityName,
                                                                    std::unique_ptr<QVArrayController> &slot)
{
    QVAssertMainThread();
    if (!slot && q->moc())
        slot = QVArrayController::arrayControllerWithMOC(q->moc(), entityName, std::nullopt,
                                                         {QVSortDescriptor::localized(QStringLiteral("title"))});
    return slot.get();
}

QVArrayController *QVOrdaloLibrary::sendersArrayController()
{
    return d->arrayControllerForEntity(QStringLiteral("SenderEntity"), d->sendersArrayController);
}

QVArrayController *QVOrdaloLibrary::categoriesArrayController()
{
    return d->arrayControllerForEntity(QStringLiteral("CategoryEntity"), d->categoriesArrayController);
}

QVArrayController *QVOrdaloLibrary::tagsArrayController()
{
    return d->arrayControllerForEntity(QStringLiteral("TagEntity"), d->tagsArrayController);
}

// A closed library shows only its package path; an open one counts its documents, senders,
// categories and tags in the main context, one fetch count each.
QString QVOrdaloLibrary::description() const
{
    if (!moc())
        return QStringLiteral("<QVOrdaloLibrary: %1>").arg(packagePath());
    auto &context = *moc();
    return QStringLiteral("<QVOrdaloLibrary docs=%1 contacts=%2 categories=%3 tags=%4>")
        .arg(qv::count(context, QStringLiteral("DocumentEntity")))
        .arg(qv::count(context, QStringLiteral("SenderEntity")))
        .arg(qv::count(context, QStringLiteral("CategoryEntity")))
        .arg(qv::count(context, QStringLiteral("TagEntity")));
}
