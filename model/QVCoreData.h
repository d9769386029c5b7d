#pragma once
// The store stack of one library: where the store lies, the model, the opened store and the main
// context with its undo manager. Opens nothing until the context is first asked for. Also logs the
// store errors of every other store operation (handleError).

#include "model/QVUndoManager.h"

#include "platform/store/QVManagedObjectContext.h"

#include "kit/QVError.h"

#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>

class QVCoreData {
public:
    // The store location: a file URL, bookmark data (the URL's text) or a path string.
    explicit QVCoreData(const QVariant &location);
    // The file "Data.db" in the application's private folder.
    QVCoreData();
    ~QVCoreData();
    QVCoreData(const QVCoreData &) = delete;
    QVCoreData &operator=(const QVCoreData &) = delete;

    static QVCoreData &instance();

    // The application's model, set once at start-up by the entity classes.
    static void setApplicationModel(std::shared_ptr<const QVManagedObjectModel> model);
    // How errors the user must see at once are shown (the application installs its alerts).
    static void setErrorPresenter(std::function<void(const QVError &)> presenter);
    // Logs the error with every nested error; an invalid error logs nothing.
    static void handleError(const QVError &error);
    // An error of code 1 in the program's own domain is never shown; every other error is.
    static bool isErrorPresentable(const QVError &error);

    QUrl storeURL() const { return m_storeURL; }
    // Asked before the store opens: its writes are held from the open on (QVPersistentStoreCoordinator::endWriteHold);
    // with `writesNothing`, the open writes nothing either, or fails with StoreOpenWouldWrite.
    void holdWritesAtOpen(bool writesNothing = false)
    {
        m_holdWrites = true;
        m_openWritesNothing = writesNothing;
    }
    std::shared_ptr<const QVManagedObjectModel> managedObjectModel();
    QVPersistentStoreCoordinator *persistentStoreCoordinator();
    QVManagedObjectContext *managedObjectContext();
    QVManagedObjectContext *moc() { return managedObjectContext(); }
    QVUndoManager *undoManager() const { return m_undoManager.get(); }

    // Why the store could not be opened, and whether a repair may help: only for a damaged file or
    // one that is no database. A store of another model version is left untouched and not offered.
    QVError storeError() const { return m_storeError; }
    bool offersRepair() const;

    const QVEntityDescription *entity(const QString &name);
    QVManagedObject *object(const QString &entity);
    void deleteObject(QVManagedObject *object);
    void deleteObjects(const QList<QVManagedObject *> &objects);
    std::optional<QList<QVManagedObject *>> fetch(const QString &entity, const std::optional<QVPredicate> &predicate);
    std::optional<QList<QVManagedObject *>> fetchAll(const QString &entity);

    // Saves the main context and closes the store (checkpointing its log).
    void close();

private:
    std::shared_ptr<const QVManagedObjectModel> m_model;
    QUrl m_storeURL;
    std::shared_ptr<QVPersistentStoreCoordinator> m_coordinator;
    std::unique_ptr<QVUndoManager> m_undoManager;
    std::unique_ptr<QVManagedObjectContext> m_context;
    QVError m_storeError;
    bool m_triedCoordinator = false;
    bool m_holdWrites = false;
    bool m_openWritesNothing = false;
};
