#pragma once
// The item model of the sidebar outline over an immutable tree of nodes. A new tree replaces the old one with a
// model reset (the tree controller then restores expansion, selection and scroll position); badges change in
// place and are announced with dataChanged. Documents dragged from the list onto a node are handed to it.

#include "window/sidebar/QVTreeObject.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>

#include "platform/store/QVManagedObjectContext.h"

class QVManagedObjectContext;

class TreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role { NodeRole = Qt::UserRole + 1, UidRole, BadgeRole };

    explicit TreeModel(QObject *parent = nullptr);

    const QVTreeNodes &content() const { return m_nodes; }
    void setContent(const QVTreeNodes &nodes);
    // Tells the views that badges and entity states may have changed (no structural change).
    void refreshAll();

    QVTreeObjectPtr nodeForIndex(const QModelIndex &index) const;
    QModelIndex indexForNode(const QVTreeObject *node) const;
    QModelIndex indexForUID(const QString &uid) const;

    // The context drops work in (the library's main context).
    void setDropContext(QVManagedObjectContext *moc) { m_dropContext = moc; }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;

    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

signals:
    // A node's entity was renamed in place.
    void entityRenamed(const QString &uid);

private:
    struct Place {
        QVTreeObject *parent = nullptr;
        int row = 0;
    };
    void index(const QVTreeNodes &nodes, QVTreeObject *parent);
    const QVTreeNodes &childrenOf(const QVTreeObject *node) const;
    // The node of a drop position: the node itself (a drop on it), never between rows.
    QVTreeObjectPtr dropTarget(int row, const QModelIndex &parent) const;

    QVTreeNodes m_nodes;
    QHash<const QVTreeObject *, Place> m_places;
    QHash<const QVTreeObject *, QVTreeObjectPtr> m_owners;
    QPointer<QVManagedObjectContext> m_dropContext;
};
