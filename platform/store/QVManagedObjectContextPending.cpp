// The context's pending changes: the inserted, updated and deleted objects, their processing into one change
// notification and undo entries, undo and redo applied, and the changes a save hands to the store.
#include "platform/store/QVManagedObjectContext_p.h"

#include "platform/store/QVBaseUndoManager.h"

#include <QPointer>
#include <algorithm>

QSet<QString> QVObjectsDidChange::allChangedKeys() const
{
    QSet<QString> keys;
    for (const auto &set : changedKeys)
        keys.unite(set);
    return keys;
}

QList<QVManagedObject *> QVManagedObjectContextPrivate::pendingObjects(bool (QVManagedObject::*test)() const) const
{
    QList<QVManagedObject *> list;
    for (auto *o : pending)
        if ((o->*test)())
            list.append(o);
    return list;
}

QList<QVManagedObject *> QVManagedObjectContext::deletedObjects() const
{
    return d->pendingObjects(&QVManagedObject::isDeleted);
}

void QVManagedObjectContext::processPendingChanges()
{
    d->checkThread(__func__);
    if (d->eventObjects.isEmpty())
        return;
    using UndoEntry = QVManagedObjectContextPrivate::UndoEntry;
    QVObjectsDidChange changes;
    QList<UndoEntry> undo;
    const auto objects = std::exchange(d->eventObjects, {});
    for (auto *o : objects) {
        UndoEntry entry;
        entry.pk = o->m_pk;
        if (o->m_eventInserted && o->m_eventDeleted) {
            // Made and dropped within one event: nothing happened.
        } else if (o->m_eventInserted) {
            changes.inserted.append(o);
            entry.kind = UndoEntry::WasInserted;
            undo.append(entry);
        } else if (o->m_eventDeleted) {
            changes.deleted.append(o);
            entry.kind = UndoEntry::WasDeleted;
            entry.old = o->m_eventOld;
            undo.append(entry);
        } else if (!o->m_eventOld.isEmpty()) {
            QSet<QString> keys;
            for (auto it = o->m_eventOld.constBegin(); it != o->m_eventOld.constEnd(); ++it)
                keys.insert(o->m_entity->properties()[it.key()].name());
            changes.updated.append(o);
            changes.changedKeys.insert(o, keys);
            entry.kind = UndoEntry::WasUpdated;
            entry.old = o->m_eventOld;
            undo.append(entry);
        }
        o->m_eventOld.clear();
        o->m_eventInserted = false;
        o->m_eventDeleted = false;
        o->m_inEvent = false;
    }
    if (d->undoManager && !undo.isEmpty()) {
        // One inverse per change set: undoing it restores the values of the event's start.
        QPointer<QVManagedObjectContext> self(this);
        d->undoManager->registerUndo(
            [self, undo] {
                if (self)
                    self->d->applyUndo(undo);
            },
            this);
    }
    if (!changes.isEmpty())
        emit objectsDidChange(changes);
}

void QVManagedObjectContextPrivate::applyUndo(const QList<UndoEntry> &entries)
{
    applyingUndo = true;
    // Events already recorded belong to their own undo step.
    q->processPendingChanges();
    for (const auto &entry : entries) {
        auto *o = objectsByPk.value(entry.pk);
        if (!o)
            continue;
        o->ensureLoaded();
        switch (entry.kind) {
        case UndoEntry::WasInserted:
            if (o->m_live) {
                for (int i = 0; i < o->m_entity->propertyCount(); ++i)
                    if (!o->m_eventOld.contains(i) && !o->m_eventInserted)
                        o->m_eventOld.insert(i, o->m_values[size_t(i)]);
                noteInEvent(o);
                o->m_eventDeleted = true;
                o->m_live = false;
                touchPending(o);
            }
            break;
        case UndoEntry::WasDeleted:
            if (!o->m_live) {
                o->m_live = true;
                if (!o->m_inStore) {
                    // Its deletion was saved: it comes back as a new row with the same key.
                    o->m_eventInserted = true;
                    o->m_eventOld.clear();
                    noteInEvent(o);
                    for (auto it = entry.old.constBegin(); it != entry.old.constEnd(); ++it)
                        o->m_values[size_t(it.key())] = it.value();
                    o->m_dirty.clear();
                    touchPending(o);
                } else {
                    o->m_eventDeleted = false;
                    for (auto it = entry.old.constBegin(); it != entry.old.constEnd(); ++it)
                        setPrimitive(o, it.key(), it.value());
                    noteInEvent(o);
                    o->m_eventInserted = true; // recorded as an insert, so redo deletes it again
                    touchPending(o);
                }
            }
            break;
        case UndoEntry::WasUpdated:
            for (auto it = entry.old.constBegin(); it != entry.old.constEnd(); ++it)
                setPrimitive(o, it.key(), it.value());
            break;
        }
    }
    // Registered now, while the undo manager is undoing: the inverse goes to the redo stack.
    q->processPendingChanges();
    applyingUndo = false;
    scheduleEndOfTurn();
}

QList<ObjectChange> QVManagedObjectContextPrivate::pendingStoreChanges() const
{
    QList<ObjectChange> changes;
    for (auto *o : pending) {
        ObjectChange change;
        change.pk = o->m_pk;
        change.entity = o->m_entity;
        if (o->isInserted()) {
            change.kind = ObjectChange::Insert;
            for (const auto &p : o->m_entity->properties()) {
                if (p.kind == PropertyRef::ToMany) {
                    loadToMany(o, p.index);
                    if (storecontext::pkList(o->m_values[size_t(p.index)]).isEmpty())
                        continue;
                }
                if (p.attribute && p.attribute->storedApart && !o->m_apartLoaded.contains(p.index))
                    continue;
                change.values.insert(p.index, o->m_values[size_t(p.index)]);
            }
        } else if (o->isDeleted()) {
            change.kind = ObjectChange::Delete;
        } else if (o->m_live && o->m_inStore && !o->m_dirty.isEmpty()) {
            change.kind = ObjectChange::Update;
            for (int i : o->m_dirty)
                change.values.insert(i, o->m_values[size_t(i)]);
        } else {
            continue;
        }
        changes.append(change);
    }
    // Deletes first, so that a key given back by undo and redo is free when its insert comes.
    std::stable_sort(changes.begin(), changes.end(), [](const ObjectChange &a, const ObjectChange &b) {
        return (a.kind == ObjectChange::Delete) > (b.kind == ObjectChange::Delete);
    });
    return changes;
}
