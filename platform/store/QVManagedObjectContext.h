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
#include <QPointer>
#include <QSet>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

class StorePredicateSchema;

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

    ConcurrencyType concurrencyType() const
    {
        return m_isChild ? ConcurrencyType::PrivateQueue : ConcurrencyType::MainQueue;
    }
    // Nil once the parent is gone (its library closed); read it on the main thread to act on it.
    QVManagedObjectContext *parentContext() const { return m_parent.data(); }
    QVPersistentStoreCoordinator *persistentStoreCoordinator() const { return m_store.get(); }
    std::shared_ptr<QVPersistentStoreCoordinator> sharedCoordinator() const { return m_store; }
    const QVManagedObjectModel &model() const { return m_store->model(); }

    // Not owned. Only the main context records undo.
    QVBaseUndoManager *undoManager() const { return m_undoManager; }
    void setUndoManager(QVBaseUndoManager *manager);
    // Main context: post changes and save at the end of each main-loop turn that changed it (on by default).
    void setSavesAtEndOfTurn(bool on) { m_savesAtEndOfTurn = on; }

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

    bool hasChanges() const { return !m_pending.isEmpty() || !m_pendingMetadata.isEmpty(); }
    // A value for the store's metadata, written in the same transaction as the next save of this context's
    // changes (a child's travel with them to its parent): a mark that says some work is done can never be
    // stored without that work, nor the work without it.
    void setStoreMetadata(const QString &key, const QString &value);
    QList<QVManagedObject *> insertedObjects() const;
    QList<QVManagedObject *> updatedObjects() const;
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

Q_SIGNALS:
    void objectsDidChange(const QVObjectsDidChange &changes);
    void didSave(const QVObjectsDidChange &changes);

private:
    friend class QVManagedObject;
    struct UndoEntry {
        qint64 pk = 0;
        enum Kind { WasInserted, WasDeleted, WasUpdated } kind = WasUpdated;
        QHash<int, QVariant> old;
    };

    void checkThread(const char *function) const;
    static QVError parentGoneError();
    // A child's changes written into the store, on their way to the main context; `storedOld` holds, by pk,
    // the values the store held before them (all of a deleted object's).
    struct StoredSave {
        QList<ObjectChange> changes;
        QHash<qint64, QHash<int, QVariant>> storedOld;
        void append(const StoredSave &later);
    };
    // TakenBack: handed in without waiting and taken back by its context before any writer took it.
    enum class StraightSave { Waiting, Stored, ParentGone, Failed, TakenBack };
    // One child's save waiting to be written with the others of its library; one handed in without waiting is
    // not written before `due`, so that its context's next save can still take it along.
    struct StraightWrite {
        StoredSave save;
        QHash<QString, QString> metadata;
        StraightSave outcome = StraightSave::Waiting;
        std::chrono::steady_clock::time_point due{};
        // Its owner waits here while another child writes: woken when its outcome is known, and not by every write.
        std::condition_variable done;
    };
    static constexpr std::chrono::milliseconds kUnwaitedSaveDelay{100};
    // Between a main context and its children: whether the main context still lives, and the children's saves
    // waiting to be written. One child at a time writes every save waiting then, in one transaction, and goes on
    // with those that came meanwhile; the main context waits for that write before it goes (and with it the
    // library).
    struct ParentLink {
        std::mutex mutex;
        std::condition_variable written;
        QVManagedObjectContext *parent = nullptr;
        std::vector<StraightWrite *> waiting;
        bool writing = false;
        bool flushScheduled = false; // a pool task writes what is waiting (saves nobody waits for)
    };
    StraightSave saveStraight();
    static void writeStraight(ParentLink &link, std::unique_lock<std::mutex> &lock);
    // A pool task's: writes until nothing waits.
    static void flushStraight(const std::shared_ptr<ParentLink> &link);
    // Waits until the save handed in without waiting is written (helping to write it), or with `takeBack`, takes
    // it back when no writer has taken it yet. Forgotten when stored; kept when it failed or was taken back, for
    // the next save to take along.
    void settleEarlierSave(bool takeBack);
    // Two saves' changes as one: an object inserted by the earlier is inserted with the later's values, or not at
    // all when the later deletes it.
    static QList<ObjectChange> coalesced(QList<ObjectChange> earlier, const QList<ObjectChange> &later);
    // The changes of an earlier save that is not in the store, with the context's own.
    QList<ObjectChange> withFailedEarlierChanges(const QList<ObjectChange> &changes) const;
    QHash<QString, QString> withFailedEarlierMetadata() const;
    bool saveThroughMain();
    void mergeStoredChanges(const StoredSave &save);
    // The rows a child's updateStoredRows wrote, taken in as mergeStoredChanges takes their updates.
    void mergeStoredRows(const QVPersistentStoreCoordinator::RowChanges &rows);
    // One key of an updated row that a child wrote: the value written and the one the store held before.
    struct StoredKey {
        int index = 0;
        const QVariant *value = nullptr;
        const QVariant *old = nullptr;
    };
    // Takes in one row a child updated in the store: the object takes the stored values without becoming dirty
    // (values changed here and not saved win, key by key) and records the change for undo. Null when the object
    // is gone here.
    QVManagedObject *mergeStoredUpdate(const QVEntityDescription *entity, qint64 pk, std::span<const StoredKey> keys);
    // Whether this context holds the value of a key of the object: to-many lists and long texts are read apart.
    static bool holdsValue(const QVManagedObject *object, const PropertyRef &p);
    // The end of taking in a child's save: undo, the notifications, and the main context's own changes saved.
    void finishStoredMerge(const QVObjectsDidChange &saved);
    // After changes of to-one keys: the inverse to-many lists read through foreign keys are read again.
    void forgetInverseLists(const QList<ObjectChange> &changes);
    // One child's save on its way through the road, and the saves that take one hop to the main thread.
    struct ChildSave {
        QVManagedObjectContext *child = nullptr;
        QList<ObjectChange> changes;
        QHash<QString, QString> metadata;
        bool parentGone = false;
        bool stored = false;
    };
    struct ChildSaveBatch;
    static void saveBatch(const std::vector<ChildSave *> &saves,
                          const std::function<bool(QVManagedObjectContext &)> &saveOne);
    // How the main context is saved on a child's behalf: the installed handler, or a plain save that logs.
    static std::function<bool(QVManagedObjectContext &)> roadSave();
    QList<QVManagedObject *> pendingObjects(bool (QVManagedObject::*test)() const) const;
    QVManagedObject *makeObject(const QVEntityDescription *entity, qint64 pk);
    QVManagedObject *objectForPk(qint64 pk);
    QVManagedObject *objectWithRow(qint64 pk, const QVEntityDescription *entity, std::vector<QVariant> &row);
    void load(QVManagedObject *object) const;
    // `stored`: the store's list, read already for many objects at once.
    void loadToMany(QVManagedObject *object, int index, const QList<qint64> *stored = nullptr) const;
    void prefetchPks(const QList<qint64> &pks, const QStringList &keyPaths);
    QVariant loadApart(const QVManagedObject *object, int index) const;

    void recordChange(QVManagedObject *object, int index);
    void setPrimitive(QVManagedObject *object, int index, const QVariant &value);
    void touchPending(QVManagedObject *object);
    void noteInEvent(QVManagedObject *object);
    void scheduleEndOfTurn();
    static void ensureSlots(QVManagedObject *object);
    static constexpr qsizetype kTrimAfterFetchOf = 1000;
    void scheduleTrim();
    void trim();
    void endOfTurn();

    void setToOne(QVManagedObject *object, const PropertyRef &p, QVManagedObject *target);
    void addToMany(QVManagedObject *object, const PropertyRef &p, QVManagedObject *target);
    void removeFromMany(QVManagedObject *object, const PropertyRef &p, QVManagedObject *target);
    void deleteWithRules(QVManagedObject *object);

    QList<ObjectChange> pendingStoreChanges() const;
    void markSaved();
    void mergeChildChanges(const QList<ObjectChange> &changes);
    void applyUndo(const QList<UndoEntry> &entries);

    struct Plan;
    std::optional<QList<QVManagedObject *>> fetchObjects(const QVFetchRequest &request, bool forCount,
                                                         qint64 *storeCount, QVError *error);
    bool sortInMemory(QList<QVManagedObject *> &objects, const QList<QVSortDescriptor> &sort) const;
    std::optional<QString> sqlOrder(const QVEntityDescription *entity, const QList<QVSortDescriptor> &sort) const;
    // The pending objects of `entity` and its descendants.
    QList<QVManagedObject *> pendingOfKind(const QVEntityDescription *entity) const;
    std::optional<QVPredicate> pendingScope(const QVEntityDescription *entity,
                                            const std::optional<QVPredicate> &predicate,
                                            QList<QVManagedObject *> *roots) const;
    bool compileInto(QVPersistentStoreCoordinator::Query &query, const std::optional<QVPredicate> &predicate,
                     QVError *error) const;
    // Adds the unsaved objects that match a grouped count to the store's groups of `key`.
    static void addUnsaved(QList<QPair<QVariant, qint64>> &rows, const PropertyRef &p, const QString &key,
                           const QList<QVManagedObject *> &matches);
    bool splitByPendingChanges(const QVFetchRequest &request, const QVEntityDescription *entity,
                               QVPersistentStoreCoordinator::Query &query, QList<QVManagedObject *> &matches,
                               QVError *error, QVPersistentStoreCoordinator::Query *inScope = nullptr);
    bool matchesInScope(const QVFetchRequest &request, const std::optional<QVPredicate> &scope,
                        const QList<QVManagedObject *> &roots, const QVPersistentStoreCoordinator::Query &base,
                        QList<QVManagedObject *> &matches, QVError *error);

    std::shared_ptr<QVPersistentStoreCoordinator> m_store;
    // A child outlives its parent safely: the parent is deleted on the main thread, where it is checked.
    QPointer<QVManagedObjectContext> m_parent;
    std::shared_ptr<ParentLink> m_link;
    // A save handed to the writer without waiting, until it is known to be stored (or while it failed).
    std::shared_ptr<StraightWrite> m_earlierSave;
    bool m_isChild = false;
    QThread *m_thread = nullptr;
    QPointer<QVBaseUndoManager> m_undoManager;
    std::unique_ptr<StorePredicateSchema> m_schema;
    QHash<qint64, QVManagedObject *> m_objects; // every object this context has made, gone ones included
    QSet<QVManagedObject *> m_pending;          // objects with unsaved changes
    // The same objects by their own entity: a fetch asks for the pending objects of one entity and its
    // descendants, which must not cost a walk over every unsaved object (a large import saves at its end).
    QHash<const QVEntityDescription *, QSet<QVManagedObject *>> m_pendingByEntity;
    QHash<QString, QString> m_pendingMetadata; // store metadata for the next save
    QList<QVManagedObject *> m_eventObjects;   // objects changed in the current event, in order
    bool m_savesAtEndOfTurn = true;
    bool m_endOfTurnScheduled = false;
    bool m_trimScheduled = false;
    bool m_trimAgain = false;             // a large fetch came while a trim went on
    QList<QVManagedObject *> m_trimQueue; // the objects the trim going on has yet to look at
    qsizetype m_trimNext = 0;
    bool m_applyingUndo = false;
};
