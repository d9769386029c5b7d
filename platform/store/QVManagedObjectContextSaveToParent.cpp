// A work context's save to its parent: its changes written into the store on its own thread (with those of the
// library's other work contexts that meet it, in one transaction), then handed to the main context, which takes
// them in on the main thread; a save's failure is kept and tried again with the next one.
#include "platform/store/QVManagedObjectContext_p.h"

#include "platform/queue/QVMainQueue.h"
#include "platform/queue/QVSerialQueue.h"
#include "platform/queue/QueueThreadPool.h"

#include "kit/Assert.h"
#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

// Child saves that wait for the same hop to the main thread.
struct QVManagedObjectContextPrivate::ChildSaveBatch {
    std::vector<ChildSave *> saves;
    bool done = false;
    static inline std::mutex mutex;
    static inline std::condition_variable finished;
    static inline std::shared_ptr<ChildSaveBatch> open; // the one the next child save joins, until its hop
};

QVError QVManagedObjectContextPrivate::parentGoneError()
{
    return QVError::make(
        QVError::Ordinary,
        qv::localize(QStringLiteral("The library was closed before this work could be saved; its changes are lost.")));
}

bool QVManagedObjectContext::saveToParent()
{
    using StraightSave = QVManagedObjectContextPrivate::StraightSave;
    QVAssertNotMainThread();
    d->checkThread(__func__);
    if (!d->isChild) {
        QVLogError(QStringLiteral("saveToParent on a context without parent"));
        return false;
    }
    processPendingChanges();
    // Held writes are waited for here, before the road to the main thread, where a held save would be refused.
    if ((hasChanges() || d->earlierSave) && !d->store->waitForWrites())
        QVLogWarn(QStringLiteral("The store refuses writes; this work context's save will fail"));
    // An earlier save no writer has taken yet goes with this one; one being written is waited for.
    d->settleEarlierSave(true);
    if (d->earlierSave && d->earlierSave->outcome == StraightSave::ParentGone) {
        QVLogError(QStringLiteral("Unresolved error %1").arg(d->parentGoneError().toString()));
        return false;
    }
    // After a failed earlier save its changes go with these by the road that keeps them when the store fails.
    if ((hasChanges() || d->earlierSave) && (!d->earlierSave || d->earlierSave->outcome == StraightSave::TakenBack)) {
        switch (d->saveStraight()) {
        case StraightSave::Stored:
            return true;
        case StraightSave::ParentGone:
            QVLogError(QStringLiteral("Unresolved error %1").arg(d->parentGoneError().toString()));
            return false;
        case StraightSave::Waiting:
        case StraightSave::TakenBack:
        case StraightSave::Failed:
            break;
        }
    }
    return d->saveThroughMain();
}

void QVManagedObjectContextPrivate::StoredSave::append(const StoredSave &later)
{
    changes += later.changes;
    // What the store held before the first of them.
    for (auto it = later.storedOld.constBegin(); it != later.storedOld.constEnd(); ++it) {
        QHash<int, QVariant> &before = storedOld[it.key()];
        for (auto value = it.value().constBegin(); value != it.value().constEnd(); ++value)
            if (!before.contains(value.key()))
                before.insert(value.key(), value.value());
    }
}

QList<ObjectChange> QVManagedObjectContextPrivate::coalesced(QList<ObjectChange> earlier,
                                                             const QList<ObjectChange> &later)
{
    // An object inserted by the earlier save is written once with its later values, and not at all when the later
    // save deletes it: neither save has reached the store.
    QHash<qint64, qsizetype> inserted;
    for (qsizetype i = 0; i < earlier.size(); ++i)
        if (earlier.at(i).kind == ObjectChange::Insert)
            inserted.insert(earlier.at(i).pk, i);
    QSet<qsizetype> dropped;
    for (const ObjectChange &change : later) {
        const auto it = inserted.constFind(change.pk);
        if (it != inserted.constEnd() && change.kind == ObjectChange::Update) {
            earlier[*it].values.insert(change.values);
            earlier[*it].searchTexts.reset();
            continue;
        }
        if (it != inserted.constEnd() && change.kind == ObjectChange::Delete) {
            dropped.insert(*it);
            inserted.erase(it);
            continue;
        }
        earlier.append(change);
    }
    QList<ObjectChange> changes;
    changes.reserve(earlier.size() - dropped.size());
    for (qsizetype i = 0; i < earlier.size(); ++i)
        if (!dropped.contains(i))
            changes.append(std::move(earlier[i]));
    return changes;
}

QVManagedObjectContextPrivate::StraightSave QVManagedObjectContextPrivate::saveStraight()
{
    StraightWrite mine;
    mine.save.changes = pendingStoreChanges();
    for (auto *o : std::as_const(pending))
        if (!o->m_storedOld.isEmpty())
            mine.save.storedOld.insert(o->m_pk, o->m_storedOld);
    mine.metadata = pendingMetadata;
    // A save handed in without waiting and taken back: written with this one, an object once.
    if (earlierSave) {
        StoredSave both = earlierSave->save;
        both.append(mine.save);
        both.changes = coalesced(earlierSave->save.changes, mine.save.changes);
        mine.save = std::move(both);
        mine.metadata = withFailedEarlierMetadata();
    }
    // Made here, on this thread, and not by whichever thread writes the saves of all children.
    QVPersistentStoreCoordinator::prepareSearchTexts(mine.save.changes);
    {
        std::unique_lock lock(link->mutex);
        link->waiting.push_back(&mine);
        // Saves that come while another child writes wait for it and then go together: one transaction for all
        // of them instead of one each.
        while (mine.outcome == StraightSave::Waiting) {
            if (link->writing)
                mine.done.wait(lock);
            else
                writeStraight(*link, lock);
        }
    }
    if (mine.outcome == StraightSave::Stored) {
        markSaved();
        earlierSave.reset();
    }
    return mine.outcome;
}

void QVManagedObjectContext::saveToParentWithoutWaiting()
{
    using Private = QVManagedObjectContextPrivate;
    QVAssertNotMainThread();
    d->checkThread(__func__);
    if (!d->isChild) {
        QVLogError(QStringLiteral("saveToParentWithoutWaiting on a context without parent"));
        return;
    }
    processPendingChanges();
    // One save at a time goes without waiting: a second one waits for the first, as any save does.
    if (d->earlierSave) {
        saveToParent();
        return;
    }
    if (!hasChanges())
        return;
    auto write = std::make_shared<Private::StraightWrite>();
    write->save.changes = d->pendingStoreChanges();
    QVPersistentStoreCoordinator::prepareSearchTexts(write->save.changes);
    for (auto *o : std::as_const(d->pending))
        if (!o->m_storedOld.isEmpty())
            write->save.storedOld.insert(o->m_pk, o->m_storedOld);
    write->metadata = d->pendingMetadata;
    write->due = std::chrono::steady_clock::now() + Private::kUnwaitedSaveDelay;
    bool schedule = false;
    {
        std::lock_guard lock(d->link->mutex);
        d->link->waiting.push_back(write.get());
        schedule = !std::exchange(d->link->flushScheduled, true);
    }
    if (schedule)
        QueueThreadPool::start(QStringLiteral("Store writes"), [link = d->link] { Private::flushStraight(link); });
    d->markSaved();
    d->earlierSave = std::move(write);
}

void QVManagedObjectContextPrivate::flushStraight(const std::shared_ptr<ParentLink> &link)
{
    std::unique_lock lock(link->mutex);
    while (!link->waiting.empty()) {
        if (link->writing) {
            link->written.wait(lock);
            continue;
        }
        auto due = std::chrono::steady_clock::time_point::max();
        for (const StraightWrite *write : link->waiting)
            due = std::min(due, write->due);
        if (due > std::chrono::steady_clock::now())
            link->written.wait_until(lock, due);
        else
            writeStraight(*link, lock);
    }
    link->flushScheduled = false;
}

void QVManagedObjectContextPrivate::settleEarlierSave(bool takeBack)
{
    if (!earlierSave)
        return;
    {
        std::unique_lock lock(link->mutex);
        if (earlierSave->outcome == StraightSave::Waiting) {
            const auto it = std::find(link->waiting.begin(), link->waiting.end(), earlierSave.get());
            if (it != link->waiting.end() && takeBack) {
                link->waiting.erase(it);
                earlierSave->outcome = StraightSave::TakenBack;
                link->written.notify_all();
            } else if (it != link->waiting.end()) {
                (*it)->due = {};
            }
        }
        while (earlierSave->outcome == StraightSave::Waiting) {
            if (link->writing)
                earlierSave->done.wait(lock);
            else
                writeStraight(*link, lock);
        }
    }
    if (earlierSave->outcome == StraightSave::Stored)
        earlierSave.reset();
}

QList<ObjectChange> QVManagedObjectContextPrivate::withFailedEarlierChanges(const QList<ObjectChange> &changes) const
{
    return earlierSave ? coalesced(earlierSave->save.changes, changes) : changes;
}

QHash<QString, QString> QVManagedObjectContextPrivate::withFailedEarlierMetadata() const
{
    if (!earlierSave)
        return pendingMetadata;
    QHash<QString, QString> metadata = earlierSave->metadata;
    metadata.insert(pendingMetadata);
    return metadata;
}

void QVManagedObjectContextPrivate::writeStraight(ParentLink &link, std::unique_lock<std::mutex> &lock)
{
    for (bool first = true;; first = false) {
        // Saves handed in without waiting wait for their time: their owner may still take them back.
        const auto now = std::chrono::steady_clock::now();
        std::vector<StraightWrite *> batch;
        std::vector<StraightWrite *> later;
        for (StraightWrite *write : std::exchange(link.waiting, {}))
            (write->due <= now ? batch : later).push_back(write);
        link.waiting = std::move(later);
        if (batch.empty()) {
            if (first)
                return;
            break;
        }
        QVManagedObjectContext *parent = link.parent;
        if (!parent) {
            for (StraightWrite *write : batch) {
                write->outcome = StraightSave::ParentGone;
                write->done.notify_one();
            }
            continue;
        }
        link.writing = true;
        lock.unlock();
        auto stored = std::make_shared<StoredSave>();
        QHash<QString, QString> metadata;
        for (StraightWrite *write : batch) {
            stored->append(write->save);
            metadata.insert(write->metadata);
        }
        QVError error;
        const bool written = parent->d->store->save(stored->changes, &error, metadata);
        if (written) {
            // Handed on before the next write can begin: the main context takes the saves in the order they were
            // written.
            QVMainQueue::async([link = parent->d->link, stored] {
                if (QVManagedObjectContext *main = link->parent)
                    main->d->mergeStoredChanges(*stored);
            });
        } else {
            // The road tries again through the main context, which keeps the changes when it fails too.
            QVLogWarn(
                QStringLiteral("A work context's save failed, the main context takes it: %1").arg(error.toString()));
        }
        lock.lock();
        // Each owner is woken alone, under the lock: once it has the lock it may end its write, so none is told after.
        for (StraightWrite *write : batch) {
            write->outcome = written ? StraightSave::Stored : StraightSave::Failed;
            write->done.notify_one();
        }
    }
    link.writing = false;
    // Those that wait for the writing to end (a closing main context, the pool task of unwaited saves) are woken
    // with the lock free: woken under it, each would wait for it in turn.
    lock.unlock();
    link.written.notify_all();
    lock.lock();
}

bool QVManagedObjectContextPrivate::saveThroughMain()
{
    const std::function<bool(QVManagedObjectContext &)> saveOne = roadSave();
    // The child's own changes are gathered before taking the road: only this thread touches them, and
    // the road is held for a shorter time.
    q->processPendingChanges();
    ChildSave mine{q, withFailedEarlierChanges(pendingStoreChanges()), withFailedEarlierMetadata()};
    auto &road = QVSerialQueue::named(QStringLiteral("Safe Database"));
    // Saves that come while the road is taken go together on the next hop: one transaction for all of
    // them instead of one each. A task of the road itself cannot wait for a later hop: it goes alone.
    std::shared_ptr<ChildSaveBatch> batch;
    bool leads = road.isCurrent();
    {
        std::lock_guard lock(ChildSaveBatch::mutex);
        if (leads || !ChildSaveBatch::open) {
            batch = std::make_shared<ChildSaveBatch>();
            if (!leads)
                ChildSaveBatch::open = batch;
            leads = true;
        } else {
            batch = ChildSaveBatch::open;
        }
        batch->saves.push_back(&mine);
    }
    if (leads) {
        // One road at a time in the whole process; every caller waits until the store has been written.
        road.barrierSync([&] {
            {
                std::lock_guard lock(ChildSaveBatch::mutex);
                if (ChildSaveBatch::open == batch)
                    ChildSaveBatch::open.reset();
            }
            // One hop to the main thread: the children's changes go into their parents, then each parent is
            // saved once (also when it only has changes of its own). A parent is looked at only there,
            // where a library closes, so a close cannot pull it away half-way.
            QVMainQueue::sync([&] { saveBatch(batch->saves, saveOne); });
        });
        {
            std::lock_guard lock(ChildSaveBatch::mutex);
            batch->done = true;
        }
        ChildSaveBatch::finished.notify_all();
    } else {
        std::unique_lock lock(ChildSaveBatch::mutex);
        ChildSaveBatch::finished.wait(lock, [&] { return batch->done; });
    }
    if (mine.parentGone) {
        QVLogError(QStringLiteral("Unresolved error %1").arg(parentGoneError().toString()));
        return false;
    }
    if (!mine.changes.isEmpty() || !mine.metadata.isEmpty())
        markSaved();
    // The main context holds the earlier changes now, and keeps them if its save failed.
    earlierSave.reset();
    return mine.stored;
}

void QVManagedObjectContextPrivate::saveBatch(const std::vector<ChildSave *> &saves,
                                              const std::function<bool(QVManagedObjectContext &)> &saveOne)
{
    QVAssertMainThread();
    QList<QVManagedObjectContext *> parents;
    QList<QVManagedObjectContext *> parentOf;
    for (ChildSave *save : saves) {
        QVManagedObjectContext *parent = save->child->d->parent.data();
        parentOf.append(parent);
        if (!parent) {
            save->parentGone = true;
            continue;
        }
        if (!save->changes.isEmpty())
            parent->d->mergeChildChanges(save->changes);
        parent->d->pendingMetadata.insert(save->metadata);
        if (!parents.contains(parent))
            parents.append(parent);
    }
    QHash<QVManagedObjectContext *, bool> stored;
    for (auto *parent : std::as_const(parents))
        stored.insert(parent, saveOne(*parent));
    for (qsizetype i = 0; i < qsizetype(saves.size()); ++i)
        if (parentOf[i])
            saves[size_t(i)]->stored = stored.value(parentOf[i]);
}
