// The context's registry of objects: the entity classes and save handler installed by the model, the context's
// making and end, its objects by key (faults until read), their trim back to faults, and the objects of IDs and
// addresses. Its other concerns each have a source of their own (QVManagedObjectContext<Concern>.cpp).
#include "platform/store/QVManagedObjectContext.h"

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
