// The context's inserts and changes: new objects, values, to-one and to-many links with their inverses, deletes
// with their rules, and the end of the main-loop turn that posts and saves them.
#include "platform/store/QVManagedObjectContext_p.h"

#include "kit/Log.h"

// The object gets its pk from the store before it is known to the context, and it is marked
// loaded, not in the store and live, so isInserted holds and nothing is read for it. An unknown
// entity name is logged and gives nil, with no pk allocated.
QVManagedObject *QVManagedObjectContext::insertObject(const QString &entityName)
{
    d->checkThread(__func__);
    const auto *entity = model().entity(entityName);
    if (!entity) {
        QVLogError(QStringLiteral("No entity \"%1\"").arg(entityName));
        return nullptr;
    }
    auto *object = d->makeObject(entity, d->store->allocatePk(entity));
    d->ensureSlots(object);
    object->m_loaded = true;
    object->m_inStore = false;
    object->m_live = true;
    for (const auto &p : entity->properties()) {
        // A to-many slot starts as an empty list, because an invalid slot means "not read yet" and
        // would send a read to the store for a row that does not exist.
        if (p.kind == PropertyRef::ToMany)
            object->m_values[size_t(p.index)] = QVariant::fromValue(QList<qint64>{});
        // Values stored apart are marked as loaded for the same reason: a new object has nothing
        // to read.
        if (p.attribute && p.attribute->storedApart)
            object->m_apartLoaded.insert(p.index);
    }
    // This is set before awakeFromInsert, so recordChange keeps no old values for changes the hook
    // makes and undo removes the object whole.
    object->m_eventInserted = true;
    d->noteInEvent(object);
    d->touchPending(object);
    d->scheduleEndOfTurn();
    object->awakeFromInsert();
    return object;
}

// m_inEvent keeps each object in eventObjects only once per event, however many of its keys
// change.
void QVManagedObjectContextPrivate::noteInEvent(QVManagedObject *object)
{
    if (!object->m_inEvent) {
        object->m_inEvent = true;
        eventObjects.append(object);
    }
}

// An object is pending while it has changes or dirty keys; pendingByEntity mirrors pending. An
// object inserted and then deleted in the same event is neither inserted nor deleted, but its
// dirty keys keep it pending. The remove result guards pendingByEntity so no empty entry is made
// for an object that was never pending.
void QVManagedObjectContextPrivate::touchPending(QVManagedObject *object)
{
    if (object->hasChanges() || !object->m_dirty.isEmpty()) {
        pending.insert(object);
        pendingByEntity[object->m_entity].insert(object);
    } else if (pending.remove(object)) {
        pendingByEntity[object->m_entity].remove(object);
    }
}

// The pending objects of an entity and of every entity descending from it, so a fetch of a parent
// entity sees unsaved subentity objects too.
QList<QVManagedObject *> QVManagedObjectContextPrivate::pendingOfKind(const QVEntityDescription *entity) const
{
    QList<QVManagedObject *> objects;
    for (const auto *kind : entity->withDescendants())
        for (auto *o : pendingByEntity.value(kind))
            objects.append(o);
    return objects;
}

void QVManagedObjectContextPrivate::scheduleEndOfTurn()
{
    // Only the main context ends turns; the flag lets a single queued call serve all the changes
    // of a turn, and changes made while undo is applied schedule nothing.
    if (isChild || endOfTurnScheduled || applyingUndo)
        return;
    endOfTurnScheduled = true;
    QMetaObject::invokeMethod(
        q, [this] { endOfTurn(); }, Qt::QueuedConnection);
}

void QVManagedObjectContextPrivate::endOfTurn()
{
    // The flag is cleared first, so changes made by observers of objectsDidChange or by the save
    // schedule another turn instead of being lost.
    endOfTurnScheduled = false;
    q->processPendingChanges();
    if (savesAtEndOfTurn && q->hasChanges()) {
        QVError error;
        // Writes held while the store is checked: the changes stay and are saved once it answers.
        if (!q->save(&error) && error.code() != QVPersistentStoreCoordinator::StoreWritesHeld)
            QVLogError(QStringLiteral("Saving the main context failed: %1").arg(error.toString()));
    }
}

// Must run before the slot is overwritten, since it reads the value still there.
void QVManagedObjectContextPrivate::recordChange(QVManagedObject *object, int index)
{
    // A child keeps the store's value from before the first change since its last save: a key set
    // 1, then 2, then 3 keeps 1, because later calls find the key dirty.
    if (isChild && object->m_inStore && !object->m_dirty.contains(index))
        object->m_storedOld.insert(index, object->m_values[size_t(index)]);
    // Likewise the value before the first change of this event, used by undo; an object inserted
    // in this event needs none, as undo drops the insert.
    if (!object->m_eventOld.contains(index) && !object->m_eventInserted) {
        noteInEvent(object);
        object->m_eventOld.insert(index, object->m_values[size_t(index)]);
    }
    object->m_dirty.insert(index);
    touchPending(object);
    scheduleEndOfTurn();
}

void QVManagedObjectContextPrivate::setPrimitive(QVManagedObject *object, int index, const QVariant &value)
{
    checkThread(__func__);
    // Loading first makes the comparison and the recorded old value the stored ones, not an empty
    // slot.
    object->ensureLoaded();
    const auto &p = object->m_entity->properties()[index];
    if (p.kind == PropertyRef::ToMany)
        loadToMany(object, index);
    auto &slot = object->m_values[size_t(index)];
    // Two nils are the same; to-many values compare as pk lists; other values must also match in
    // type, so an equal value of another type still counts as a change.
    const bool same =
        (slot.isValid() == value.isValid()) &&
        (!slot.isValid() || (p.kind == PropertyRef::ToMany ? storecontext::pkList(slot) == storecontext::pkList(value)
                                                           : (slot == value && slot.typeId() == value.typeId())));
    if (same)
        return;
    const QString key = p.name();
    object->willChangeValueForKey(key);
    recordChange(object, index);
    slot = value;
    object->didChangeValueForKey(key);
}

// A dangling link is still cleared: when the stored pk names no live object and target is nil, old
// equals target but current is valid, so the slot is set to nil.
void QVManagedObjectContextPrivate::setToOne(QVManagedObject *object, const PropertyRef &p, QVManagedObject *target)
{
    object->ensureLoaded();
    if (target && !target->m_entity->isKindOf(p.relationship->destination)) {
        QVLogWarn(QStringLiteral("\"%1.%2\" cannot point to %3")
                      .arg(object->m_entity->name(), p.name(), target->m_entity->name()));
        return;
    }
    const QVariant current = object->m_values[size_t(p.index)];
    QVManagedObject *old = current.isValid() ? objectForPk(current.toLongLong()) : nullptr;
    if (old == target && (target || !current.isValid()))
        return;
    setPrimitive(object, p.index, target ? QVariant(target->m_pk) : QVariant());
    if (p.relationship->inverse.isEmpty())
        return;
    // The old partner is let go of only where it still points here, so a link another call already
    // moved is left alone.
    if (old) {
        const auto *inv = old->m_entity->property(p.relationship->inverse);
        if (inv->kind == PropertyRef::ToOne) {
            old->ensureLoaded();
            if (old->m_values[size_t(inv->index)].toLongLong() == object->m_pk)
                setPrimitive(old, inv->index, QVariant());
        } else {
            loadToMany(old, inv->index);
            auto list = storecontext::pkList(old->m_values[size_t(inv->index)]);
            if (list.removeAll(object->m_pk))
                setPrimitive(old, inv->index, QVariant::fromValue(list));
        }
    }
    if (target) {
        const auto *inv = target->m_entity->property(p.relationship->inverse);
        if (inv->kind == PropertyRef::ToOne) {
            target->ensureLoaded();
            const QVariant partner = target->m_values[size_t(inv->index)];
            // One-to-one: the target's previous partner loses its link.
            if (partner.isValid() && partner.toLongLong() != object->m_pk)
                if (auto *previous = objectForPk(partner.toLongLong())) {
                    previous->ensureLoaded();
                    setPrimitive(previous, p.index, QVariant());
                }
            setPrimitive(target, inv->index, QVariant(object->m_pk));
        } else {
            loadToMany(target, inv->index);
            auto list = storecontext::pkList(target->m_values[size_t(inv->index)]);
            if (!list.contains(object->m_pk)) {
                list.append(object->m_pk);
                setPrimitive(target, inv->index, QVariant::fromValue(list));
            }
        }
    }
}

// Duplicates are ignored; the target must be of the destination entity or a descendant of it.
void QVManagedObjectContextPrivate::addToMany(QVManagedObject *object, const PropertyRef &p, QVManagedObject *target)
{
    if (!target->m_entity->isKindOf(p.relationship->destination)) {
        QVLogWarn(QStringLiteral("\"%1.%2\" cannot hold %3")
                      .arg(object->m_entity->name(), p.name(), target->m_entity->name()));
        return;
    }
    loadToMany(object, p.index);
    auto list = storecontext::pkList(object->m_values[size_t(p.index)]);
    if (list.contains(target->m_pk))
        return;
    if (!p.relationship->inverse.isEmpty()) {
        const auto *inv = target->m_entity->property(p.relationship->inverse);
        // setToOne then takes the target out of its previous owner's list and adds it to this one
        // through its inverse branch, so nothing is left to do here.
        if (inv->kind == PropertyRef::ToOne) {
            // Moving the target: its previous owner lets go of it, and the to-one side records the owner.
            setToOne(target, *inv, object);
            return;
        }
        loadToMany(target, inv->index);
        auto back = storecontext::pkList(target->m_values[size_t(inv->index)]);
        if (!back.contains(object->m_pk)) {
            back.append(object->m_pk);
            setPrimitive(target, inv->index, QVariant::fromValue(back));
        }
    }
    list.append(target->m_pk);
    setPrimitive(object, p.index, QVariant::fromValue(list));
}

// Mirrors addToMany: a to-one inverse is cleared through setToOne, which removes the target from
// this list through the inverse.
void QVManagedObjectContextPrivate::removeFromMany(QVManagedObject *object, const PropertyRef &p,
                                                   QVManagedObject *target)
{
    loadToMany(object, p.index);
    auto list = storecontext::pkList(object->m_values[size_t(p.index)]);
    if (!list.contains(target->m_pk))
        return;
    if (!p.relationship->inverse.isEmpty()) {
        const auto *inv = target->m_entity->property(p.relationship->inverse);
        if (inv->kind == PropertyRef::ToOne) {
            setToOne(target, *inv, nullptr);
            return;
        }
        loadToMany(target, inv->index);
        auto back = storecontext::pkList(target->m_values[size_t(inv->index)]);
        if (back.removeAll(object->m_pk))
            setPrimitive(target, inv->index, QVariant::fromValue(back));
    }
    list.removeAll(target->m_pk);
    setPrimitive(object, p.index, QVariant::fromValue(list));
}

void QVManagedObjectContext::deleteObject(QVManagedObject *object)
{
    d->checkThread(__func__);
    // Nil, an object of another context and an object already deleted are all ignored.
    if (!object || object->m_context != this || !object->m_live)
        return;
    d->deleteWithRules(object);
}

void QVManagedObjectContextPrivate::deleteWithRules(QVManagedObject *object)
{
    if (!object->m_live)
        return;
    object->ensureLoaded();
    // The hook runs before any link is cut, so it still sees the object's relationships.
    object->prepareForDeletion();
    QList<QVManagedObject *> cascade;
    for (const auto &p : object->m_entity->properties()) {
        if (p.kind == PropertyRef::ToOne) {
            const QVariant pk = object->m_values[size_t(p.index)];
            auto *target = pk.isValid() ? objectForPk(pk.toLongLong()) : nullptr;
            if (target && p.relationship->deleteRule == QVDeleteRule::Cascade)
                cascade.append(target);
            if (target)
                setToOne(object, p, nullptr);
        } else if (p.kind == PropertyRef::ToMany) {
            // toMany returns a list by value, so removing targets from the stored list does not
            // disturb this loop.
            for (auto *target : object->toMany(p.name())) {
                if (p.relationship->deleteRule == QVDeleteRule::Cascade)
                    cascade.append(target);
                removeFromMany(object, p, target);
            }
        }
    }
    // Every value as it was when the event began, so that undo can bring the object back whole.
    for (int i = 0; i < object->m_entity->propertyCount(); ++i) {
        // Relationship keys already hold their old values from the unlinking above; this fills in
        // the remaining ones.
        if (!object->m_eventOld.contains(i) && !object->m_eventInserted)
            object->m_eventOld.insert(i, object->m_values[size_t(i)]);
        if (isChild && object->m_inStore && !object->m_dirty.contains(i))
            object->m_storedOld.insert(i, object->m_values[size_t(i)]);
    }
    // Needed for an object whose keys were all unchanged, which no recordChange has noted yet.
    noteInEvent(object);
    object->m_eventDeleted = true;
    // For an object inserted here and not yet saved, this leaves it neither inserted nor deleted,
    // and existingObject then answers nil for it.
    object->m_live = false;
    touchPending(object);
    scheduleEndOfTurn();
    // After the object is marked, so that cascades over cycles end.
    for (auto *target : std::as_const(cascade))
        deleteWithRules(target);
}
