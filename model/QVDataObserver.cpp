#include "model/QVDataObserver.h"

#include "model/QVLibrary.h"

#include "platform/notify/QVNotificationCenter.h"
#include "platform/store/QVEntityDescription.h"

#include "kit/Assert.h"
#include "kit/Log.h"

QVDataObserver::QVDataObserver(QObject *parent) : QVOrdaloUtil(parent)
{
    m_fireTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the delay is a promise to the window.
    m_fireTimer.setTimerType(Qt::PreciseTimer);
    m_fireTimer.setInterval(kCoalescingDelayMs);
    connect(&m_fireTimer, &QTimer::timeout, this, &QVDataObserver::fireNotifications);
}

QVDataObserver::~QVDataObserver()
{
    releaseLibrary();
}

QString QVDataObserver::changedMethodName(const QString &key, const QString &entityName)
{
    return QStringLiteral("%1ChangedIn%2:").arg(key, entityName);
}

QString QVDataObserver::insertedOrRemovedMethodName(const QString &entityName)
{
    return QStringLiteral("insertedOrRemovedIn%1:").arg(entityName);
}

void QVDataObserver::respondTo(const QString &methodName, Method method)
{
    m_methods.insert(methodName, std::move(method));
    m_answeredProperties.clear();
}

const QList<PropertyRef> &QVDataObserver::answeredProperties(const QVEntityDescription *entity)
{
    auto found = m_answeredProperties.find(entity);
    if (found != m_answeredProperties.end())
        return *found;
    QList<PropertyRef> answered;
    for (const PropertyRef &property : entity->properties()) {
        for (const QVEntityDescription *e = entity; e; e = e->superentity()) {
            if (m_methods.contains(changedMethodName(property.name(), e->name()))) {
                answered.append(property);
                break;
            }
        }
    }
    return *m_answeredProperties.insert(entity, answered);
}

bool QVDataObserver::holdsValue(const QVManagedObject *object, const PropertyRef &property)
{
    switch (property.kind) {
    case PropertyRef::ToOne:
        return object->toOne(property.name()) != nullptr;
    case PropertyRef::ToMany:
        return !object->toMany(property.name()).isEmpty();
    case PropertyRef::Attribute:
        // A long text is read apart from its row: not read for this, taken as held.
        return property.attribute->storedApart || object->value(property.name()).isValid();
    }
    return true;
}

void QVDataObserver::addObservers()
{
    auto *context = qobject_cast<QVManagedObjectContext *>(library());
    if (!context) {
        if (auto *lib = qobject_cast<QVLibrary *>(library()))
            context = lib->moc();
    }
    if (!context) {
        QVLogWarn(QStringLiteral("DataObserver: the library has no open store"));
        return;
    }
    m_context = context;
    // Queued connections would let a change arrive after unbinding; the context signals on the main thread.
    m_connection = connect(context, &QVManagedObjectContext::objectsDidChange, this, &QVDataObserver::changes,
                           Qt::DirectConnection);
}

void QVDataObserver::removeObservers()
{
    disconnect(m_connection);
    m_connection = {};
    m_context = nullptr;
    // A library that goes away gets no late updates.
    m_fireTimer.stop();
    m_scheduledNotificationNames.clear();
}

void QVDataObserver::perform(QVManagedObject *object,
                             const std::function<QString(const QString &entityName)> &methodName)
{
    for (const QVEntityDescription *entity = object->entity(); entity; entity = entity->superentity()) {
        const QString name = methodName(entity->name());
        const auto method = m_methods.constFind(name);
        if (method == m_methods.constEnd())
            continue;
        QVLogVerbose(QStringLiteral("DataObserver executed: %1").arg(name));
        (*method)(object);
    }
}

void QVDataObserver::changes(const QVObjectsDidChange &changes)
{
    if (!qv::isMainThread())
        return;
    QSet<QVManagedObject *> seen;
    for (auto *object : std::as_const(changes.updated)) {
        if (!object || seen.contains(object) || !changes.changedKeys.contains(object))
            continue;
        seen.insert(object);
        const QSet<QString> keys = changes.changedKeys.value(object);
        for (const QString &key : keys)
            perform(object, [&key](const QString &entity) { return changedMethodName(key, entity); });
    }
    // An inserted object changed every key it holds a value in (the store reports no keys for it): a document an
    // import brings in changes the sidebar's counts and journal as a date or a sender set later would.
    for (auto *object : std::as_const(changes.inserted)) {
        if (!object || seen.contains(object))
            continue;
        seen.insert(object);
        for (const PropertyRef &property : answeredProperties(object->entity())) {
            if (!holdsValue(object, property))
                continue;
            const QString key = property.name();
            perform(object, [&key](const QString &entity) { return changedMethodName(key, entity); });
        }
    }
    QList<QVManagedObject *> insertedOrRemoved = changes.inserted;
    insertedOrRemoved += changes.deleted;
    for (auto *object : std::as_const(insertedOrRemoved)) {
        if (object)
            perform(object, [](const QString &entity) { return insertedOrRemovedMethodName(entity); });
    }
}

void QVDataObserver::scheduleNotificationName(const QString &name)
{
    m_scheduledNotificationNames.insert(name);
    m_fireTimer.start(); // restarts: the names wait for 0.1 s without a further request
}

void QVDataObserver::fireNotifications()
{
    QVAssertMainThread();
    const QSet<QString> names = std::exchange(m_scheduledNotificationNames, {});
    for (const QString &name : names) {
        QVLogVerbose(QStringLiteral("Fire %1").arg(name));
        QVNotificationCenter::defaultCenter().post(name);
    }
}
