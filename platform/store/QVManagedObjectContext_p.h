#pragma once
// The context's private state and what its sources share (QVManagedObjectContext.cpp and
// QVManagedObjectContext<Concern>.cpp): the objects and their unsaved changes, the save machinery between a main
// context and its children, and the fetch's plan.

#include "platform/store/QVManagedObjectContext.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QVariant>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

class StorePredicateSchema;

namespace storecontext {

// The keys of a to-many list as the object holds them.
inline QList<qint64> pkList(const QVariant &value)
{
    return value.value<QList<qint64>>();
}

} // namespace storecontext

class QVManagedObjectContextPrivate {
public:
    using ObjectFactory = QVManagedObjectContext::ObjectFactory;

    QVManagedObjectContextPrivate(QVManagedObjectContext *context, std::shared_ptr<QVPersistentStoreCoordinator> store);
    ~QVManagedObjectContextPrivate();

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

    std::shared_ptr<QVPersistentStoreCoordinator> store;
    // A child outlives its parent safely: the parent is deleted on the main thread, where it is checked.
    QPointer<QVManagedObjectContext> parent;
    std::shared_ptr<ParentLink> link;
    // A save handed to the writer without waiting, until it is known to be stored (or while it failed).
    std::shared_ptr<StraightWrite> earlierSave;
    bool isChild = false;
    QThread *thread = nullptr;
    QPointer<QVBaseUndoManager> undoManager;
    std::unique_ptr<StorePredicateSchema> schema;
    QHash<qint64, QVManagedObject *> objectsByPk; // every object this context has made, gone ones included
    QSet<QVManagedObject *> pending;              // objects with unsaved changes
    // The same objects by their own entity: a fetch asks for the pending objects of one entity and its
    // descendants, which must not cost a walk over every unsaved object (a large import saves at its end).
    QHash<const QVEntityDescription *, QSet<QVManagedObject *>> pendingByEntity;
    QHash<QString, QString> pendingMetadata; // store metadata for the next save
    QList<QVManagedObject *> eventObjects;   // objects changed in the current event, in order
    bool savesAtEndOfTurn = true;
    bool endOfTurnScheduled = false;
    bool trimScheduled = false;
    bool trimAgain = false;             // a large fetch came while a trim went on
    QList<QVManagedObject *> trimQueue; // the objects the trim going on has yet to look at
    qsizetype trimNext = 0;
    bool applyingUndo = false;

    QVManagedObjectContext *q;
};
