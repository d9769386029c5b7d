#pragma once
// One node of the library window's sidebar: its identifier ("all", "filter/inbox", "journal/2021/3", an entity's
// uid), title, icon, the predicate of its documents and the one its badge counts. Nodes are values made by the
// tree factory, possibly on a background lane, and handed to the main thread as a whole tree; after that only
// `badge`, `count` and the resolved `entity` change, on the main thread. The kinds below differ in what they do
// with documents dropped on them and in how their badge can be counted together with their siblings'.

#include "platform/predicate/QVPredicate.h"
#include "platform/store/QVManagedObjectID.h"
#include "platform/store/QVSortDescriptor.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class BaseEntity;
class QMimeData;
class QVManagedObjectContext;
class QVTreeObject;

using QVTreeObjectPtr = std::shared_ptr<QVTreeObject>;
using QVTreeNodes = QList<QVTreeObjectPtr>;

// How a badge can be counted in one grouped pass with its siblings': the documents of `base` grouped by the
// stored `key` (a to-one, the tags, or a date attribute), of which this node takes the group `value` (a pk; none:
// the documents without one) or, for a date key, the values in [from, to).
struct BadgeGroup {
    QString key;
    QVPredicate base;
    std::optional<qint64> value;
    qint64 fromMs = 0;
    qint64 toMs = 0;
    bool isDateRange = false;
};

class QVTreeObject {
public:
    explicit QVTreeObject(const QString &title = {});
    virtual ~QVTreeObject();
    QVTreeObject(const QVTreeObject &) = delete;
    QVTreeObject &operator=(const QVTreeObject &) = delete;

    template <class T = QVTreeObject> static std::shared_ptr<T> nodeWithTitle(const QString &title)
    {
        return std::make_shared<T>(title);
    }

    // The kind's class name, as the window's layouts and logs name it.
    virtual QString className() const { return QStringLiteral("QVTreeObject"); }

    const QVTreeNodes &children() const { return m_children; }
    void setChildren(QVTreeNodes children) { m_children = std::move(children); }
    void addChild(QVTreeObjectPtr child) { m_children.append(std::move(child)); }
    bool isLeaf() const { return m_children.isEmpty(); }

    // The identifier; the title while none is set.
    QString uid() const { return m_uid.isNull() ? m_title : m_uid; }
    QString storedUid() const { return m_uid; }
    void setUid(const QString &uid) { m_uid = uid; }
    virtual QString hashString() const { return uid(); }

    bool isSourceGroup() const { return m_sourceGroup; }
    void setSourceGroup(bool group) { m_sourceGroup = group; }
    // The popover controller class that edits the node's entity; empty for most kinds.
    virtual QString settingsViewControllerClass() const { return {}; }
    static constexpr int cellHeight() { return 20; }
    QString cellName() const { return m_sourceGroup ? QStringLiteral("HeaderCell") : QStringLiteral("DataCell"); }

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    // None while the stored text is empty or "0".
    QString badge() const;
    void setBadge(const QString &badge) { m_badge = badge; }
    const std::optional<QVPredicate> &badgePredicate() const { return m_badgePredicate; }
    void setBadgePredicate(std::optional<QVPredicate> predicate) { m_badgePredicate = std::move(predicate); }
    const std::optional<BadgeGroup> &badgeGroup() const { return m_badgeGroup; }
    void setBadgeGroup(std::optional<BadgeGroup> group) { m_badgeGroup = std::move(group); }
    // The icon's name ("Action" while none is set).
    virtual QString imageName() const { return m_imageName.isEmpty() ? QStringLiteral("Action") : m_imageName; }
    void setImageName(const QString &name) { m_imageName = name; }

    // The node's document count (what the delete question counts); 0 at creation.
    qint64 count() const { return m_count.load(); }
    void setCount(qint64 count) { m_count.store(count); }
    bool isDimmed() const { return count() <= 0; }

    QVManagedObjectID objectID() const { return m_objectID; }
    void setObjectID(const QVManagedObjectID &id) { m_objectID = id; }
    const std::optional<QVPredicate> &predicate() const { return m_predicate; }
    void setPredicate(std::optional<QVPredicate> predicate) { m_predicate = std::move(predicate); }
    QList<QVSortDescriptor> sorting() const { return m_sorting; }
    void setSorting(const QList<QVSortDescriptor> &sorting) { m_sorting = sorting; }
    bool isTrash() const { return m_trash; }
    void setTrash(bool trash) { m_trash = trash; }
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }

    // The entity the node stands for, resolved in the main context on the main thread (resolveEntities); null on
    // every other node and on the "unassigned" ones.
    BaseEntity *entity() const { return m_entity; }
    void setEntity(BaseEntity *entity) { m_entity = entity; }
    // What the build saw of the entity: whether it was archived and its notes.
    bool isEntityArchived() const { return m_entityArchived; }
    void setEntityArchived(bool archived) { m_entityArchived = archived; }
    QString entityNotes() const { return m_entityNotes; }
    void setEntityNotes(const QString &notes) { m_entityNotes = notes; }

    // Depth first, parent before children; true when the callback stopped the walk.
    bool enumerateChildrenRecursive(const std::function<void(const QVTreeObjectPtr &node, bool &stop)> &callback) const;
    // The first node below this one with the identifier; none for an empty identifier.
    QVTreeObjectPtr childNodeByUID(const QString &uid) const;

    // Same kind (or derived), same stored uid, equal children and predicates; title, badge, image, count and
    // entity take no part. A node without a stored uid logs an assertion and equals only itself.
    virtual bool isEqual(const QVTreeObject &other) const;
    static bool treesEqual(const QVTreeNodes &a, const QVTreeNodes &b);
    // "<Class: 0x… {uid = …; children = n}>".
    QString description() const;

    // Drops of documents from the list (the internal pasteboard type carrying object URI strings).
    virtual Qt::DropAction acceptsDrop(const QMimeData *data, QVManagedObjectContext *moc) const;
    virtual bool performDrop(const QMimeData *data, QVManagedObjectContext *moc);

private:
    QVTreeNodes m_children;
    QString m_uid;
    QString m_title;
    QString m_badge;
    QString m_imageName;
    std::optional<QVPredicate> m_badgePredicate;
    std::optional<BadgeGroup> m_badgeGroup;
    std::atomic<qint64> m_count{0};
    QVManagedObjectID m_objectID;
    std::optional<QVPredicate> m_predicate;
    QList<QVSortDescriptor> m_sorting;
    BaseEntity *m_entity = nullptr;
    QString m_entityNotes;
    bool m_entityArchived = false;
    bool m_sourceGroup = false;
    bool m_trash = false;
    bool m_editable = false;
};

Q_DECLARE_METATYPE(QVTreeObjectPtr)

// Group headers: Journal, Contacts, Categories, Tags.
class QVGroupTreeObject : public QVTreeObject {
public:
    using QVTreeObject::QVTreeObject;
    QString className() const override { return QStringLiteral("QVGroupTreeObject"); }
};

// A year or a period of the journal.
class QVJournalTreeObject : public QVTreeObject {
public:
    using QVTreeObject::QVTreeObject;
    QString className() const override { return QStringLiteral("QVJournalTreeObject"); }
};

// Recent Imports: its hash string carries the day it was built for.
class QVImportTreeObject : public QVTreeObject {
public:
    using QVTreeObject::QVTreeObject;
    QString className() const override { return QStringLiteral("QVImportTreeObject"); }
    QString dateString() const { return m_dateString; }
    void setDateString(const QString &text) { m_dateString = text; }
    QString hashString() const override { return QVTreeObject::hashString() + m_dateString; }

private:
    QString m_dateString;
};
