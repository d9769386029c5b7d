#pragma once
// A scratch pad of objects over one store. The main context belongs to the main thread, records
// undo, posts its changes at the end of each main-loop turn and saves into the store then; a private
// child context belongs to the thread that made it and reaches the store only through saveToParent:
// it writes its changes into the store on its own thread, one child of a library at a time, and hands
// them to the main context, which takes them in on the main thread afterwards (undo, notifications)
// without writing them again. Fetches and counts include the context's unsaved changes.

#include "platform/store/QVBaseUndoManager.h"
#include "platform/store/QVFetchRequest.h"
#include "platform/store/QVManagedObject.h"
#include "platform/store/QVPersistentStoreCoordinator.h"

#include "kit/QVError.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

class QVManagedObjectContextPrivate;

// The changes of one event (objectsDidChange) or of one save (didSave).
struct QVObjectsDidChange {
    QList<QVManagedObject *> inserted;
    QList<QVManagedObject *> updated;
    QList<QVManagedObject *> deleted;
    QHash<QVManagedObject *, QSet<QString>> changedKeys; // per updated object
    QSet<QString> allChangedKeys() const;
    bool isEmpty() const { return inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty(); }
};
Q_DECLARE_METATYPE(QVObjectsDidChange)

class QVManagedObjectContext : public QObject {
    Q_OBJECT
public:
    enum class ConcurrencyType { MainQueue, PrivateQueue };
    // Makes objects of an entity as instances of its class; entities without a factory are plain objects.
    using ObjectFactory = std::function<QVManagedObject *()>;
    static void registerEntityClass(const QString &entity, ObjectFactory factory);
    // How saveToParent saves each of its two contexts (the model installs its logging save).
    using SaveHandler = std::function<bool(QVManagedObjectContext &)>;
    static void setSaveHandler(SaveHandler handler);

    // The main context of a store; made and used on the main thread.
    explicit QVManagedObjectContext(std::shared_ptr<QVPersistentStoreCoordinator> coordinator);
    // A private child of `parent` (the main context), confined to the calling thread.
    explicit QVManagedObjectContext(QVManagedObjectContext *parent);
    ~QVManagedObjectContext() override;

    ConcurrencyType concurrencyType() const;
    // Nil once the parent is gone (its library closed); read it on the main thread to act on it.
    QVManagedObjectContext *parentContext() const;
    QVPersistentStoreCoordinator *persistentStoreCoordinator() const;
    std::shared_ptr<QVPersistentStoreCoordinator> sharedCoordinator() const;
    const QVManagedObjectModel &model() const;

    // Not owned. Only the main context records undo.
    QVBaseUndoManager *undoManager() const;
    void setUndoManager(QVBaseUndoManager *manager);
    // Main context: post changes and save at the end of each main-loop turn that changed it (on by default).
    void setSavesAtEndOfTurn(bool on);

    QVManagedObject *insertObject(const QString &entityName);
    void deleteObject(QVManagedObject *object);
    // The object of an ID in this context (read from the store when needed); nil when it does not exist.
    QVManagedObject *existingObject(const QVManagedObjectID &id, QVError *error = nullptr);
    // Reads the objects of these IDs that are still faults in a few statements for all of them, not one per
    // object (a large selection shown at once, an export's batch), with what touching each key path would read:
    // a key names a long attribute or a relationship, whose objects are read too, and a path goes on from them
    // ("taxValues", "category.children"). What is read already, or changed here, stays as it is; IDs of other
    // stores and rows gone from the store are skipped (existingObject answers for them as before).
    void prefetch(const QList<QVManagedObjectID> &ids, const QStringList &keyPaths = {});
    // existingObject of each ID, in order, without those that do not exist, read as prefetch reads them.
    QList<QVManagedObject *> existingObjects(const QList<QVManagedObjectID> &ids, const QStringList &keyPaths = {});
    // The same objects, their rows' existence checked by one read of their keys: those not read stay faults (a
    // long list handed to work that reads it a batch at a time, as an export does). A child reads as
    // existingObjects does.
    QList<QVManagedObject *> existingFaults(const QList<QVManagedObjectID> &ids);
    // The ID of a URI, checked against this store's UUID, the entity and the key; invalid with an error.
    QVManagedObjectID objectIDForURI(const QUrl &uri, QVError *error = nullptr) const;
    QVManagedObjectID objectIDForPk(qint64 pk) const;

    std::optional<QList<QVManagedObject *>> fetch(const QVFetchRequest &request, QVError *error = nullptr);
    std::optional<QList<QVManagedObjectID>> fetchObjectIDs(const QVFetchRequest &request, QVError *error = nullptr);
    std::optional<qint64> count(const QVFetchRequest &request, QVError *error = nullptr);
    // Counts grouped by the value of one stored attribute or to-one key, or per object of a to-many
    // relationship held in a join table (one scan for many badges). To-one and to-many groups are pks; the
    // group of nil holds the objects without a value, without a related object or with no object in the to-many.
    std::optional<QList<QPair<QVariant, qint64>>> countGrouped(const QVFetchRequest &request, const QString &key,
                                                               QVError *error = nullptr);
    // The same for several keys over one read of the matching objects: one list of groups per key, in order.
    std::optional<QList<QList<QPair<QVariant, qint64>>>>
    countGrouped(const QVFetchRequest &request, const QStringList &keys, QVError *error = nullptr);

    bool hasChanges() const;
    // A value for the store's metadata, written in the same transaction as the next save of this context's
    // changes (a child's travel with them to its parent): a mark that says some work is done can never be
    // stored without that work, nor the work without it.
    void setStoreMetadata(const QString &key, const QString &value);
    QList<QVManagedObject *> deletedObjects() const;

    // Ends the current event: registers its undo and posts objectsDidChange.
    void processPendingChanges();
    // Main context: writes the changes into the store. Child: pushes them into the parent (main thread).
    bool save(QVError *error = nullptr);
    // Child only, never on the main thread. Writes the child's changes into the store and returns once they
    // are there; the main context takes them in on the main thread before anything this thread posts to it
    // afterwards, and saves its own changes then. A child without changes, or whose write failed (a full disk),
    // goes the "Safe Database" road instead: its changes are pushed into the main context, which saves them on
    // the main thread while the caller waits (and keeps them when that fails too). Failures are logged. False
    // when the changes did not reach the store (among others when the parent's library closed before: they
    // stay here, unsaved).
    bool saveToParent();
    // Child only, never on the main thread. Hands the changes to the library's children's writer and returns at
    // once: a thread of the pool writes them within a tenth of a second (with other children's saves). The
    // context counts them as saved. Its next save takes them along when they are not written yet (an object
    // inserted and then changed is written once), else waits for that write first; when it failed, it saves
    // them again with its own changes by saveToParent's "Safe Database" road, so a failure loses nothing and
    // later changes never reach the store without the earlier ones. For marks nobody waits for that the window
    // should show while long work goes on (a document being imported); a context destroyed before its next save
    // waits for the write.
    void saveToParentWithoutWaiting();
    // Child only, never on the main thread. Changes a few stored values of many rows of one entity without
    // making objects: reads `keys` (attributes stored in the row) of the rows of these IDs, lets `update` change
    // them in place, in the order of `keys` (row by row in the order of their keys, each row once), and writes
    // what then differs in one transaction, as saveToParent writes a save (other children's saves wait for it; no
    // save comes between a row's read and its write). The main context takes the changes in afterwards as it
    // takes a saved child's (undo, notifications, a key it edited and has not saved taking the stored value). This
    // context's unsaved changes are not part of it.
    // False, with `error`, when nothing reached the store.
    using RowUpdate = QVPersistentStoreCoordinator::RowUpdate;
    bool updateStoredRows(const QList<QVManagedObjectID> &ids, const QStringList &keys, const RowUpdate &update,
                          QVError *error = nullptr);

signals:
    void objectsDidChange(const QVObjectsDidChange &changes);
    void didSave(const QVObjectsDidChange &changes);

private:
    friend class QVManagedObject;
    friend class QVManagedObjectContextPrivate;
    std::unique_ptr<QVManagedObjectContextPrivate> d;
};
