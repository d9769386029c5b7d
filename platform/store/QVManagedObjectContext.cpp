#include "platform/store/QVManagedObjectContext.h"

#include "platform/store/QVBaseUndoManager.h"
#include "platform/store/StoreCollation_p.h"
#include "platform/store/StorePredicateSchema_p.h"

#include "platform/predicate/PredicateSQL.h"
#include "platform/queue/QVMainQueue.h"
#include "platform/queue/QVSerialQueue.h"
#include "platform/queue/QueueThreadPool.h"

#include "kit/QVAssert.h"
#include "kit/QVDecimal.h"
#include "kit/QVLog.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QTimer>
#include <QVarLengthArray>
#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {
QMutex s_registryMutex;
QHash<QString, QVManagedObjectContext::ObjectFactory> &factories()
{
    static QHash<QString, QVManagedObjectContext::ObjectFactory> s_factories;
    return s_factories;
}
QVManagedObjectContext::SaveHandler &saveHandler()
{
    static QVManagedObjectContext::SaveHandler s_handler;
    return s_handler;
}

void registerMetaTypes()
{
    static const bool s_done = [] {
        qRegisterMetaType<QVObjectsDidChange>();
        QMetaType::registerConverter<QVManagedObjectID, ObjectRef>(
            [](const QVManagedObjectID &id) { return ObjectRef(id.entityName(), id.pk()); });
        QMetaType::registerConverter<QVManagedObject *, ObjectRef>(
            [](QVManagedObject *o) { return o ? o->objectRef() : ObjectRef(); });
        return true;
    }();
    Q_UNUSED(s_done)
}

QList<qint64> pkList(const QVariant &v)
{
    return v.value<QList<qint64>>();
}

// -1, 0, 1 for two values of one sort key; nil sorts first, as in SQLite.
int compareValues(const QVariant &a, const QVariant &b, bool localized)
{
    const bool na = !a.isValid() || a.isNull();
    const bool nb = !b.isValid() || b.isNull();
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    const int ta = a.typeId();
    const int tb = b.typeId();
    if (ta == QMetaType::QString && tb == QMetaType::QString) {
        if (localized)
            return qv::store::localizedCompare(a.toString(), b.toString());
        const int c = a.toString().compare(b.toString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (ta == QMetaType::QDateTime && tb == QMetaType::QDateTime) {
        const qint64 x = a.toDateTime().toMSecsSinceEpoch();
        const qint64 y = b.toDateTime().toMSecsSinceEpoch();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ta == qMetaTypeId<QVDecimal>() || tb == qMetaTypeId<QVDecimal>()) {
        auto dec = [](const QVariant &v) {
            return v.typeId() == qMetaTypeId<QVDecimal>() ? v.value<QVDecimal>() : QVDecimal::fromString(v.toString());
        };
        return dec(a).compare(dec(b));
    }
    if (ta == QMetaType::Double || tb == QMetaType::Double) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ta == QMetaType::QByteArray) {
        const int c = a.toByteArray().compare(b.toByteArray());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const qint64 x = a.toLongLong();
    const qint64 y = b.toLongLong();
    return x < y ? -1 : (x > y ? 1 : 0);
}

void collectKeyPaths(const QVPredicate &p, QList<QStringList> &paths)
{
    switch (p.kind()) {
    case QVPredicate::Kind::Comparison:
        for (const auto *e : {&p.left(), &p.right()})
            if (e->isKeyPath())
                paths.append(e->keyPathComponents());
        break;
    case QVPredicate::Kind::And:
    case QVPredicate::Kind::Or:
    case QVPredicate::Kind::Not:
        for (const auto &sub : p.subpredicates())
            collectKeyPaths(sub, paths);
        break;
    default:
        break;
    }
}
} // namespace

QSet<QString> QVObjectsDidChange::allChangedKeys() const
{
    QSet<QString> keys;
    for (const auto &set : changedKeys)
        keys.unite(set);
    return keys;
}

// Child saves that wait for the same hop to the main thread.
struct QVManagedObjectContext::ChildSaveBatch {
    std::vector<ChildSave *> saves;
    bool done = false;
    static inline std::mutex mutex;
    static inline std::condition_variable finished;
    static inline std::shared_ptr<ChildSaveBatch> open; // the one the next child save joins, until its hop
};

void QVManagedObjectContext::registerEntityClass(const QString &entity, ObjectFactory factory)
{
    QMutexLocker lock(&s_registryMutex);
    factories().emplace(entity, std::move(factory));
}

void QVManagedObjectContext::setSaveHandler(SaveHandler handler)
{
    QMutexLocker lock(&s_registryMutex);
    saveHandler() = std::move(handler);
}

QVManagedObjectContext::QVManagedObjectContext(std::shared_ptr<QVPersistentStoreCoordinator> coordinator)
    : m_store(std::move(coordinator)), m_link(std::make_shared<ParentLink>()), m_thread(QThread::currentThread())
{
    registerMetaTypes();
    QVAssertMainThread();
    m_link->parent = this;
    m_schema = std::make_unique<StorePredicateSchema>(*m_store);
}

QVManagedObjectContext::QVManagedObjectContext(QVManagedObjectContext *parent)
    : m_store(parent->m_store), m_parent(parent), m_link(parent->m_link), m_isChild(true),
      m_thread(QThread::currentThread())
{
    registerMetaTypes();
    m_schema = std::make_unique<StorePredicateSchema>(*m_store);
}

QVManagedObjectContext::~QVManagedObjectContext()
{
    if (!m_isChild) {
        // Waits for a children's write in progress; later ones find no parent and write nothing.
        std::unique_lock lock(m_link->mutex);
        m_link->written.wait(lock, [this] { return !m_link->writing; });
        m_link->parent = nullptr;
    } else if (m_earlierSave) {
        // Its owner went without a last save: the changes handed in are written (or known lost) before it goes.
        settleEarlierSave(false);
        if (m_earlierSave)
            QVLogError(QStringLiteral("A work context went before its failed save could be made again"));
    }
    if (m_undoManager)
        m_undoManager->removeAllActionsWithTarget(this);
    qDeleteAll(m_objects);
}

void QVManagedObjectContext::setUndoManager(QVBaseUndoManager *manager)
{
    QVAssertMsg(!m_isChild, QStringLiteral("Only the main context records undo"));
    if (m_undoManager)
        disconnect(m_undoManager, &QVBaseUndoManager::aboutToUndoOrRedo, this, nullptr);
    m_undoManager = manager;
    if (manager)
        connect(manager, &QVBaseUndoManager::aboutToUndoOrRedo, this, [this] {
            if (!m_applyingUndo)
                processPendingChanges();
        });
}

void QVManagedObjectContext::checkThread(const char *function) const
{
    // A context is confined to the thread that made it.
    if (QThread::currentThread() != m_thread)
        QVLogError(QStringLiteral("Context used off its thread in %1").arg(QString::fromLatin1(function)));
}

QVManagedObjectID QVManagedObjectContext::objectIDForPk(qint64 pk) const
{
    const auto *entity = m_store->entityForPk(pk);
    return entity ? QVManagedObjectID(m_store->storeUUID(), entity->name(), pk) : QVManagedObjectID();
}

QVManagedObject *QVManagedObjectContext::makeObject(const QVEntityDescription *entity, qint64 pk)
{
    ObjectFactory factory;
    {
        QMutexLocker lock(&s_registryMutex);
        factory = factories().value(entity->name());
    }
    auto *object = factory ? factory() : new QVManagedObject;
    object->m_entity = entity;
    object->m_context = this;
    object->m_pk = pk;
    // Values come with the insert or the first read: a fault holds none.
    m_objects.insert(pk, object);
    return object;
}

QVManagedObject *QVManagedObjectContext::objectForPk(qint64 pk)
{
    if (auto *o = m_objects.value(pk))
        return (o->m_live || o->m_inStore) ? o : nullptr;
    const auto *entity = m_store->entityForPk(pk);
    if (!entity)
        return nullptr;
    auto *object = makeObject(entity, pk);
    object->m_inStore = true; // a fault: read when first touched
    return object;
}

void QVManagedObjectContext::load(QVManagedObject *object) const
{
    if (object->m_loaded)
        return;
    object->m_loaded = true;
    ensureSlots(object);
    std::vector<QVariant> values;
    if (!object->m_inStore || !m_store->loadRow(object->m_pk, values))
        return;
    // Values changed in this context win over the store's, key by key.
    for (size_t i = 0; i < values.size(); ++i)
        if (!object->m_dirty.contains(int(i)) && !object->m_eventOld.contains(int(i)))
            object->m_values[i] = values[i];
    object->awakeFromFetch();
}

void QVManagedObjectContext::ensureSlots(QVManagedObject *object)
{
    if (object->m_values.empty())
        object->m_values.resize(size_t(object->m_entity->propertyCount()));
}

void QVManagedObjectContext::scheduleTrim()
{
    if (m_isChild)
        return;
    if (m_trimScheduled) {
        m_trimAgain = m_trimAgain || !m_trimQueue.isEmpty();
        return;
    }
    m_trimScheduled = true;
    QMetaObject::invokeMethod(this, &QVManagedObjectContext::trim, Qt::QueuedConnection);
}

void QVManagedObjectContext::trim()
{
    // The main context lives as long as the library: after a large fetch its objects go back to faults, so the
    // values of every document once listed are not held for good. Objects stay valid and read again when used.
    // A few milliseconds a turn: letting go of the values of 10,000 documents and what they reach at once held
    // the window for tens of milliseconds. Objects live as long as the context, so the queue stays valid.
    if (m_trimNext >= m_trimQueue.size()) {
        m_trimQueue.clear();
        m_trimNext = 0;
        for (auto *o : std::as_const(m_objects))
            if (o->m_loaded)
                m_trimQueue.append(o);
    }
    constexpr qsizetype kCheckEvery = 256;
    constexpr qint64 kTurnNanoseconds = 5'000'000;
    QElapsedTimer turn;
    turn.start();
    while (m_trimNext < m_trimQueue.size()) {
        auto *o = m_trimQueue.at(m_trimNext++);
        if (o->m_loaded && o->m_live && o->m_inStore && !o->m_inEvent && o->m_dirty.isEmpty() &&
            o->m_eventOld.isEmpty() && !m_pending.contains(o)) {
            std::vector<QVariant>().swap(o->m_values);
            o->m_apartLoaded.clear();
            o->m_loaded = false;
        }
        if (m_trimNext % kCheckEvery == 0 && turn.nsecsElapsed() >= kTurnNanoseconds)
            break;
    }
    if (m_trimNext < m_trimQueue.size() || std::exchange(m_trimAgain, false)) {
        // A timer, not a posted call, so that the window's input is served between two turns.
        QTimer::singleShot(0, this, &QVManagedObjectContext::trim);
        return;
    }
    m_trimQueue.clear();
    m_trimNext = 0;
    m_trimScheduled = false;
}

QVManagedObject *QVManagedObjectContext::objectWithRow(qint64 pk, const QVEntityDescription *entity,
                                                       std::vector<QVariant> &row)
{
    auto *object = objectForPk(pk);
    // Only rows of exactly the fetched entity hold every column; objects of subentities read their own.
    if (!object || object->m_loaded || object->m_entity != entity)
        return object;
    object->m_loaded = true;
    if (object->m_values.empty() && row.size() == size_t(entity->propertyCount())) {
        // A fault without slots takes the row whole (its to-many slots hold nothing yet): no second vector.
        object->m_values = std::move(row);
    } else {
        ensureSlots(object);
        for (size_t i = 0; i < row.size(); ++i)
            if (!object->m_dirty.contains(int(i)) && !object->m_eventOld.contains(int(i)) &&
                object->m_entity->properties()[int(i)].kind != PropertyRef::ToMany)
                object->m_values[i] = std::move(row[i]);
    }
    object->awakeFromFetch();
    return object;
}

QVariant QVManagedObjectContext::loadApart(const QVManagedObject *object, int index) const
{
    if (!object->m_inStore)
        return {};
    return m_store->loadApart(object->m_pk, object->m_entity->properties()[index]);
}

void QVManagedObjectContext::loadToMany(QVManagedObject *object, int index, const QList<qint64> *stored) const
{
    ensureSlots(object);
    auto &slot = object->m_values[size_t(index)];
    if (slot.isValid())
        return;
    const auto &p = object->m_entity->properties()[index];
    QList<qint64> pks = stored ? *stored : object->m_inStore ? m_store->loadToMany(object->m_pk, p) : QList<qint64>{};
    // The store does not know this context's unsaved links: objects here whose inverse changed decide.
    if (!p.relationship->inverse.isEmpty()) {
        const auto *destination = model().entity(p.relationship->destination);
        for (auto *other : destination ? pendingOfKind(destination) : QList<QVManagedObject *>()) {
            const auto *inverse = other->m_entity->property(p.relationship->inverse);
            if (!inverse || !(other->m_dirty.contains(inverse->index) || other->isInserted() ||
                              other->m_eventOld.contains(inverse->index) || !other->m_live))
                continue;
            const QVariant &v = other->m_values[size_t(inverse->index)];
            const bool linked =
                other->m_live && (inverse->kind == PropertyRef::ToOne ? (v.isValid() && v.toLongLong() == object->m_pk)
                                                                      : pkList(v).contains(object->m_pk));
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
    checkThread(__func__);
    QList<qint64> pks;
    pks.reserve(ids.size());
    for (const QVManagedObjectID &id : ids)
        if (id.isValid() && id.storeUUID() == m_store->storeUUID())
            pks.append(id.pk());
    prefetchPks(pks, keyPaths);
}

QList<QVManagedObject *> QVManagedObjectContext::existingObjects(const QList<QVManagedObjectID> &ids,
                                                                 const QStringList &keyPaths)
{
    checkThread(__func__);
    QSet<qint64> faults;
    for (const QVManagedObjectID &id : ids)
        if (const QVManagedObject *object = m_objects.value(id.pk(), nullptr); !object || !object->m_loaded)
            faults.insert(id.pk());
    prefetch(ids, keyPaths);
    QList<QVManagedObject *> objects;
    objects.reserve(ids.size());
    for (const QVManagedObjectID &id : ids) {
        QVManagedObject *object = m_objects.value(id.pk(), nullptr);
        // A fault just read is known to exist (a child's existingObject would read its row once more); anything
        // else answers as existingObject does.
        const bool justRead = object && object->m_loaded && object->m_live && object->m_inStore &&
                              faults.contains(id.pk()) && id.storeUUID() == m_store->storeUUID() &&
                              object->m_entity->name() == id.entityName();
        if (QVManagedObject *found = justRead ? object : existingObject(id))
            objects.append(found);
    }
    return objects;
}

QList<QVManagedObject *> QVManagedObjectContext::existingFaults(const QList<QVManagedObjectID> &ids)
{
    checkThread(__func__);
    if (m_isChild)
        return existingObjects(ids);
    // The faults whose rows are asked after, by entity: a loaded object of a main context answers from memory,
    // and one changed here answers as existingObject does.
    QHash<const QVEntityDescription *, QList<qint64>> asked;
    QSet<qint64> askedPks;
    for (const QVManagedObjectID &id : ids) {
        if (!id.isValid() || id.storeUUID() != m_store->storeUUID())
            continue;
        const QVManagedObject *object = m_objects.value(id.pk(), nullptr);
        if (object ? (!object->m_loaded && object->m_inStore && object->m_dirty.isEmpty()) : true)
            if (const QVEntityDescription *entity = object ? object->m_entity : m_store->entityForPk(id.pk())) {
                asked[entity].append(id.pk());
                askedPks.insert(id.pk());
            }
    }
    QSet<qint64> stored;
    QSet<qint64> unknown; // a failed read: each answers as existingObject does
    for (auto it = asked.cbegin(); it != asked.cend(); ++it) {
        QVPersistentStoreCoordinator::Query query;
        query.entity = it.key();
        query.includeSubentities = false;
        query.where = QStringLiteral("t.\"Z_PK\" IN (SELECT value FROM json_each(?))");
        query.bindings = {QVPersistentStoreCoordinator::pkArray(it.value())};
        if (const auto found = m_store->fetchPks(query, nullptr))
            stored.unite(QSet<qint64>(found->cbegin(), found->cend()));
        else
            unknown.unite(QSet<qint64>(it.value().cbegin(), it.value().cend()));
    }
    QList<QVManagedObject *> objects;
    objects.reserve(ids.size());
    for (const QVManagedObjectID &id : ids) {
        QVManagedObject *object = nullptr;
        if (!askedPks.contains(id.pk()) || unknown.contains(id.pk()) || id.storeUUID() != m_store->storeUUID()) {
            object = existingObject(id);
        } else if (stored.contains(id.pk())) {
            object = objectForPk(id.pk());
            if (object && (!object->m_live || object->m_entity->name() != id.entityName()))
                object = nullptr;
        }
        if (object)
            objects.append(object);
    }
    return objects;
}

void QVManagedObjectContext::prefetchPks(const QList<qint64> &pks, const QStringList &keyPaths)
{
    // The paths by their first key: a key on many paths is read once, and goes on along each rest.
    QStringList keys;
    QHash<QString, QStringList> rests;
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
        if (!faults.isEmpty()) {
            QVPersistentStoreCoordinator::Query query;
            query.entity = entity;
            query.includeSubentities = false;
            query.where = QStringLiteral("t.\"Z_PK\" IN (SELECT value FROM json_each(?))");
            query.bindings = {QVPersistentStoreCoordinator::pkArray(faults)};
            QList<std::vector<QVariant>> rows;
            // A failed read leaves them faults, read one by one when touched, as without this.
            if (const auto found = m_store->fetchPks(query, nullptr, &rows))
                for (qsizetype i = 0; i < found->size(); ++i)
                    objectWithRow(found->at(i), entity, rows[i]);
        }
        for (const QString &key : std::as_const(keys)) {
            const PropertyRef *p = entity->property(key);
            if (!p)
                continue;
            const auto index = size_t(p->index);
            if (p->attribute) {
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
                const QHash<qint64, QVariant> values = m_store->loadApart(entity, missingPks, *p);
                for (QVManagedObject *object : std::as_const(missing)) {
                    object->m_values[index] = values.value(object->m_pk);
                    object->m_apartLoaded.insert(p->index);
                }
                continue;
            }
            QList<qint64> &reached = targets[rests.value(key)];
            if (p->kind == PropertyRef::ToOne) {
                for (const QVManagedObject *object : objects)
                    if (object->m_loaded)
                        if (const QVariant &target = object->m_values[index]; target.isValid())
                            reached.append(target.toLongLong());
                continue;
            }
            QList<qint64> missing;
            for (const QVManagedObject *object : objects)
                if (object->m_loaded && !object->m_values[index].isValid())
                    missing.append(object->m_pk);
            if (!missing.isEmpty())
                if (const auto related = m_store->loadToMany(entity, missing, *p))
                    for (qint64 pk : std::as_const(missing)) {
                        const QList<qint64> stored = related->value(pk);
                        loadToMany(m_objects.value(pk), p->index, &stored);
                    }
            for (const QVManagedObject *object : objects)
                if (object->m_loaded)
                    reached += pkList(object->m_values[index]);
        }
    }
    for (auto it = targets.begin(); it != targets.end(); ++it) {
        QList<qint64> &reached = it.value();
        if (reached.isEmpty())
            continue;
        std::sort(reached.begin(), reached.end());
        reached.erase(std::unique(reached.begin(), reached.end()), reached.end());
        prefetchPks(reached, it.key());
    }
}

QVManagedObject *QVManagedObjectContext::insertObject(const QString &entityName)
{
    checkThread(__func__);
    const auto *entity = model().entity(entityName);
    if (!entity) {
        QVLogError(QStringLiteral("No entity \"%1\"").arg(entityName));
        return nullptr;
    }
    auto *object = makeObject(entity, m_store->allocatePk(entity));
    ensureSlots(object);
    object->m_loaded = true;
    object->m_inStore = false;
    object->m_live = true;
    for (const auto &p : entity->properties()) {
        if (p.kind == PropertyRef::ToMany)
            object->m_values[size_t(p.index)] = QVariant::fromValue(QList<qint64>{});
        if (p.attribute && p.attribute->storedApart)
            object->m_apartLoaded.insert(p.index);
    }
    object->m_eventInserted = true;
    noteInEvent(object);
    touchPending(object);
    scheduleEndOfTurn();
    object->awakeFromInsert();
    return object;
}

void QVManagedObjectContext::noteInEvent(QVManagedObject *object)
{
    if (!object->m_inEvent) {
        object->m_inEvent = true;
        m_eventObjects.append(object);
    }
}

void QVManagedObjectContext::touchPending(QVManagedObject *object)
{
    if (object->hasChanges() || !object->m_dirty.isEmpty()) {
        m_pending.insert(object);
        m_pendingByEntity[object->m_entity].insert(object);
    } else if (m_pending.remove(object)) {
        m_pendingByEntity[object->m_entity].remove(object);
    }
}

QList<QVManagedObject *> QVManagedObjectContext::pendingOfKind(const QVEntityDescription *entity) const
{
    QList<QVManagedObject *> objects;
    for (const auto *kind : entity->withDescendants())
        for (auto *o : m_pendingByEntity.value(kind))
            objects.append(o);
    return objects;
}

void QVManagedObjectContext::scheduleEndOfTurn()
{
    if (m_isChild || m_endOfTurnScheduled || m_applyingUndo)
        return;
    m_endOfTurnScheduled = true;
    QMetaObject::invokeMethod(this, &QVManagedObjectContext::endOfTurn, Qt::QueuedConnection);
}

void QVManagedObjectContext::endOfTurn()
{
    m_endOfTurnScheduled = false;
    processPendingChanges();
    if (m_savesAtEndOfTurn && hasChanges()) {
        QVError error;
        // Writes held while the store is checked: the changes stay and are saved once it answers.
        if (!save(&error) && error.code() != QVPersistentStoreCoordinator::StoreWritesHeld)
            QVLogError(QStringLiteral("Saving the main context failed: %1").arg(error.toString()));
    }
}

void QVManagedObjectContext::recordChange(QVManagedObject *object, int index)
{
    if (m_isChild && object->m_inStore && !object->m_dirty.contains(index))
        object->m_storedOld.insert(index, object->m_values[size_t(index)]);
    if (!object->m_eventOld.contains(index) && !object->m_eventInserted) {
        noteInEvent(object);
        object->m_eventOld.insert(index, object->m_values[size_t(index)]);
    }
    object->m_dirty.insert(index);
    touchPending(object);
    scheduleEndOfTurn();
}

void QVManagedObjectContext::setPrimitive(QVManagedObject *object, int index, const QVariant &value)
{
    checkThread(__func__);
    object->ensureLoaded();
    const auto &p = object->m_entity->properties()[index];
    if (p.kind == PropertyRef::ToMany)
        loadToMany(object, index);
    auto &slot = object->m_values[size_t(index)];
    const bool same =
        (slot.isValid() == value.isValid()) &&
        (!slot.isValid() || (p.kind == PropertyRef::ToMany ? pkList(slot) == pkList(value)
                                                           : (slot == value && slot.typeId() == value.typeId())));
    if (same)
        return;
    const QString key = p.name();
    object->willChangeValueForKey(key);
    recordChange(object, index);
    slot = value;
    object->didChangeValueForKey(key);
}

void QVManagedObjectContext::setToOne(QVManagedObject *object, const PropertyRef &p, QVManagedObject *target)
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
    if (old) {
        const auto *inv = old->m_entity->property(p.relationship->inverse);
        if (inv->kind == PropertyRef::ToOne) {
            old->ensureLoaded();
            if (old->m_values[size_t(inv->index)].toLongLong() == object->m_pk)
                setPrimitive(old, inv->index, QVariant());
        } else {
            loadToMany(old, inv->index);
            auto list = pkList(old->m_values[size_t(inv->index)]);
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
            auto list = pkList(target->m_values[size_t(inv->index)]);
            if (!list.contains(object->m_pk)) {
                list.append(object->m_pk);
                setPrimitive(target, inv->index, QVariant::fromValue(list));
            }
        }
    }
}

void QVManagedObjectContext::addToMany(QVManagedObject *object, const PropertyRef &p, QVManagedObject *target)
{
    if (!target->m_entity->isKindOf(p.relationship->destination)) {
        QVLogWarn(QStringLiteral("\"%1.%2\" cannot hold %3")
                      .arg(object->m_entity->name(), p.name(), target->m_entity->name()));
        return;
    }
    loadToMany(object, p.index);
    auto list = pkList(object->m_values[size_t(p.index)]);
    if (list.contains(target->m_pk))
        return;
    if (!p.relationship->inverse.isEmpty()) {
        const auto *inv = target->m_entity->property(p.relationship->inverse);
        if (inv->kind == PropertyRef::ToOne) {
            // Moving the target: its previous owner lets go of it, and the to-one side records the owner.
            setToOne(target, *inv, object);
            return;
        }
        loadToMany(target, inv->index);
        auto back = pkList(target->m_values[size_t(inv->index)]);
        if (!back.contains(object->m_pk)) {
            back.append(object->m_pk);
            setPrimitive(target, inv->index, QVariant::fromValue(back));
        }
    }
    list.append(target->m_pk);
    setPrimitive(object, p.index, QVariant::fromValue(list));
}

void QVManagedObjectContext::removeFromMany(QVManagedObject *object, const PropertyRef &p, QVManagedObject *target)
{
    loadToMany(object, p.index);
    auto list = pkList(object->m_values[size_t(p.index)]);
    if (!list.contains(target->m_pk))
        return;
    if (!p.relationship->inverse.isEmpty()) {
        const auto *inv = target->m_entity->property(p.relationship->inverse);
        if (inv->kind == PropertyRef::ToOne) {
            setToOne(target, *inv, nullptr);
            return;
        }
        loadToMany(target, inv->index);
        auto back = pkList(target->m_values[size_t(inv->index)]);
        if (back.removeAll(object->m_pk))
            setPrimitive(target, inv->index, QVariant::fromValue(back));
    }
    list.removeAll(target->m_pk);
    setPrimitive(object, p.index, QVariant::fromValue(list));
}

void QVManagedObjectContext::deleteObject(QVManagedObject *object)
{
    checkThread(__func__);
    if (!object || object->m_context != this || !object->m_live)
        return;
    deleteWithRules(object);
}

void QVManagedObjectContext::deleteWithRules(QVManagedObject *object)
{
    if (!object->m_live)
        return;
    object->ensureLoaded();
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
            for (auto *target : object->toMany(p.name())) {
                if (p.relationship->deleteRule == QVDeleteRule::Cascade)
                    cascade.append(target);
                removeFromMany(object, p, target);
            }
        }
    }
    // Every value as it was when the event began, so that undo can bring the object back whole.
    for (int i = 0; i < object->m_entity->propertyCount(); ++i) {
        if (!object->m_eventOld.contains(i) && !object->m_eventInserted)
            object->m_eventOld.insert(i, object->m_values[size_t(i)]);
        if (m_isChild && object->m_inStore && !object->m_dirty.contains(i))
            object->m_storedOld.insert(i, object->m_values[size_t(i)]);
    }
    noteInEvent(object);
    object->m_eventDeleted = true;
    object->m_live = false;
    touchPending(object);
    scheduleEndOfTurn();
    // After the object is marked, so that cascades over cycles end.
    for (auto *target : std::as_const(cascade))
        deleteWithRules(target);
}

QVManagedObject *QVManagedObjectContext::existingObject(const QVManagedObjectID &id, QVError *error)
{
    checkThread(__func__);
    if (!id.isValid() || id.storeUUID() != m_store->storeUUID()) {
        if (error)
            *error = QVError::make(QVError::Ordinary, QStringLiteral("The object belongs to another store."));
        return nullptr;
    }
    auto *object = objectForPk(id.pk());
    if (!object || object->m_entity->name() != id.entityName())
        return nullptr;
    if (!object->m_inStore)
        return object; // inserted here
    if (!object->m_live)
        return nullptr; // its deletion is pending here
    // A loaded object of a main context answers from memory: its children's saves pass through it, so it knows
    // of every deletion. A list asks for its row's object at every cell it paints.
    if (object->m_loaded && !m_isChild)
        return object;
    // A fault, or an object of a child, whose row another context has deleted answers nothing.
    std::vector<QVariant> row;
    if (object->m_dirty.isEmpty() && !m_store->loadRow(object->m_pk, row))
        return nullptr;
    if (!object->m_loaded && !row.empty())
        objectWithRow(object->m_pk, object->m_entity, row);
    return object;
}

QVManagedObjectID QVManagedObjectContext::objectIDForURI(const QUrl &uri, QVError *error) const
{
    QVManagedObjectID id = QVManagedObjectID::fromURI(uri);
    auto fail = [&](const QString &why) {
        if (error)
            *error =
                QVError::make(QVError::Ordinary, QStringLiteral("The object address %1 %2.").arg(uri.toString(), why));
        return QVManagedObjectID();
    };
    if (!id.isValid())
        return fail(QStringLiteral("is not an object address"));
    if (id.storeUUID() != m_store->storeUUID())
        return fail(QStringLiteral("belongs to another store"));
    const auto *entity = m_store->entityForPk(id.pk());
    if (!entity || entity->name() != id.entityName())
        return fail(QStringLiteral("names the wrong entity"));
    return id;
}

QList<QVManagedObject *> QVManagedObjectContext::pendingObjects(bool (QVManagedObject::*test)() const) const
{
    QList<QVManagedObject *> list;
    for (auto *o : m_pending)
        if ((o->*test)())
            list.append(o);
    return list;
}

QList<QVManagedObject *> QVManagedObjectContext::insertedObjects() const
{
    return pendingObjects(&QVManagedObject::isInserted);
}

QList<QVManagedObject *> QVManagedObjectContext::updatedObjects() const
{
    return pendingObjects(&QVManagedObject::isUpdated);
}

QList<QVManagedObject *> QVManagedObjectContext::deletedObjects() const
{
    return pendingObjects(&QVManagedObject::isDeleted);
}

void QVManagedObjectContext::processPendingChanges()
{
    checkThread(__func__);
    if (m_eventObjects.isEmpty())
        return;
    QVObjectsDidChange changes;
    QList<UndoEntry> undo;
    const auto objects = std::exchange(m_eventObjects, {});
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
    if (m_undoManager && !undo.isEmpty()) {
        // One inverse per change set: undoing it restores the values of the event's start.
        QPointer<QVManagedObjectContext> self(this);
        m_undoManager->registerUndo(
            [self, undo] {
                if (self)
                    self->applyUndo(undo);
            },
            this);
    }
    if (!changes.isEmpty())
        Q_EMIT objectsDidChange(changes);
}

void QVManagedObjectContext::applyUndo(const QList<UndoEntry> &entries)
{
    m_applyingUndo = true;
    // Events already recorded belong to their own undo step.
    processPendingChanges();
    for (const auto &entry : entries) {
        auto *o = m_objects.value(entry.pk);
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
    processPendingChanges();
    m_applyingUndo = false;
    scheduleEndOfTurn();
}

QList<ObjectChange> QVManagedObjectContext::pendingStoreChanges() const
{
    QList<ObjectChange> changes;
    for (auto *o : m_pending) {
        ObjectChange change;
        change.pk = o->m_pk;
        change.entity = o->m_entity;
        if (o->isInserted()) {
            change.kind = ObjectChange::Insert;
            for (const auto &p : o->m_entity->properties()) {
                if (p.kind == PropertyRef::ToMany) {
                    loadToMany(o, p.index);
                    if (pkList(o->m_values[size_t(p.index)]).isEmpty())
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

void QVManagedObjectContext::setStoreMetadata(const QString &key, const QString &value)
{
    checkThread(__func__);
    m_pendingMetadata.insert(key, value);
}

void QVManagedObjectContext::markSaved()
{
    m_pendingMetadata.clear();
    for (auto *o : std::as_const(m_pending)) {
        o->m_inStore = o->m_live;
        o->m_dirty.clear();
        o->m_storedOld.clear();
    }
    m_pending.clear();
    m_pendingByEntity.clear();
}

bool QVManagedObjectContext::save(QVError *error)
{
    checkThread(__func__);
    processPendingChanges();
    settleEarlierSave(true);
    if (!hasChanges() && !m_earlierSave)
        return true;
    if (m_isChild) {
        const QList<ObjectChange> changes = withFailedEarlierChanges(pendingStoreChanges());
        const QHash<QString, QString> metadata = withFailedEarlierMetadata();
        bool merged = false;
        QVMainQueue::sync([this, &changes, &metadata, &merged] {
            if (QVManagedObjectContext *parent = m_parent.data()) {
                parent->mergeChildChanges(changes);
                parent->m_pendingMetadata.insert(metadata);
                merged = true;
            }
        });
        if (!merged) {
            if (error)
                *error = parentGoneError();
            return false;
        }
        markSaved();
        m_earlierSave.reset();
        return true;
    }
    const QList<ObjectChange> changes = pendingStoreChanges();
    QVObjectsDidChange saved;
    // An edit of many objects changes the same keys of each: their names are made once and shared.
    const QVEntityDescription *lastEntity = nullptr;
    QSet<int> lastDirty;
    QSet<QString> lastKeys;
    for (auto *o : std::as_const(m_pending)) {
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
    if (!m_store->save(changes, error, m_pendingMetadata))
        return false;
    markSaved();
    Q_EMIT didSave(saved);
    return true;
}

void QVManagedObjectContext::mergeChildChanges(const QList<ObjectChange> &changes)
{
    QVAssertMainThread();
    // The rows of changed objects this context has not read, in one read per entity, not one read each on the main
    // thread.
    QList<qint64> unread;
    for (const auto &change : changes)
        if (change.kind != ObjectChange::Insert)
            if (const QVManagedObject *o = m_objects.value(change.pk, nullptr); !o || !o->m_loaded)
                unread.append(change.pk);
    prefetchPks(unread, {});
    for (const auto &change : changes) {
        QVManagedObject *o = m_objects.value(change.pk);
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

void QVManagedObjectContext::forgetInverseLists(const QList<ObjectChange> &changes)
{
    // FK-read to-many lists that this context has read may now be stale: read them again when asked.
    for (const auto &change : changes)
        for (const auto &p : change.entity->properties())
            if (p.kind == PropertyRef::ToOne && change.values.contains(p.index) && !p.relationship->inverse.isEmpty())
                for (qint64 pk : {change.values.value(p.index).toLongLong()})
                    if (auto *target = m_objects.value(pk)) {
                        const auto *inv = target->m_entity->property(p.relationship->inverse);
                        if (inv && inv->kind == PropertyRef::ToMany && !target->m_values.empty() &&
                            !target->m_dirty.contains(inv->index) && !target->m_eventOld.contains(inv->index))
                            target->m_values[size_t(inv->index)] = QVariant();
                    }
}

bool QVManagedObjectContext::holdsValue(const QVManagedObject *object, const PropertyRef &p)
{
    if (!object->m_loaded)
        return false;
    if (p.kind == PropertyRef::ToMany)
        return object->m_values[size_t(p.index)].isValid();
    return !(p.attribute && p.attribute->storedApart) || object->m_apartLoaded.contains(p.index);
}

void QVManagedObjectContext::mergeStoredChanges(const StoredSave &save)
{
    QVAssertMainThread();
    // The store holds these changes already: objects here take them without becoming dirty, and each change is
    // recorded for undo and posted as if made here. Values this context changed and has not saved yet win,
    // key by key, as they do when the store is read.
    QVObjectsDidChange saved;
    for (const auto &change : save.changes) {
        const QHash<int, QVariant> storedOld = save.storedOld.value(change.pk);
        const auto &properties = change.entity->properties();
        QVManagedObject *o = m_objects.value(change.pk);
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
                const bool fromRow = readHere && m_store->loadRow(o->m_pk, row);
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

void QVManagedObjectContext::mergeStoredRows(const QVPersistentStoreCoordinator::RowChanges &rows)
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

QVManagedObject *QVManagedObjectContext::mergeStoredUpdate(const QVEntityDescription *entity, qint64 pk,
                                                           std::span<const StoredKey> keys)
{
    QVManagedObject *o = m_objects.value(pk);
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
        const bool found = m_store->loadRow(o->m_pk, row);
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

void QVManagedObjectContext::finishStoredMerge(const QVObjectsDidChange &saved)
{
    processPendingChanges();
    if (!saved.isEmpty())
        Q_EMIT didSave(saved);
    // The main context is saved after its children, with what it has of its own.
    if (hasChanges())
        roadSave()(*this);
}

QVError QVManagedObjectContext::parentGoneError()
{
    return QVError::make(
        QVError::Ordinary,
        QStringLiteral("The library was closed before this work could be saved; its changes are lost."));
}

std::function<bool(QVManagedObjectContext &)> QVManagedObjectContext::roadSave()
{
    SaveHandler handler;
    {
        QMutexLocker lock(&s_registryMutex);
        handler = saveHandler();
    }
    return [handler](QVManagedObjectContext &context) {
        if (handler)
            return handler(context);
        QVError error;
        if (context.save(&error))
            return true;
        QVLogError(QStringLiteral("Unresolved error %1").arg(error.toString()));
        return false;
    };
}

bool QVManagedObjectContext::saveToParent()
{
    QVAssertNotMainThread();
    checkThread(__func__);
    if (!m_isChild) {
        QVLogError(QStringLiteral("saveToParent on a context without parent"));
        return false;
    }
    processPendingChanges();
    // Held writes are waited for here, before the road to the main thread, where a held save would be refused.
    if ((hasChanges() || m_earlierSave) && !m_store->waitForWrites())
        QVLogWarn(QStringLiteral("The store refuses writes; this work context's save will fail"));
    // An earlier save no writer has taken yet goes with this one; one being written is waited for.
    settleEarlierSave(true);
    if (m_earlierSave && m_earlierSave->outcome == StraightSave::ParentGone) {
        QVLogError(QStringLiteral("Unresolved error %1").arg(parentGoneError().toString()));
        return false;
    }
    // After a failed earlier save its changes go with these by the road that keeps them when the store fails.
    if ((hasChanges() || m_earlierSave) && (!m_earlierSave || m_earlierSave->outcome == StraightSave::TakenBack)) {
        switch (saveStraight()) {
        case StraightSave::Stored:
            return true;
        case StraightSave::ParentGone:
            QVLogError(QStringLiteral("Unresolved error %1").arg(parentGoneError().toString()));
            return false;
        case StraightSave::Waiting:
        case StraightSave::TakenBack:
        case StraightSave::Failed:
            break;
        }
    }
    return saveThroughMain();
}

void QVManagedObjectContext::StoredSave::append(const StoredSave &later)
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

QList<ObjectChange> QVManagedObjectContext::coalesced(QList<ObjectChange> earlier, const QList<ObjectChange> &later)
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

QVManagedObjectContext::StraightSave QVManagedObjectContext::saveStraight()
{
    StraightWrite mine;
    mine.save.changes = pendingStoreChanges();
    for (auto *o : std::as_const(m_pending))
        if (!o->m_storedOld.isEmpty())
            mine.save.storedOld.insert(o->m_pk, o->m_storedOld);
    mine.metadata = m_pendingMetadata;
    // A save handed in without waiting and taken back: written with this one, an object once.
    if (m_earlierSave) {
        StoredSave both = m_earlierSave->save;
        both.append(mine.save);
        both.changes = coalesced(m_earlierSave->save.changes, mine.save.changes);
        mine.save = std::move(both);
        mine.metadata = withFailedEarlierMetadata();
    }
    // Made here, on this thread, and not by whichever thread writes the saves of all children.
    QVPersistentStoreCoordinator::prepareSearchTexts(mine.save.changes);
    {
        std::unique_lock lock(m_link->mutex);
        m_link->waiting.push_back(&mine);
        // Saves that come while another child writes wait for it and then go together: one transaction for all
        // of them instead of one each.
        while (mine.outcome == StraightSave::Waiting) {
            if (m_link->writing)
                mine.done.wait(lock);
            else
                writeStraight(*m_link, lock);
        }
    }
    if (mine.outcome == StraightSave::Stored) {
        markSaved();
        m_earlierSave.reset();
    }
    return mine.outcome;
}

void QVManagedObjectContext::saveToParentWithoutWaiting()
{
    QVAssertNotMainThread();
    checkThread(__func__);
    if (!m_isChild) {
        QVLogError(QStringLiteral("saveToParentWithoutWaiting on a context without parent"));
        return;
    }
    processPendingChanges();
    // One save at a time goes without waiting: a second one waits for the first, as any save does.
    if (m_earlierSave) {
        saveToParent();
        return;
    }
    if (!hasChanges())
        return;
    auto write = std::make_shared<StraightWrite>();
    write->save.changes = pendingStoreChanges();
    QVPersistentStoreCoordinator::prepareSearchTexts(write->save.changes);
    for (auto *o : std::as_const(m_pending))
        if (!o->m_storedOld.isEmpty())
            write->save.storedOld.insert(o->m_pk, o->m_storedOld);
    write->metadata = m_pendingMetadata;
    write->due = std::chrono::steady_clock::now() + kUnwaitedSaveDelay;
    bool schedule = false;
    {
        std::lock_guard lock(m_link->mutex);
        m_link->waiting.push_back(write.get());
        schedule = !std::exchange(m_link->flushScheduled, true);
    }
    if (schedule)
        QueueThreadPool::start(QStringLiteral("Store writes"), [link = m_link] { flushStraight(link); });
    markSaved();
    m_earlierSave = std::move(write);
}

void QVManagedObjectContext::flushStraight(const std::shared_ptr<ParentLink> &link)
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

void QVManagedObjectContext::settleEarlierSave(bool takeBack)
{
    if (!m_earlierSave)
        return;
    {
        std::unique_lock lock(m_link->mutex);
        if (m_earlierSave->outcome == StraightSave::Waiting) {
            const auto it = std::find(m_link->waiting.begin(), m_link->waiting.end(), m_earlierSave.get());
            if (it != m_link->waiting.end() && takeBack) {
                m_link->waiting.erase(it);
                m_earlierSave->outcome = StraightSave::TakenBack;
                m_link->written.notify_all();
            } else if (it != m_link->waiting.end()) {
                (*it)->due = {};
            }
        }
        while (m_earlierSave->outcome == StraightSave::Waiting) {
            if (m_link->writing)
                m_earlierSave->done.wait(lock);
            else
                writeStraight(*m_link, lock);
        }
    }
    if (m_earlierSave->outcome == StraightSave::Stored)
        m_earlierSave.reset();
}

QList<ObjectChange> QVManagedObjectContext::withFailedEarlierChanges(const QList<ObjectChange> &changes) const
{
    return m_earlierSave ? coalesced(m_earlierSave->save.changes, changes) : changes;
}

QHash<QString, QString> QVManagedObjectContext::withFailedEarlierMetadata() const
{
    if (!m_earlierSave)
        return m_pendingMetadata;
    QHash<QString, QString> metadata = m_earlierSave->metadata;
    metadata.insert(m_pendingMetadata);
    return metadata;
}

void QVManagedObjectContext::writeStraight(ParentLink &link, std::unique_lock<std::mutex> &lock)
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
        const bool written = parent->m_store->save(stored->changes, &error, metadata);
        if (written) {
            // Handed on before the next write can begin: the main context takes the saves in the order they were
            // written.
            QVMainQueue::async([link = parent->m_link, stored] {
                if (QVManagedObjectContext *main = link->parent)
                    main->mergeStoredChanges(*stored);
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

bool QVManagedObjectContext::saveThroughMain()
{
    const std::function<bool(QVManagedObjectContext &)> saveOne = roadSave();
    // The child's own changes are gathered before taking the road: only this thread touches them, and
    // the road is held for a shorter time.
    processPendingChanges();
    ChildSave mine{this, withFailedEarlierChanges(pendingStoreChanges()), withFailedEarlierMetadata()};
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
    m_earlierSave.reset();
    return mine.stored;
}

void QVManagedObjectContext::saveBatch(const std::vector<ChildSave *> &saves,
                                       const std::function<bool(QVManagedObjectContext &)> &saveOne)
{
    QVAssertMainThread();
    QList<QVManagedObjectContext *> parents;
    QList<QVManagedObjectContext *> parentOf;
    for (ChildSave *save : saves) {
        QVManagedObjectContext *parent = save->child->m_parent.data();
        parentOf.append(parent);
        if (!parent) {
            save->parentGone = true;
            continue;
        }
        if (!save->changes.isEmpty())
            parent->mergeChildChanges(save->changes);
        parent->m_pendingMetadata.insert(save->metadata);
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

std::optional<QString> QVManagedObjectContext::sqlOrder(const QVEntityDescription *entity,
                                                        const QList<QVSortDescriptor> &sort) const
{
    QStringList terms;
    for (const auto &d : sort) {
        const auto *p = entity->property(d.key);
        if (!p || !p->attribute || p->attribute->storedApart || p->attribute->type == QVAttributeType::Binary ||
            p->attribute->type == QVAttributeType::Transformable)
            return std::nullopt; // a derived key: sorted in memory
        QString term = QStringLiteral("t.") + QVPersistentStoreCoordinator::quoted(d.key);
        if (p->attribute->type == QVAttributeType::Decimal)
            term = QStringLiteral("CAST(%1 AS REAL)").arg(term);
        if (d.comparison == QVSortDescriptor::Comparison::LocalizedCaseInsensitive &&
            p->attribute->type == QVAttributeType::String)
            term += QStringLiteral(" COLLATE ") +
                    QVPersistentStoreCoordinator::quoted(QVPersistentStoreCoordinator::kLocalizedCollation);
        terms.append(term + (d.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
    }
    terms.append(QStringLiteral("t.\"Z_PK\""));
    return terms.join(QStringLiteral(", "));
}

bool QVManagedObjectContext::sortInMemory(QList<QVManagedObject *> &objects, const QList<QVSortDescriptor> &sort) const
{
    struct Keyed {
        QVManagedObject *object;
        QVariantList keys;
    };
    QList<Keyed> keyed;
    keyed.reserve(objects.size());
    for (auto *o : std::as_const(objects)) {
        Keyed k{o, {}};
        for (const auto &d : sort)
            k.keys.append(o->valueForKey(d.key).attribute);
        keyed.append(std::move(k));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [&sort](const Keyed &a, const Keyed &b) {
        for (int i = 0; i < sort.size(); ++i) {
            const int c = compareValues(a.keys[i], b.keys[i],
                                        sort[i].comparison == QVSortDescriptor::Comparison::LocalizedCaseInsensitive);
            if (c != 0)
                return sort[i].ascending ? c < 0 : c > 0;
        }
        return a.object->m_pk < b.object->m_pk;
    });
    for (int i = 0; i < keyed.size(); ++i)
        objects[i] = keyed[i].object;
    return true;
}

std::optional<QVPredicate> QVManagedObjectContext::pendingScope(const QVEntityDescription *entity,
                                                                const std::optional<QVPredicate> &predicate,
                                                                QList<QVManagedObject *> *roots) const
{
    // The rows whose answer can differ from the store's: the context's own unsaved objects of the entity, and
    // the rows whose stored links lead to an unsaved object that the predicate reads through. Every other row
    // answers in the store exactly as in memory. Objects inserted since the last save have no row and no stored
    // row links to them (a row changed to link one is itself unsaved), so they are only answered in memory:
    // naming them in the SQL would make every fetch during a large insert cost as much as the insert so far.
    QList<QVPredicate> parts;
    QVariantList own;
    for (auto *o : pendingOfKind(entity)) {
        roots->append(o);
        if (!o->isInserted())
            own.append(QVariant::fromValue(o->objectRef()));
    }
    if (!own.isEmpty())
        parts.append(
            QVPredicate::comparison(QVExpression::self(), QVPredicate::Operator::In, QVExpression::constant(own)));
    QList<QStringList> paths;
    if (predicate)
        collectKeyPaths(*predicate, paths);
    QSet<QString> done;
    for (const auto &path : std::as_const(paths)) {
        const QVEntityDescription *current = entity;
        bool toMany = false;
        QStringList prefix;
        for (qsizetype i = 0; i + 1 < path.size() && current; ++i) {
            if (path[i].startsWith(QLatin1Char('@')))
                break;
            const auto *p = current->property(path[i]);
            if (!p || !p->relationship)
                break;
            prefix.append(path[i]);
            toMany = toMany || p->kind == PropertyRef::ToMany;
            current = model().entity(p->relationship->destination);
            const QString text = prefix.join(QLatin1Char('.'));
            if (!current || done.contains(text))
                continue;
            done.insert(text);
            QVariantList linked;
            for (auto *o : pendingOfKind(current))
                if (!o->isInserted())
                    linked.append(QVariant::fromValue(o->objectRef()));
            if (!linked.isEmpty())
                parts.append(QVPredicate::comparison(
                    QVExpression::keyPath(text), QVPredicate::Operator::In, QVExpression::constant(linked), 0,
                    toMany ? QVPredicate::Modifier::Any : QVPredicate::Modifier::Direct));
        }
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.size() == 1 ? parts.first() : QVPredicate::orPredicate(parts);
}

bool QVManagedObjectContext::compileInto(QVPersistentStoreCoordinator::Query &query,
                                         const std::optional<QVPredicate> &predicate, QVError *error) const
{
    query.where.clear();
    query.bindings.clear();
    if (!predicate)
        return true;
    const auto compiled =
        PredicateSQL::compile(*predicate, *m_schema, query.entity->name(), QStringLiteral("t"), error);
    if (!compiled)
        return false;
    query.where = compiled->sql;
    query.bindings = compiled->bindings;
    return true;
}

bool QVManagedObjectContext::matchesInScope(const QVFetchRequest &request, const std::optional<QVPredicate> &scope,
                                            const QList<QVManagedObject *> &roots,
                                            const QVPersistentStoreCoordinator::Query &base,
                                            QList<QVManagedObject *> &matches, QVError *error)
{
    std::optional<QList<qint64>> pks = QList<qint64>();
    if (scope) {
        QVPersistentStoreCoordinator::Query inside = base;
        if (!compileInto(inside, scope, error))
            return false;
        pks = m_store->fetchPks(inside, error);
        if (!pks)
            return false;
    }
    const auto *entity = base.entity;
    QSet<QVManagedObject *> seen;
    auto consider = [&](QVManagedObject *o) {
        if (!o || !o->m_live || seen.contains(o))
            return;
        if (request.includesSubentities ? !o->m_entity->isKindOf(entity->name()) : o->m_entity != entity)
            return;
        seen.insert(o);
        if (!request.predicate || request.predicate->evaluate(*o))
            matches.append(o);
    };
    for (qint64 pk : *pks)
        consider(objectForPk(pk));
    for (auto *o : roots)
        consider(o);
    return true;
}

bool QVManagedObjectContext::splitByPendingChanges(const QVFetchRequest &request, const QVEntityDescription *entity,
                                                   QVPersistentStoreCoordinator::Query &query,
                                                   QList<QVManagedObject *> &matches, QVError *error,
                                                   QVPersistentStoreCoordinator::Query *inScope)
{
    query.entity = entity;
    query.includeSubentities = request.includesSubentities;
    QList<QVManagedObject *> roots;
    const std::optional<QVPredicate> scope =
        request.includesPendingChanges ? pendingScope(entity, request.predicate, &roots) : std::nullopt;
    // Rows outside the scope of the unsaved changes are answered by the store alone (the query)...
    std::optional<QVPredicate> outside = request.predicate;
    if (scope && inScope) {
        // ...as the rows of the predicate less those inside the scope, for a caller that can subtract: a
        // negated scope can use no index, so it would read every row of the table.
        inScope->entity = entity;
        inScope->includeSubentities = request.includesSubentities;
        if (!compileInto(*inScope, request.predicate ? QVPredicate::andPredicate({*request.predicate, *scope}) : *scope,
                         error))
            return false;
    } else if (scope) {
        outside = request.predicate ? QVPredicate::andPredicate({*request.predicate, QVPredicate::notPredicate(*scope)})
                                    : QVPredicate::notPredicate(*scope);
    }
    if (!compileInto(query, outside, error))
        return false;
    // ...and rows inside it on their values in memory (the matches).
    return (!scope && roots.isEmpty()) || matchesInScope(request, scope, roots, query, matches, error);
}

std::optional<QList<QVManagedObject *>>
QVManagedObjectContext::fetchObjects(const QVFetchRequest &request, bool forCount, qint64 *storeCount, QVError *error)
{
    checkThread(__func__);
    const auto *entity = model().entity(request.entityName);
    if (!entity) {
        if (error)
            *error = QVError::make(QVError::Ordinary, QStringLiteral("No entity \"%1\"").arg(request.entityName));
        return std::nullopt;
    }
    QVPersistentStoreCoordinator::Query query;
    QVPersistentStoreCoordinator::Query inScope;
    const bool counting = forCount && storeCount;
    QList<QVManagedObject *> matches;
    if (!splitByPendingChanges(request, entity, query, matches, error, counting ? &inScope : nullptr))
        return std::nullopt;
    if (counting) {
        const auto n = m_store->count(query, error, inScope.entity ? &inScope : nullptr);
        if (!n)
            return std::nullopt;
        const qint64 total = *n + matches.size();
        *storeCount = request.fetchLimit > 0 ? std::min<qint64>(total, request.fetchLimit) : total;
        return QList<QVManagedObject *>{};
    }
    const auto order = sqlOrder(entity, request.sortDescriptors);
    if (order) {
        query.orderBy = *order;
        query.limit = request.fetchLimit;
    }
    QList<std::vector<QVariant>> rows;
    const bool faults = request.returnsObjectsAsFaults;
    const auto pks = m_store->fetchPks(query, error, faults ? nullptr : &rows);
    if (!pks)
        return std::nullopt;
    QList<QVManagedObject *> objects;
    objects.reserve(pks->size() + matches.size());
    for (qsizetype i = 0; i < pks->size(); ++i)
        if (auto *o = faults ? objectForPk(pks->at(i)) : objectWithRow(pks->at(i), entity, rows[i]))
            objects.append(o);
    if (!order || !matches.isEmpty()) {
        objects.append(matches);
        sortInMemory(objects, request.sortDescriptors);
        if (request.fetchLimit > 0 && objects.size() > request.fetchLimit)
            objects.resize(request.fetchLimit);
    }
    if (storeCount)
        *storeCount = objects.size();
    if (objects.size() > kTrimAfterFetchOf)
        scheduleTrim();
    return objects;
}

std::optional<QList<QVManagedObject *>> QVManagedObjectContext::fetch(const QVFetchRequest &request, QVError *error)
{
    return fetchObjects(request, false, nullptr, error);
}

std::optional<QList<QVManagedObjectID>> QVManagedObjectContext::fetchObjectIDs(const QVFetchRequest &request,
                                                                               QVError *error)
{
    const auto *entity = model().entity(request.entityName);
    bool ownKeys = true;
    const bool clean = entity && (!request.includesPendingChanges || m_pending.isEmpty());
    const auto order = entity ? sqlOrder(entity, request.sortDescriptors) : std::nullopt;
    QList<QVManagedObjectID> ids;
    if (clean && order) {
        // Straight from the store: no object is made.
        QVPersistentStoreCoordinator::Query query;
        query.entity = entity;
        query.includeSubentities = request.includesSubentities;
        if (request.predicate) {
            const auto compiled =
                PredicateSQL::compile(*request.predicate, *m_schema, entity->name(), QStringLiteral("t"), error);
            if (!compiled)
                return std::nullopt;
            query.where = compiled->sql;
            query.bindings = compiled->bindings;
        }
        query.orderBy = *order;
        query.limit = request.fetchLimit;
        const auto pks = m_store->fetchPks(query, error);
        if (!pks)
            return std::nullopt;
        ids.reserve(pks->size());
        const QString uuid = m_store->storeUUID();
        for (qint64 pk : *pks)
            ids.append(QVManagedObjectID(uuid, m_store->entityForPk(pk)->name(), pk));
        return ids;
    }
    Q_UNUSED(ownKeys)
    const auto objects = fetch(request, error);
    if (!objects)
        return std::nullopt;
    for (auto *o : *objects)
        ids.append(o->objectID());
    return ids;
}

std::optional<qint64> QVManagedObjectContext::count(const QVFetchRequest &request, QVError *error)
{
    qint64 n = 0;
    if (!fetchObjects(request, true, &n, error))
        return std::nullopt;
    return n;
}

std::optional<QList<QPair<QVariant, qint64>>> QVManagedObjectContext::countGrouped(const QVFetchRequest &request,
                                                                                   const QString &key, QVError *error)
{
    auto grouped = countGrouped(request, QStringList{key}, error);
    if (!grouped)
        return std::nullopt;
    return grouped->takeFirst();
}

std::optional<QList<QList<QPair<QVariant, qint64>>>>
QVManagedObjectContext::countGrouped(const QVFetchRequest &request, const QStringList &keys, QVError *error)
{
    checkThread(__func__);
    const auto *entity = model().entity(request.entityName);
    QList<const PropertyRef *> properties;
    QList<QVPersistentStoreCoordinator::GroupKey> groupKeys;
    for (const QString &key : keys) {
        const auto *p = entity ? entity->property(key) : nullptr;
        QVPersistentStoreCoordinator::GroupKey groupKey;
        if (p && p->kind == PropertyRef::ToMany)
            groupKey.joinTable = m_store->joinTable(entity, *p->relationship, &groupKey.joinSource);
        else
            groupKey.column = key;
        if (!p || (p->kind == PropertyRef::ToMany && groupKey.joinTable.isEmpty()) ||
            (p->attribute && p->attribute->storedApart)) {
            if (error)
                *error = QVError::make(QVError::Ordinary,
                                       QStringLiteral("Cannot group %1 by \"%2\"").arg(request.entityName, key));
            return std::nullopt;
        }
        properties.append(p);
        groupKeys.append(groupKey);
    }
    QVPersistentStoreCoordinator::Query query;
    QList<QVManagedObject *> matches;
    if (!splitByPendingChanges(request, entity, query, matches, error))
        return std::nullopt;
    // One stored key alone is grouped by SQL along an index led by it; several keys, or a to-many one (counted
    // per related object through its join table, the objects without any in the group of nil), in one scan.
    std::optional<QList<QList<QPair<QVariant, qint64>>>> grouped;
    if (groupKeys.size() == 1 && groupKeys.first().joinTable.isEmpty()) {
        const auto one = m_store->countGrouped(
            query, QStringLiteral("t.") + QVPersistentStoreCoordinator::quoted(groupKeys.first().column), error);
        if (one)
            grouped = QList<QList<QPair<QVariant, qint64>>>{*one};
    } else {
        grouped = m_store->countGroupedAll(query, groupKeys, error);
    }
    if (!grouped)
        return std::nullopt;

    QList<QList<QPair<QVariant, qint64>>> result;
    result.reserve(keys.size());
    for (int k = 0; k < keys.size(); ++k) {
        const PropertyRef *p = properties[k];
        // The store gives one row per stored value; the unsaved objects join those groups or make new ones.
        QList<QPair<QVariant, qint64>> rows;
        rows.reserve((*grouped)[k].size());
        for (const auto &[value, n] : (*grouped)[k])
            rows.append({p->attribute ? QVPersistentStoreCoordinator::fromSql(p->attribute->type, value) : value, n});
        if (!matches.isEmpty())
            addUnsaved(rows, *p, keys[k], matches);
        result.append(rows);
    }
    return result;
}

void QVManagedObjectContext::addUnsaved(QList<QPair<QVariant, qint64>> &rows, const PropertyRef &p, const QString &key,
                                        const QList<QVManagedObject *> &matches)
{
    const QVAttributeType type = p.attribute ? p.attribute->type : QVAttributeType::Integer64;
    auto slotId = [type](const QVariant &v) {
        return v.isValid() ? QStringLiteral("v") + QVPersistentStoreCoordinator::toSql(type, v).toString()
                           : QStringLiteral("n");
    };
    QHash<QString, int> slot;
    for (int i = 0; i < rows.size(); ++i)
        slot.insert(slotId(rows[i].first), i);
    auto add = [&](const QVariant &v, qint64 n) {
        const QString id = slotId(v);
        if (!slot.contains(id)) {
            slot.insert(id, int(rows.size()));
            rows.append({v, 0});
        }
        rows[slot.value(id)].second += n;
    };
    for (auto *o : matches) {
        o->ensureLoaded();
        if (p.kind == PropertyRef::ToMany) {
            const auto targets = o->toMany(key);
            for (auto *target : targets)
                add(QVariant(target->m_pk), 1);
            if (targets.isEmpty())
                add(QVariant(), 1);
            continue;
        }
        add(o->m_values[size_t(p.index)], 1);
    }
}
