// The main context's save into the store, and its merge of what others saved: a work context's changes taken in
// for undo and notifications, and rows the store changed without objects.
#include "platform/store/QVManagedObjectContext_p.h"

#include "platform/queue/QVMainQueue.h"

#include "kit/Assert.h"

#include <QVarLengthArray>

void QVManagedObjectContext::setStoreMetadata(const QString &key, const QString &value)
{
    d->checkThread(__func__);
    d->pendingMetadata.insert(key, value);
}

void QVManagedObjectContextPrivate::markSaved()
{
    pendingMetadata.clear();
    for (auto *o : std::as_const(pending)) {
        o->m_inStore = o->m_live;
        o->m_dirty.clear();
        o->m_storedOld.clear();
    }
    pending.clear();
    pendingByEntity.clear();
}

bool QVManagedObjectContext::save(QVError *error)
{
    d->checkThread(__func__);
    processPendingChanges();
    d->settleEarlierSave(true);
    if (!hasChanges() && !d->earlierSave)
        return true;
    if (d->isChild) {
        const QList<ObjectChange> changes = d->withFailedEarlierChanges(d->pendingStoreChanges());
        const QHash<QString, QString> metadata = d->withFailedEarlierMetadata();
        bool merged = false;
        QVMainQueue::sync([this, &changes, &metadata, &merged] {
            if (QVManagedObjectContext *parent = d->parent.data()) {
                parent->d->mergeChildChanges(changes);
                parent->d->pendingMetadata.insert(metadata);
                merged = true;
            }
        });
        if (!merged) {
            if (error)
                *error = d->parentGoneError();
            return false;
        }
        d->markSaved();
        d->earlierSave.reset();
        return true;
    }
    const QList<ObjectChange> changes = d->pendingStoreChanges();
    QVObjectsDidChange saved;
    // An edit of many objects changes the same keys of each: their names are made once and shared.
    const QVEntityDescription *lastEntity = nullptr;
    QSet<int> lastDirty;
    QSet<QString> lastKeys;
    for (auto *o : std::as_const(d->pending)) {
        if (o->isInserted())
            saved.inserted.append(o);
        else if (o->isDeleted())
            saved.deleted.append(o);
        else if (o->isUpdated()) {
            saved.updated.append(o);
            if (o->m_entity != lastEntity || o->m_dirty != lastDirty) {
                lastEntity = o->m_entity;
                lastDirty = o->m_dirty;
                lastKeys = o->changedKeys();
            }
            saved.changedKeys.insert(o, lastKeys);
        }
    }
    if (!d->store->save(changes, error, d->pendingMetadata))
        return false;
    d->markSaved();
    emit didSave(saved);
    return true;
}

void QVManagedObjectContextPrivate::mergeChildChanges(const QList<ObjectChange> &changes)
{
    QVAssertMainThread();
    // The rows of changed objects this context has not read, in one read per entity, not one read each on the main
    // thread.
    QList<qint64> unread;
    for (const auto &change : changes)
        if (change.kind != ObjectChange::Insert)
            if (const QVManagedObject *o = objectsByPk.value(change.pk, nullptr); !o || !o->m_loaded)
                unread.append(change.pk);
    prefetchPks(unread, {});
    for (const auto &change : changes) {
        QVManagedObject *o = objectsByPk.value(change.pk);
        if (change.kind == ObjectChange::Insert) {
            if (!o) {
                o = makeObject(change.entity, change.pk);
            }
            o->m_loaded = true;
            o->m_inStore = false;
            o->m_live = true;
            ensureSlots(o);
            for (const auto &p : change.entity->properties()) {
                o->m_values[size_t(p.index)] = change.values.value(
                    p.index, p.kind == PropertyRef::ToMany ? QVariant::fromValue(QList<qint64>{}) : QVariant());
                if (p.attribute && p.attribute->storedApart)
                    o->m_apartLoaded.insert(p.index);
            }
            o->m_eventInserted = true;
            o->m_eventOld.clear();
            noteInEvent(o);
            touchPending(o);
            continue;
        }
        if (!o)
            o = objectForPk(change.pk);
        if (!o)
            continue;
        o->ensureLoaded();
        if (change.kind == ObjectChange::Delete) {
            if (!o->m_live)
                continue;
            for (int i = 0; i < o->m_entity->propertyCount(); ++i)
                if (!o->m_eventOld.contains(i) && !o->m_eventInserted)
                    o->m_eventOld.insert(i, o->m_values[size_t(i)]);
            noteInEvent(o);
            o->m_eventDeleted = true;
            o->m_live = false;
            touchPending(o);
            continue;
        }
        // The child already kept both sides of every relationship in step: plain values here.
        for (auto it = change.values.constBegin(); it != change.values.constEnd(); ++it) {
            if (o->m_entity->properties()[it.key()].attribute &&
                o->m_entity->properties()[it.key()].attribute->storedApart)
                o->m_apartLoaded.insert(it.key());
            setPrimitive(o, it.key(), it.value());
        }
    }
    forgetInverseLists(changes);
}

void QVManagedObjectContextPrivate::forgetInverseLists(const QList<ObjectChange> &changes)
{
    // FK-read to-many lists that this context has read may now be stale: read them again when asked.
    for (const auto &change : changes)
        for (const auto &p : change.entity->properties())
            if (p.kind == PropertyRef::ToOne && change.values.contains(p.index) && !p.relationship->inverse.isEmpty())
                for (qint64 pk : {change.values.value(p.index).toLongLong()})
                    if (auto *target = objectsByPk.value(pk)) {
                        const auto *inv = target->m_entity->property(p.relationship->inverse);
                        if (inv && inv->kind == PropertyRef::ToMany && !target->m_values.empty() &&
                            !target->m_dirty.contains(inv->index) && !target->m_eventOld.contains(inv->index))
                            target->m_values[size_t(inv->index)] = QVariant();
                    }
}

bool QVManagedObjectContextPrivate::holdsValue(const QVManagedObject *object, const PropertyRef &p)
{
    if (!object->m_loaded)
        return false;
    if (p.kind == PropertyRef::ToMany)
        return object->m_values[size_t(p.index)].isValid();
    return !(p.attribute && p.attribute->storedApart) || object->m_apartLoaded.contains(p.index);
}

void QVManagedObjectContextPrivate::mergeStoredChanges(const StoredSave &save)
{
    QVAssertMainThread();
    // The store holds these changes already: objects here take them without becoming dirty, and each change is
    // recorded for undo and posted as if made here. Values this context changed and has not saved yet win,
    // key by key, as they do when the store is read.
    QVObjectsDidChange saved;
    for (const auto &change : save.changes) {
        const QHash<int, QVariant> storedOld = save.storedOld.value(change.pk);
        const auto &properties = change.entity->properties();
        QVManagedObject *o = objectsByPk.value(change.pk);
        const auto holds = holdsValue;
        if (change.kind == ObjectChange::Insert) {
            if (!o)
                o = makeObject(change.entity, change.pk);
            else if (!o->m_live)
                continue; // read from the store and deleted here meanwhile: the deletion goes on
            const bool loaded = o->m_loaded;
            // Read from the store after this write, and maybe changed and saved here since: the row is newer than
            // the insert's values, so it is read again when next asked (values changed here and not saved stay).
            const bool readHere = loaded && o->m_inStore;
            ensureSlots(o);
            if (readHere && o->m_dirty.isEmpty() && !o->m_inEvent) {
                std::vector<QVariant>().swap(o->m_values);
                o->m_apartLoaded.clear();
                o->m_loaded = false;
            } else {
                std::vector<QVariant> row;
                const bool fromRow = readHere && store->loadRow(o->m_pk, row);
                for (const auto &p : properties) {
                    if (loaded && o->m_dirty.contains(p.index))
                        continue;
                    const bool apart = p.attribute && p.attribute->storedApart;
                    if (fromRow) {
                        // Lists and long texts are read again when asked.
                        const bool inRow = p.kind != PropertyRef::ToMany && !apart && size_t(p.index) < row.size();
                        o->m_values[size_t(p.index)] = inRow ? row[size_t(p.index)] : QVariant();
                        o->m_apartLoaded.remove(p.index);
                        continue;
                    }
                    o->m_values[size_t(p.index)] = change.values.value(
                        p.index, p.kind == PropertyRef::ToMany ? QVariant::fromValue(QList<qint64>{}) : QVariant());
                    if (apart)
                        o->m_apartLoaded.insert(p.index);
                }
                o->m_loaded = true;
            }
            o->m_inStore = true;
            o->m_eventInserted = true;
            o->m_eventOld.clear();
            noteInEvent(o);
            touchPending(o);
            saved.inserted.append(o);
            continue;
        }
        if (change.kind == ObjectChange::Delete) {
            if (!o) {
                o = makeObject(change.entity, change.pk);
                o->m_inStore = true;
            }
            if (!o->m_live) {
                // Deleted here too: the row is gone already.
                o->m_inStore = false;
                touchPending(o);
                continue;
            }
            ensureSlots(o);
            for (const auto &p : properties) {
                const QVariant before = holds(o, p) ? o->m_values[size_t(p.index)] : storedOld.value(p.index);
                if (!o->m_eventOld.contains(p.index) && !o->m_eventInserted)
                    o->m_eventOld.insert(p.index, before);
                o->m_values[size_t(p.index)] = before;
            }
            o->m_loaded = true;
            noteInEvent(o);
            o->m_eventDeleted = true;
            o->m_live = false;
            o->m_inStore = false;
            o->m_dirty.clear();
            touchPending(o);
            saved.deleted.append(o);
            continue;
        }
        QVarLengthArray<StoredKey, 8> keys;
        QVarLengthArray<QVariant, 8> olds;
        olds.reserve(change.values.size());
        QSet<QString> names;
        for (auto it = change.values.constBegin(); it != change.values.constEnd(); ++it) {
            olds.append(storedOld.value(it.key()));
            keys.append({it.key(), &it.value(), &olds.back()});
            names.insert(properties[it.key()].name());
        }
        o = mergeStoredUpdate(change.entity, change.pk, keys);
        if (!o)
            continue;
        saved.updated.append(o);
        saved.changedKeys.insert(o, names);
    }
    forgetInverseLists(save.changes);
    finishStoredMerge(saved);
}

void QVManagedObjectContextPrivate::mergeStoredRows(const QVPersistentStoreCoordinator::RowChanges &rows)
{
    QVAssertMainThread();
    QVObjectsDidChange saved;
    const auto &properties = rows.entity->properties();
    const size_t width = size_t(rows.indexes.size());
    // Rows that change the same keys share one set of their names.
    QHash<quint64, QSet<QString>> namesByMask;
    QVarLengthArray<StoredKey, 8> keys;
    for (size_t row = 0; row < rows.pks.size(); ++row) {
        const quint64 mask = rows.masks[row];
        keys.clear();
        for (size_t i = 0; i < width; ++i)
            if (mask & (quint64(1) << i))
                keys.append({rows.indexes[qsizetype(i)], &rows.after[row * width + i], &rows.before[row * width + i]});
        QVManagedObject *o = mergeStoredUpdate(rows.entity, rows.pks[row], keys);
        if (!o)
            continue;
        auto names = namesByMask.find(mask);
        if (names == namesByMask.end()) {
            QSet<QString> made;
            for (const StoredKey &key : std::as_const(keys))
                made.insert(properties[key.index].name());
            names = namesByMask.insert(mask, made);
        }
        saved.updated.append(o);
        saved.changedKeys.insert(o, *names);
    }
    finishStoredMerge(saved);
}

QVManagedObject *QVManagedObjectContextPrivate::mergeStoredUpdate(const QVEntityDescription *entity, qint64 pk,
                                                                  std::span<const StoredKey> keys)
{
    QVManagedObject *o = objectsByPk.value(pk);
    if (!o)
        o = objectForPk(pk);
    if (!o || !o->m_live)
        return nullptr;
    const auto &properties = entity->properties();
    const bool loaded = o->m_loaded;
    const bool clean = loaded && o->m_dirty.isEmpty() && !o->m_inEvent;
    bool readRow = false;
    for (const StoredKey &key : keys) {
        const auto &p = properties[key.index];
        if (!o->m_eventOld.contains(p.index) && !o->m_eventInserted)
            o->m_eventOld.insert(p.index, holdsValue(o, p) ? o->m_values[size_t(p.index)] : *key.old);
        if (!loaded || clean)
            continue;
        if (o->m_dirty.contains(p.index)) {
            // The child's value wins over an edit here not yet saved, as if made after it; saved again with it.
            o->m_values[size_t(p.index)] = *key.value;
            if (p.attribute && p.attribute->storedApart)
                o->m_apartLoaded.insert(p.index);
        } else {
            readRow = true;
        }
    }
    noteInEvent(o);
    if (clean) {
        // Read again when next asked: the store holds the child's values, and this context's own save of the
        // same keys made after the child's is in the store too.
        std::vector<QVariant>().swap(o->m_values);
        o->m_apartLoaded.clear();
        o->m_loaded = false;
    } else if (readRow) {
        std::vector<QVariant> row;
        const bool found = store->loadRow(o->m_pk, row);
        for (const StoredKey &key : keys) {
            const auto &p = properties[key.index];
            if (o->m_dirty.contains(p.index))
                continue;
            const bool apart = p.attribute && p.attribute->storedApart;
            if (p.kind == PropertyRef::ToMany || apart || !found || size_t(p.index) >= row.size()) {
                o->m_values[size_t(p.index)] = QVariant();
                o->m_apartLoaded.remove(p.index);
            } else {
                o->m_values[size_t(p.index)] = row[size_t(p.index)];
            }
        }
    }
    return o;
}

void QVManagedObjectContextPrivate::finishStoredMerge(const QVObjectsDidChange &saved)
{
    q->processPendingChanges();
    if (!saved.isEmpty())
        emit q->didSave(saved);
    // The main context is saved after its children, with what it has of its own.
    if (q->hasChanges())
        roadSave()(*q);
}
