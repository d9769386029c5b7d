/*
 * Holds the application's store stack and opens it lazily. The store URL is fixed at construction,
 * and the model is taken from a process-wide setting on first use. The coordinator is opened at
 * most once, on first need; the context and its undo manager are then created on the main thread.
 * The process-wide model and error presenter share one mutex and can be set before the instance
 * exists. Errors are logged by handleError and shown through the presenter unless
 * isErrorPresentable rejects them, and close saves and tears the stack down.
 */
#include "model/QVCoreData.h"

#include "model/ManagedObjectContextKit.h"

#include "platform/queue/QVMainQueue.h"

#include "kit/Assert.h"
#include "kit/Log.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace {
// Guards the application model and the presenter.
QMutex s_coreDataMutex;
std::shared_ptr<const QVManagedObjectModel> &applicationModel()
{
    static std::shared_ptr<const QVManagedObjectModel> s_model;
    return s_model;
}
std::function<void(const QVError &)> &presenter()
{
    static std::function<void(const QVError &)> s_presenter;
    return s_presenter;
}
void present(const QVError &error)
{
    // The presenter is copied under the lock and called outside it, so showing an error never
    // holds the mutex.
    std::function<void(const QVError &)> show;
    {
        QMutexLocker lock(&s_coreDataMutex);
        show = presenter();
    }
    if (show && QVCoreData::isErrorPresentable(error))
        show(error);
}

// Accepts a URL, the UTF-8 bytes of a URL, or a plain path. Non-local URLs, empty paths and other
// types give an invalid URL, which the constructor asserts against.
QUrl storeURLFrom(const QVariant &location)
{
    switch (location.typeId()) {
    case QMetaType::QUrl: {
        const QUrl url = location.toUrl();
        return url.isLocalFile() ? url : QUrl();
    }
    case QMetaType::QByteArray: {
        const QUrl url(QString::fromUtf8(location.toByteArray()));
        return url.isLocalFile() ? url : QUrl();
    }
    case QMetaType::QString:
        return location.toString().isEmpty() ? QUrl() : QUrl::fromLocalFile(location.toString());
    default:
        return {};
    }
}
} // namespace

QVCoreData::QVCoreData(const QVariant &location) : m_storeURL(storeURLFrom(location))
{
    QVAssertMsg(m_storeURL.isValid(), QStringLiteral("!!(self.storeURL)"));
}

// The default store is "Data.db" in the private folder.
QVCoreData::QVCoreData() : QVCoreData(QVariant(QDir(qv::qvPrivateFolder()).filePath(QStringLiteral("Data.db")))) {}

QVCoreData::~QVCoreData()
{
    close();
}

QVCoreData &QVCoreData::instance()
{
    // The shared instance is allocated once and never deleted, so its destructor and the close
    // inside it do not run for it.
    static QVCoreData *s_instance = new QVCoreData;
    return *s_instance;
}

void QVCoreData::setApplicationModel(std::shared_ptr<const QVManagedObjectModel> model)
{
    QMutexLocker lock(&s_coreDataMutex);
    applicationModel() = std::move(model);
}

void QVCoreData::setErrorPresenter(std::function<void(const QVError &)> show)
{
    QMutexLocker lock(&s_coreDataMutex);
    presenter() = std::move(show);
}

bool QVCoreData::isErrorPresentable(const QVError &error)
{
    // Code 1 is the quiet refusal of our own domain only; code 1 of any other domain is a real failure.
    return !(error.domain() == QVError::kDomain && error.code() == 1);
}

// Invalid errors are ignored. Each userInfo entry is logged; list values are logged element by
// element, with a map element logged through its nested "userInfo" when it has one. The domain and
// the recovery suggestion follow.
void QVCoreData::handleError(const QVError &error)
{
    if (!error.isValid())
        return;
    const QVariantMap info = error.userInfo();
    for (auto it = info.constBegin(); it != info.constEnd(); ++it) {
        if (it.value().typeId() == QMetaType::QVariantList) {
            for (const auto &element : it.value().toList()) {
                const QVariant details = element.canConvert<QVariantMap>() && element.typeId() == QMetaType::QVariantMap
                                             ? element.toMap().value(QStringLiteral("userInfo"), element)
                                             : element;
                QVLogError(
                    QStringLiteral("Error Details: %1")
                        .arg(details.toString().isEmpty() ? QVariant(details.toMap()).toString() : details.toString()));
            }
        } else {
            QVLogError(QStringLiteral("Error: %1").arg(it.value().toString()));
        }
    }
    QVLogError(QStringLiteral("Error Domain: %1").arg(error.domain()));
    QVLogError(
        QStringLiteral("Recovery Suggestion: %1").arg(info.value(QStringLiteral("recoverySuggestion")).toString()));
}

std::shared_ptr<const QVManagedObjectModel> QVCoreData::managedObjectModel()
{
    // The model is cached on the first non-null read, so a later setApplicationModel does not
    // reach this instance. While the model is null, each call looks again.
    if (!m_model) {
        QMutexLocker lock(&s_coreDataMutex);
        m_model = applicationModel();
    }
    return m_model;
}

QVPersistentStoreCoordinator *QVCoreData::persistentStoreCoordinator()
{
    // The open is tried once: after a failure every later call returns null without retrying, and
    // m_storeError keeps the reason.
    if (m_coordinator || m_triedCoordinator)
        return m_coordinator.get();
    m_triedCoordinator = true;
    if (!m_storeURL.isValid() || !managedObjectModel())
        return nullptr;
    const QFileInfo store(m_storeURL.toLocalFile());
    const QFileInfo folder(store.absolutePath());
    // A file sits where the store's folder should be; this error is presented at once.
    if (folder.exists() && !folder.isDir()) {
        const QString message =
            qv::localize(QStringLiteral("Expected a folder to store application data, found a file (%1)."))
                .arg(folder.filePath());
        QVLogError(QStringLiteral("Error %1").arg(message));
        m_storeError = QVError::make(QVError::StoreFolderIsFile, message);
        present(m_storeError);
        return nullptr;
    }
    if (!folder.exists() && !QDir().mkpath(folder.filePath())) {
        m_storeError =
            QVError::make(QVError::Ordinary,
                          qv::localize(QStringLiteral("The folder %1 could not be created.")).arg(folder.filePath()));
        QVLogError(QStringLiteral("Error %1").arg(m_storeError.toString()));
        const QVError later = m_storeError;
        // Unlike the folder-is-file case, this error is presented later on the main queue.
        QVMainQueue::async([later] { present(later); });
        return nullptr;
    }
    // Lightweight migration only: new entities, attributes, relationships and indexes.
    m_coordinator =
        QVPersistentStoreCoordinator::open(store.filePath(), m_model, &m_storeError, m_holdWrites, m_openWritesNothing);
    // An open refused for writing what it was asked not to is the caller's to handle, no failure.
    if (!m_coordinator && m_storeError.code() != QVPersistentStoreCoordinator::StoreOpenWouldWrite)
        handleError(m_storeError);
    return m_coordinator.get();
}

bool QVCoreData::offersRepair() const
{
    // Whether a repair is offered depends only on the last store error.
    return QVPersistentStoreCoordinator::isRepairableError(m_storeError);
}

QVManagedObjectContext *QVCoreData::managedObjectContext()
{
    if (m_context)
        return m_context.get();
    if (!persistentStoreCoordinator())
        return nullptr;
    // The context is created only on the main thread, which is asserted, although the coordinator
    // may have been opened elsewhere.
    QVAssertMainThread();
    m_undoManager = std::make_unique<QVUndoManager>();
    m_context = std::make_unique<QVManagedObjectContext>(m_coordinator);
    m_context->setUndoManager(m_undoManager.get());
    return m_context.get();
}

const QVEntityDescription *QVCoreData::entity(const QString &name)
{
    // Looking up an entity opens the stack if needed; it returns nullptr when the store is
    // unavailable.
    return managedObjectContext() ? m_context->model().entity(name) : nullptr;
}

QVManagedObject *QVCoreData::object(const QString &entity)
{
    return managedObjectContext() ? m_context->insertObject(entity) : nullptr;
}

void QVCoreData::deleteObject(QVManagedObject *object)
{
    if (managedObjectContext())
        m_context->deleteObject(object);
}

void QVCoreData::deleteObjects(const QList<QVManagedObject *> &objects)
{
    // Each object is deleted in turn; nothing happens when there is no context.
    for (auto *o : objects)
        deleteObject(o);
}

std::optional<QList<QVManagedObject *>> QVCoreData::fetch(const QString &entity,
                                                          const std::optional<QVPredicate> &predicate)
{
    if (!managedObjectContext())
        return std::nullopt;
    return qv::fetch(*m_context, entity, predicate);
}

std::optional<QList<QVManagedObject *>> QVCoreData::fetchAll(const QString &entity)
{
    return fetch(entity, std::nullopt);
}

void QVCoreData::close()
{
    if (m_context) {
        // Pending changes are saved before the context is dropped, and then the coordinator is
        // closed. m_triedCoordinator stays set, so after close this instance returns null for the
        // coordinator and the context.
        qv::saveAndHandleError(*m_context);
        m_context.reset();
    }
    m_undoManager.reset();
    if (m_coordinator)
        m_coordinator->close();
    m_coordinator.reset();
}
