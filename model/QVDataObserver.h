#pragma once
// Follows the changes of a library's main context: every changed key of every changed object becomes a call of
// the method "<key>ChangedIn<Entity>:" (and every inserted or deleted object of "insertedOrRemovedIn<Entity>:"),
// looked up for the object's entity and each of its superentities; subclasses register the methods they answer.
// Window updates are requested through scheduleNotificationName, which posts each name once 0.1 s after the
// last request, so a burst of changes costs one update.

#include "model/QVOrdaloUtil.h"

#include "platform/store/QVEntityDescription.h"
#include "platform/store/QVManagedObjectContext.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <functional>

class QVDataObserver : public QVOrdaloUtil {
    Q_OBJECT
public:
    using Method = std::function<void(QVManagedObject *object)>;
    static constexpr int kCoalescingDelayMs = 100;

    explicit QVDataObserver(QObject *parent = nullptr);
    ~QVDataObserver() override;

    // The names waiting to be posted.
    QSet<QString> scheduledNotificationNames() const { return m_scheduledNotificationNames; }

    // The change handler of the main context (main thread only; changes seen elsewhere are ignored).
    void changes(const QVObjectsDidChange &changes);
    // Adds the name and moves the pending post to 0.1 s from now.
    void scheduleNotificationName(const QString &name);
    // Posts every waiting name once, with no object.
    void fireNotifications();

    static QString changedMethodName(const QString &key, const QString &entityName);
    static QString insertedOrRemovedMethodName(const QString &entityName);

protected:
    // Observes the main context of the bound library (a QVLibrary), or the bound object itself when it is a
    // context (work without a library document).
    void addObservers() override;
    void removeObservers() override;
    void respondTo(const QString &methodName, Method method);

private:
    void perform(QVManagedObject *object, const std::function<QString(const QString &entityName)> &methodName);
    // The entity's properties whose changes a method answers (for the entity or a superentity).
    const QList<PropertyRef> &answeredProperties(const QVEntityDescription *entity);
    // Whether an inserted object holds a value there (an empty list holds none).
    static bool holdsValue(const QVManagedObject *object, const PropertyRef &property);

    QHash<QString, Method> m_methods;
    QHash<const QVEntityDescription *, QList<PropertyRef>> m_answeredProperties;
    QSet<QString> m_scheduledNotificationNames;
    QTimer m_fireTimer;
    QPointer<QVManagedObjectContext> m_context;
    QMetaObject::Connection m_connection;
};
