// The context's registry of objects: the entity classes and save handler installed by the model, the context's
// making and end, its objects by key (faults until read), their trim back to faults, and the objects of IDs and
// addresses. Its other concerns each have a source of their own (QVManagedObjectContext<Concern>.cpp).
#include "platform/store/QVManagedObjectContext_p.h"

#include "platform/store/QVBaseUndoManager.h"
#include "platform/store/StorePredicateSchema_p.h"

#include "kit/Assert.h"
#include "kit/Log.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QTimer>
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
} // namespace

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

QVManagedObjectContextPrivate::QVManagedObjectContextPrivate(QVManagedObjectContext *context,
                                                             std::shared_ptr<QVPersistentStoreCoordinator> store)
    : store(std::move(store)), thread(QThread::currentThread()), q(context)
{
    registerMetaTypes();
    schema = std::make_unique<StorePredicateSchema>(*this->store);
}

QVManagedObjectContextPrivate::~QVManagedObjectContextPrivate() = default;

QVManagedObjectContext::QVManagedObjectContext(std::shared_ptr<QVPersistentStoreCoordinator> coordinator)
    : d(std::make_unique<QVManagedObjectContextPrivate>(this, std::move(coordinator)))
{
    QVAssertMainThread();
    d->link = std::make_shared<QVManagedObjectContextPrivate::ParentLink>();
    d->link->parent = this;
}

QVManagedObjectContext::QVManagedObjectContext(QVManagedObjectContext *parent)
    : d(std::make_unique<QVManagedObjectContextPrivate>(this, parent->d->store))
{
    d->parent = parent;
    d->link = parent->d->link;
    d->isChild = true;
}

QVManagedObjectContext::~QVManagedObjectContext()
{
    if (!d->isChild) {
        // Waits for a children's write in progress; later ones find no parent and write nothing.
        std::unique_lock lock(d->link->mutex);
        d->link->written.wait(lock, [this] { return !d->link->writing; });
        d->link->parent = nullptr;
    } else if (d->earlierSave) {
        // Its owner went without a last save: the changes handed in are written (or known lost) before it goes.
        d->settleEarlierSave(false);
        if (d->earlierSave)
            QVLogError(QStringLiteral("A work context went before its failed save could be made again"));
    }
    if (d->undoManager)
        d->undoManager->removeAllActionsWithTarget(this);
    qDeleteAll(d->objectsByPk);
}

QVManagedObjectContext::ConcurrencyType QVManagedObjectContext::concurrencyType() const
{
    return d->isChild ? ConcurrencyType::PrivateQueue : ConcurrencyType::MainQueue;
}

QVManagedObjectContext *QVManagedObjectContext::parentContext() const
{
    return d->parent.data();
}

QVPersistentStoreCoordinator *QVManagedObjectContext::persistentStoreCoordinator() const
{
    return d->store.get();
}

std::shared_ptr<QVPersistentStoreCoordinator> QVManagedObjectContext::sharedCoordinator() const
{
    return d->store;
}

const QVManagedObjectModel &QVManagedObjectContext::model() const
{
    return d->store->model();
}

QVBaseUndoManager *QVManagedObjectContext::undoManager() const
{
    return d->undoManager;
}

void QVManagedObjectContext::setSavesAtEndOfTurn(bool on)
{
    d->savesAtEndOfTurn = on;
}

bool QVManagedObjectContext::hasChanges() const
{
    return !d->pending.isEmpty() || !d->pendingMetadata.isEmpty();
}

void QVManagedObjectContext::setUndoManager(QVBaseUndoManager *manager)
{
    QVAssertMsg(!d->isChild, QStringLiteral("Only the main context records undo"));
    if (d->undoManager)
        disconnect(d->undoManager, &QVBaseUndoManager::aboutToUndoOrRedo, this, nullptr);
    d->undoManager = manager;
    if (manager)
        connect(manager, &QVBaseUndoManager::aboutToUndoOrRedo, this, [this] {
            if (!d->applyingUndo)
                processPendingChanges();
        });
}

void QVManagedObjectContextPrivate::checkThread(const char *function) const
{
    // A context is confined to the thread that made it.
    if (QThread::currentThread() != thread)
        QVLogError(QStringLiteral("Context used off its thread in %1").arg(QString::fromLatin1(function)));
}

QVManagedObjectID QVManagedObjectContext::objectIDForPk(qint64 pk) const
{
    const auto *entity = d->store->entityForPk(pk);
    return entity ? QVManagedObjectID(d->store->storeUUID(), entity->name(), pk) : QVManagedObjectID();
}

QVManagedObject *QVManagedObjectContextPrivate::makeObject(const QVEntityDescription *entity, qint64 pk)
{
    ObjectFactory factory;
    {
        QMutexLocker lock(&s_registryMutex);
        factory = factories().value(entity->name());
    }
    auto *object = factory ? factory() : new QVManagedObject;
    object->m_entity = entity;
    object->m_context = q;
    object->m_pk = pk;
    // Values come with the insert or the first read: a fault holds none.
    objectsByPk.insert(pk, object);
    return object;
}

QVManagedObject *QVManagedObjectContextPrivate::objectForPk(qint64 pk)
{
    if (auto *o = objectsByPk.value(pk))
        return (o->m_live || o->m_inStore) ? o : nullptr;
    const auto *entity = store->entityForPk(pk);
    if (!entity)
        return nullptr;
    auto *object = makeObject(entity, pk);
    object->m_inStore = true; // a fault: read when first touched
    return object;
}

void QVManagedObjectContextPrivate::load(QVManagedObject *object) const
{
    if (object->m_loaded)
        return;
    object->m_loaded = true;
    ensureSlots(object);
    std::vector<QVariant> values;
    if (!object->m_inStore || !store->loadRow(object->m_pk, values))
        return;
    // Values changed in this context win over the store's, key by key.
    for (size_t i = 0; i < values.size(); ++i)
        if (!object->m_dirty.contains(int(i)) && !object->m_eventOld.contains(int(i)))
            object->m_values[i] = values[i];
    object->awakeFromFetch();
}

void QVManagedObjectContextPrivate::ensureSlots(QVManagedObject *object)
{
    if (object->m_values.empty())
        object->m_values.resize(size_t(object->m_entity->propertyCount()));
}

void QVManagedObjectContextPrivate::scheduleTrim()
{
    if (isChild)
        return;
    if (trimScheduled) {
        trimAgain = trimAgain || !trimQueue.isEmpty();
        return;
    }
    trimScheduled = true;
    QMetaObject::invokeMethod(
        q, [this] { trim(); }, Qt::QueuedConnection);
}

void QVManagedObjectContextPrivate::trim()
{
    // The main context lives as long as the library: after a large fetch its objects go back to faults, so the
    // values of every document once listed are not held for good. Objects stay valid and read again when used.
    // A few milliseconds a turn: letting go of the values of 10,000 documents and what they reach at once held
    // the window for tens of milliseconds. Objects live as long as the context, so the queue stays valid.
    if (trimNext >= trimQueue.size()) {
        trimQueue.clear();
        trimNext = 0;
        for (auto *o : std::as_const(objectsByPk))
            if (o->m_loaded)
                trimQueue.append(o);
    }
    constexpr qsizetype kCheckEvery = 256;
    constexpr qint64 kTurnNanoseconds = 5'000'000;
    QElapsedTimer turn;
    turn.start();
    while (trimNext < trimQueue.size()) {
        auto *o = trimQueue.at(trimNext++);
        if (o->m_loaded && o->m_live && o->m_inStore && !o->m_inEvent && o->m_dirty.isEmpty() &&
            o->m_eventOld.isEmpty() && !pending.contains(o)) {
            std::vector<QVariant>().swap(o->m_values);
            o->m_apartLoaded.clear();
            o->m_loaded = false;
        }
        if (trimNext % kCheckEvery == 0 && turn.nsecsElapsed() >= kTurnNanoseconds)
            break;
    }
    if (trimNext < trimQueue.size() || std::exchange(trimAgain, false)) {
        // A timer, not a posted call, so that the window's input is served between two turns.
        QTimer::singleShot(0, q, [this] { trim(); });
        return;
    }
    trimQueue.clear();
    trimNext = 0;
    trimScheduled = false;
}

QList<QVManagedObject *> QVManagedObjectContext::existingObjects(const QList<QVManagedObjectID> &ids,
                                                                 const QStringList &keyPaths)
{
    d->checkThread(__func__);
    QSet<qint64> faults;
    for (const QVManagedObjectID &id : ids)
        if (const QVManagedObject *object = d->objectsByPk.value(id.pk(), nullptr); !object || !object->m_loaded)
            faults.insert(id.pk());
    prefetch(ids, keyPaths);
    QList<QVManagedObject *> objects;
    objects.reserve(ids.size());
    for (const QVManagedObjectID &id : ids) {
        QVManagedObject *object = d->objectsByPk.value(id.pk(), nullptr);
        // A fault just read is known to exist (a child's existingObject would read its row once more); anything
        // else answers as existingObject does.
        const bool justRead = object && object->m_loaded && object->m_live && object->m_inStore &&
                              faults.contains(id.pk()) && id.storeUUID() == d->store->storeUUID() &&
                              object->m_entity->name() == id.entityName();
        if (QVManagedObject *found = justRead ? object : existingObject(id))
            objects.append(found);
    }
    return objects;
}

QList<QVManagedObject *> QVManagedObjectContext::existingFaults(const QList<QVManagedObjectID> &ids)
{
    d->checkThread(__func__);
    if (d->isChild)
        return existingObjects(ids);
    // The faults whose rows are asked after, by entity: a loaded object of a main context answers from memory,
    // and one changed here answers as existingObject does.
    QHash<const QVEntityDescription *, QList<qint64>> asked;
    QSet<qint64> askedPks;
    for (const QVManagedObjectID &id : ids) {
        if (!id.isValid() || id.storeUUID() != d->store->storeUUID())
            continue;
        const QVManagedObject *object = d->objectsByPk.value(id.pk(), nullptr);
        if (object ? (!object->m_loaded && object->m_inStore && object->m_dirty.isEmpty()) : true)
            if (const QVEntityDescription *entity = object ? object->m_entity : d->store->entityForPk(id.pk())) {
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
        if (const auto found = d->store->fetchPks(query, nullptr))
            stored.unite(QSet<qint64>(found->cbegin(), found->cend()));
        else
            unknown.unite(QSet<qint64>(it.value().cbegin(), it.value().cend()));
    }
    QList<QVManagedObject *> objects;
    objects.reserve(ids.size());
    for (const QVManagedObjectID &id : ids) {
        QVManagedObject *object = nullptr;
        if (!askedPks.contains(id.pk()) || unknown.contains(id.pk()) || id.storeUUID() != d->store->storeUUID()) {
            object = existingObject(id);
        } else if (stored.contains(id.pk())) {
            object = d->objectForPk(id.pk());
            if (object && (!object->m_live || object->m_entity->name() != id.entityName()))
                object = nullptr;
        }
        if (object)
            objects.append(object);
    }
    return objects;
}

QVManagedObject *QVManagedObjectContext::existingObject(const QVManagedObjectID &id, QVError *error)
{
    d->checkThread(__func__);
    if (!id.isValid() || id.storeUUID() != d->store->storeUUID()) {
        if (error)
            *error = QVError::make(QVError::Ordinary, QStringLiteral("The object belongs to another store."));
        return nullptr;
    }
    auto *object = d->objectForPk(id.pk());
    if (!object || object->m_entity->name() != id.entityName())
        return nullptr;
    if (!object->m_inStore)
        return object; // inserted here
    if (!object->m_live)
        return nullptr; // its deletion is pending here
    // A loaded object of a main context answers from memory: its children's saves pass through it, so it knows
    // of every deletion. A list asks for its row's object at every cell it paints.
    if (object->m_loaded && !d->isChild)
        return object;
    // A fault, or an object of a child, whose row another context has deleted answers nothing.
    std::vector<QVariant> row;
    if (object->m_dirty.isEmpty() && !d->store->loadRow(object->m_pk, row))
        return nullptr;
    if (!object->m_loaded && !row.empty())
        d->objectWithRow(object->m_pk, object->m_entity, row);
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
    if (id.storeUUID() != d->store->storeUUID())
        return fail(QStringLiteral("belongs to another store"));
    const auto *entity = d->store->entityForPk(id.pk());
    if (!entity || entity->name() != id.entityName())
        return fail(QStringLiteral("names the wrong entity"));
    return id;
}

std::function<bool(QVManagedObjectContext &)> QVManagedObjectContextPrivate::roadSave()
{
    QVManagedObjectContext::SaveHandler handler;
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
