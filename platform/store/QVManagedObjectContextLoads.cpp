// The context's reads of stored values: an object from its row, long texts kept apart, to-many lists, and the
// prefetch of many objects with their related ones in a few statements.
#include "platform/store/QVManagedObjectContext_p.h"

#include <algorithm>

// Fills a fault from a fetched row and returns the object, filled or not. An unknown primary key
// gives null, and an already loaded object is returned unchanged.
QVManagedObject *QVManagedObjectContextPrivate::objectWithRow(qint64 pk, const QVEntityDescription *entity,
                                                              std::vector<QVariant> &row)
{
    auto *object = objectForPk(pk);
    // Only rows of exactly the fetched entity hold every column; objects of subentities read their own.
    if (!object || object->m_loaded || object->m_entity != entity)
        return object;
    object->m_loaded = true;
    // The row's size must equal the property count, or the fast move would leave slots missing.
    if (object->m_values.empty() && row.size() == size_t(entity->propertyCount())) {
        // A fault without slots takes the row whole (its to-many slots hold nothing yet): no second vector.
        object->m_values = std::move(row);
    } else {
        // Otherwise each column is copied except dirty slots, slots in m_eventOld and to-many
        // slots, so changes made in this context survive the load. The row's values are moved out
        // of the caller's vector.
        ensureSlots(object);
        for (size_t i = 0; i < row.size(); ++i)
            if (!object->m_dirty.contains(int(i)) && !object->m_eventOld.contains(int(i)) &&
                object->m_entity->properties()[int(i)].kind != PropertyRef::ToMany)
                object->m_values[i] = std::move(row[i]);
    }
    // awakeFromFetch runs only after every slot is set.
    object->awakeFromFetch();
    return object;
}

QVariant QVManagedObjectContextPrivate::loadApart(const QVManagedObject *object, int index) const
{
    // An object that has no row in the store yet has nothing stored apart, so it gets an empty
    // value.
    if (!object->m_inStore)
        return {};
    return store->loadApart(object->m_pk, object->m_entity->properties()[index]);
}

// Fills a to-many slot once; a valid slot is left as it is. The list comes from the prefetched one
// if given, then from the store for stored objects, else it starts empty. Pending objects on the
// inverse side then add or remove themselves. For example, stored [4, 5], object 5 now pointing
// elsewhere, and inserted 8 pointing here give [4, 8].
void QVManagedObjectContextPrivate::loadToMany(QVManagedObject *object, int index, const QList<qint64> *stored) const
{
    ensureSlots(object);
    auto &slot = object->m_values[size_t(index)];
    if (slot.isValid())
        return;
    const auto &p = object->m_entity->properties()[index];
    QList<qint64> pks = stored ? *stored : object->m_inStore ? store->loadToMany(object->m_pk, p) : QList<qint64>{};
    // The store does not know this context's unsaved links: objects here whose inverse changed decide.
    if (!p.relationship->inverse.isEmpty()) {
        const auto *destination = store->model().entity(p.relationship->destination);
        for (auto *other : destination ? pendingOfKind(destination) : QList<QVManagedObject *>()) {
            const auto *inverse = other->m_entity->property(p.relationship->inverse);
            // Only pending objects whose inverse slot changed, that are inserted, or that are not
            // m_live can disagree with the store.
            if (!inverse || !(other->m_dirty.contains(inverse->index) || other->isInserted() ||
                              other->m_eventOld.contains(inverse->index) || !other->m_live))
                continue;
            const QVariant &v = other->m_values[size_t(inverse->index)];
            const bool linked =
                other->m_live && (inverse->kind == PropertyRef::ToOne ? (v.isValid() && v.toLongLong() == object->m_pk)
                                                                      : storecontext::pkList(v).contains(object->m_pk));
            // An unloaded to-many inverse slot says nothing either way, so the object is skipped.
            if (inverse->kind == PropertyRef::ToMany && !v.isValid())
                continue;
            if (linked && !pks.contains(other->m_pk))
                pks.append(other->m_pk);
            else if (!linked)
                pks.removeAll(other->m_pk);
        }
    }
    slot = QVariant::fromValue(pks);
}

void QVManagedObjectContext::prefetch(const QList<QVManagedObjectID> &ids, const QStringList &keyPaths)
{
    d->checkThread(__func__);
    QList<qint64> pks;
    // Invalid IDs and IDs from another store are dropped.
    pks.reserve(ids.size());
    for (const QVManagedObjectID &id : ids)
        if (id.isValid() && id.storeUUID() == d->store->storeUUID())
            pks.append(id.pk());
    d->prefetchPks(pks, keyPaths);
}

// Loads the given objects, then follows each path one key at a time with a recursive call per
// level. Each level drops the first key, so the depth is bounded by the longest path.
void QVManagedObjectContextPrivate::prefetchPks(const QList<qint64> &pks, const QStringList &keyPaths)
{
    // The paths by their first key: a key on many paths is read once, and goes on along each rest.
    QStringList keys;
    QHash<QString, QStringList> rests;
    // For paths a.b, a.c and d, keys is [a, d], with rests a: [b, c] and d: [].
    for (const QString &path : keyPaths) {
        const qsizetype dot = path.indexOf(QLatin1Char('.'));
        const QString key = dot < 0 ? path : path.left(dot);
        if (!rests.contains(key))
            keys.append(key);
        QStringList &rest = rests[key];
        if (dot >= 0)
            rest.append(path.mid(dot + 1));
    }
    // By entity, in the order first met: the rows of one table come in one statement.
    QList<const QVEntityDescription *> order;
    QHash<const QVEntityDescription *, QList<QVManagedObject *>> byEntity;
    // Unknown objects, objects with no stored row, and objects that are not m_live are skipped.
    for (qint64 pk : pks) {
        auto *object = objectForPk(pk);
        if (!object || !object->m_inStore || !object->m_live)
            continue;
        auto &objects = byEntity[object->m_entity];
        if (objects.isEmpty())
            order.append(object->m_entity);
        objects.append(object);
    }
    // The objects the relationships lead to, by the paths that go on from them: one read for all that share them.
    QMap<QStringList, QList<qint64>> targets;
    for (const QVEntityDescription *entity : std::as_const(order)) {
        const QList<QVManagedObject *> &objects = byEntity[entity];
        QList<qint64> faults;
        for (const QVManagedObject *object : objects)
            if (!object->m_loaded)
                faults.append(object->m_pk);
        // All unloaded objects of one entity are read in a single statement, their keys bound as
        // one JSON array.
        if (!faults.isEmpty()) {
            QVPersistentStoreCoordinator::Query query;
            query.entity = entity;
            query.includeSubentities = false;
            query.where = QStringLiteral("t.\"Z_PK\" IN (SELECT value FROM json_each(?))");
            query.bindings = {QVPersistentStoreCoordinator::pkArray(faults)};
            QList<std::vector<QVariant>> rows;
            // A failed read leaves them faults, read one by one when touched, as without this.
            if (const auto found = store->fetchPks(query, nullptr, &rows))
                for (qsizetype i = 0; i < found->size(); ++i)
                    objectWithRow(found->at(i), entity, rows[i]);
        }
        for (const QString &key : std::as_const(keys)) {
            const PropertyRef *p = entity->property(key);
            if (!p)
                continue;
            const auto index = size_t(p->index);
            if (p->attribute) {
                // Attributes kept in the row arrived with it; only attributes stored apart need
                // their own batched read.
                if (!p->attribute->storedApart)
                    continue;
                QList<QVManagedObject *> missing;
                for (QVManagedObject *object : objects)
                    if (object->m_loaded && !object->m_apartLoaded.contains(p->index))
                        missing.append(object);
                if (missing.isEmpty())
                    continue;
                QList<qint64> missingPks;
                for (const QVManagedObject *object : std::as_const(missing))
                    missingPks.append(object->m_pk);
                const QHash<qint64, QVariant> values = store->loadApart(entity, missingPks, *p);
                for (QVManagedObject *object : std::as_const(missing)) {
                    object->m_values[index] = values.value(object->m_pk);
                    object->m_apartLoaded.insert(p->index);
                }
                continue;
            }
            // Related primary keys are gathered under the rest of their paths. A key with no rest
            // recurses with no paths, which just loads those targets' rows.
            QList<qint64> &reached = targets[rests.value(key)];
            if (p->kind == PropertyRef::ToOne) {
                for (const QVManagedObject *object : objects)
                    if (object->m_loaded)
                        if (const QVariant &target = object->m_values[index]; target.isValid())
                            reached.append(target.toLongLong());
                continue;
            }
            // To-many slots not yet loaded are read in one batch, and loadToMany then merges the
            // unsaved links into each.
            QList<qint64> missing;
            for (const QVManagedObject *object : objects)
                if (object->m_loaded && !object->m_values[index].isValid())
                    missing.append(object->m_pk);
            if (!missing.isEmpty())
                if (const auto related = store->loadToMany(entity, missing, *p))
                    for (qint64 pk : std::as_const(missing)) {
                        const QList<qint64> stored = related->value(pk);
                        loadToMany(objectsByPk.value(pk), p->index, &stored);
                    }
            for (const QVManagedObject *object : objects)
                if (object->m_loaded)
                    reached += storecontext::pkList(object->m_values[index]);
        }
    }
    for (auto it = targets.begin(); it != targets.end(); ++it) {
        QList<qint64> &reached = it.value();
        if (reached.isEmpty())
            continue;
        // Sorting and removing duplicates means each target is read once per group of rests.
        std::sort(reached.begin(), reached.end());
        reached.erase(std::unique(reached.begin(), reached.end()), reached.end());
        prefetchPks(reached, it.key());
    }
}
