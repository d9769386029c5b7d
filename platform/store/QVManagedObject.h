#pragma once
// One object of a context: its values by key, relationships kept in step with their inverses, and
// the hooks entity classes override (insert, fetch, change, deletion, derived keys). Owned by its
// context and valid for the context's lifetime; used only on the context's thread.

#include "platform/store/QVManagedObjectID.h"

#include "platform/predicate/KeyValueSource.h"

#include <QHash>
#include <QSet>
#include <QVariant>
#include <vector>

class QVEntityDescription;
class QVManagedObjectContext;
struct PropertyRef;

class QVManagedObject : public KeyValueSource {
public:
    QVManagedObject();
    ~QVManagedObject() override;
    QVManagedObject(const QVManagedObject &) = delete;
    QVManagedObject &operator=(const QVManagedObject &) = delete;

    QVManagedObjectID objectID() const;
    const QVEntityDescription *entity() const { return m_entity; }
    QString entityName() const;
    // Nil once the object's deletion has been saved.
    QVManagedObjectContext *managedObjectContext() const;

    bool isInserted() const { return m_live && !m_inStore; }
    bool isDeleted() const { return m_inStore && !m_live; }
    bool isUpdated() const { return m_live && m_inStore && !m_dirty.isEmpty(); }
    bool hasChanges() const { return isInserted() || isDeleted() || isUpdated(); }
    bool isFault() const { return !m_loaded; }
    // Keys changed since the last save.
    QSet<QString> changedKeys() const;

    // Attributes: nil is an invalid QVariant; the null object is stored as nil.
    QVariant value(const QString &key) const;
    void setValue(const QString &key, const QVariant &value);
    QVManagedObject *toOne(const QString &key) const;
    void setToOne(const QString &key, QVManagedObject *target);
    QList<QVManagedObject *> toMany(const QString &key) const;
    void setToMany(const QString &key, const QList<QVManagedObject *> &targets);
    void addToMany(const QString &key, QVManagedObject *target);
    void removeFromMany(const QString &key, QVManagedObject *target);

    // KeyValueSource: stored keys; entity classes add their derived keys by overriding.
    ObjectRef objectRef() const override;
    Value valueForKey(const QString &key) const override;

protected:
    // Hooks. Changes made in awakeFromInsert are part of the insert.
    virtual void awakeFromInsert() {}
    virtual void awakeFromFetch() {}
    virtual void willChangeValueForKey(const QString &key) { Q_UNUSED(key) }
    virtual void didChangeValueForKey(const QString &key) { Q_UNUSED(key) }
    virtual void prepareForDeletion() {}

private:
    friend class QVManagedObjectContext;
    friend class QVManagedObjectContextPrivate;
    const PropertyRef *propertyOrWarn(const QString &key, int kindMask) const;
    void ensureLoaded() const;

    const QVEntityDescription *m_entity = nullptr;
    QVManagedObjectContext *m_context = nullptr;
    qint64 m_pk = 0;
    // Attributes; to-one as qint64 pk (invalid: none); to-many as QList<qint64> (invalid: not read yet).
    mutable std::vector<QVariant> m_values;
    mutable QSet<int> m_apartLoaded;
    mutable bool m_loaded = false;
    bool m_inStore = false;
    bool m_live = true;
    QSet<int> m_dirty;               // since the last save
    QHash<int, QVariant> m_eventOld; // values before the first change of the current event
    // A child's: the values the store held before the first change since the last save, for the main context's
    // undo when it has not read the object itself.
    QHash<int, QVariant> m_storedOld;
    bool m_eventInserted = false;
    bool m_eventDeleted = false;
    bool m_inEvent = false;
};

Q_DECLARE_METATYPE(QVManagedObject *)
