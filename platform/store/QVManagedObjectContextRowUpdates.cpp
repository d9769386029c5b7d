// A work context's change of a few values of many rows, written straight into the store without objects and
// taken in by the main context as a save of the context's.
#include "platform/store/QVManagedObjectContext_p.h"

#include "platform/queue/QVMainQueue.h"

#include "kit/Assert.h"

bool QVManagedObjectContext::updateStoredRows(const QList<QVManagedObjectID> &ids, const QStringList &keys,
                                              const RowUpdate &update, QVError *error)
{
    QVAssertNotMainThread();
    d->checkThread(__func__);
    auto refuse = [error](const QString &message) {
        if (error)
            *error = QVError(QVPersistentStoreCoordinator::kErrorDomain, QVPersistentStoreCoordinator::StoreSaveFailed,
                             message);
        return false;
    };
    if (!d->isChild)
        return refuse(QStringLiteral("Rows are updated by a work context only."));
    if (ids.isEmpty())
        return true;
    const QVEntityDescription *entity = d->store->entityForPk(ids.first().pk());
    QList<qint64> pks;
    pks.reserve(ids.size());
    for (const QVManagedObjectID &id : ids) {
        if (id.storeUUID() != d->store->storeUUID() || d->store->entityForPk(id.pk()) != entity)
            return refuse(QStringLiteral("Rows of one entity of this store are updated together."));
        pks.append(id.pk());
    }
    QList<int> indexes;
    for (const QString &key : keys) {
        const PropertyRef *p = entity ? entity->property(key) : nullptr;
        if (!p)
            return refuse(QStringLiteral("No key \"%1\" to update.").arg(key));
        indexes.append(p->index);
    }

    // After a save handed in without waiting: the rows it names are in the store before they are read here.
    d->settleEarlierSave(false);
    // Written as a child's save is: one write at a time per library, handed to the main context in that order,
    // and the main context waits for it before it goes.
    std::unique_lock lock(d->link->mutex);
    d->link->written.wait(lock, [this] { return !d->link->writing; });
    if (!d->link->parent) {
        if (error)
            *error = d->parentGoneError();
        return false;
    }
    d->link->writing = true;
    lock.unlock();
    auto stored = std::make_shared<QVPersistentStoreCoordinator::RowChanges>();
    const bool written = d->store->updateRows(entity, pks, indexes, update, *stored, error);
    if (written && !stored->pks.empty())
        QVMainQueue::async([link = d->link, stored] {
            if (QVManagedObjectContext *main = link->parent)
                main->d->mergeStoredRows(*stored);
        });
    lock.lock();
    d->link->writing = false;
    d->link->written.notify_all();
    lock.unlock();

    // Objects of these rows read here before are read again when next touched; unsaved values stay.
    for (const qint64 pk : stored->pks)
        if (QVManagedObject *o = d->objectsByPk.value(pk);
            o && o->m_loaded && o->m_dirty.isEmpty() && !o->m_inEvent && o->m_live) {
            std::vector<QVariant>().swap(o->m_values);
            o->m_apartLoaded.clear();
            o->m_loaded = false;
        }
    return written;
}
