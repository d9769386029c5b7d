/*
 * Presents a tree of shared QVTreeObject nodes as a single-column Qt item model. setContent swaps
 * in a new tree under a model reset and indexes every node into two hashes. One hash holds the
 * node's place (parent node and row); the other holds the shared pointer that keeps the node
 * alive, so the raw pointers stored in model indexes stay valid until the next reset. index,
 * parent and rowCount walk the nodes' own child lists, while data, flags and setData read and
 * rename the node behind an index. Drops go to the node under the pointer and work in the drop
 * context.
 */
#include "window/sidebar/TreeModel.h"

#include "window/sidebar/QVDragDestinationTreeObject.h"
#include "window/sidebar/TreeIcons.h"

#include "model/BaseEntity.h"
#include "model/ManagedObjectContextKit.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/store/QVManagedObjectContext.h"

#include <QMimeData>

TreeModel::TreeModel(QObject *parent) : QAbstractItemModel(parent) {}

void TreeModel::setContent(const QVTreeNodes &nodes)
{
    // The hashes are rebuilt inside the reset, so views never see them half filled.
    beginResetModel();
    m_nodes = nodes;
    m_places.clear();
    m_owners.clear();
    index(m_nodes, nullptr);
    endResetModel();
}

void TreeModel::index(const QVTreeNodes &nodes, QVTreeObject *parent)
{
    for (int row = 0; row < nodes.size(); ++row) {
        // Row is the position in the parent's child list; a top-level node stores a null parent.
        m_places.insert(nodes.at(row).get(), {parent, row});
        m_owners.insert(nodes.at(row).get(), nodes.at(row));
        index(nodes.at(row)->children(), nodes.at(row).get());
    }
}

void TreeModel::refreshAll()
{
    // Walks depth first, with one dataChanged for all rows of a level and then one for each child
    // that has rows of its own. For example, three top groups that each have children give four
    // signals.
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        const int rows = rowCount(parent);
        if (rows == 0)
            return;
        emit dataChanged(index(0, 0, parent), index(rows - 1, 0, parent));
        for (int row = 0; row < rows; ++row)
            walk(index(row, 0, parent));
    };
    walk({});
}

const QVTreeNodes &TreeModel::childrenOf(const QVTreeObject *node) const
{
    return node ? node->children() : m_nodes;
}

QVTreeObjectPtr TreeModel::nodeForIndex(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    return m_owners.value(static_cast<const QVTreeObject *>(index.internalPointer()));
}

QModelIndex TreeModel::indexForNode(const QVTreeObject *node) const
{
    const auto it = m_places.constFind(node);
    if (it == m_places.constEnd())
        return {};
    return createIndex(it->row, 0, const_cast<QVTreeObject *>(node));
}

QModelIndex TreeModel::indexForUID(const QString &uid) const
{
    if (uid.isEmpty())
        return {};
    // A temporary root over the top-level nodes lets childNodeByUID search from the top-level
    // list.
    QVTreeObject root;
    root.setChildren(m_nodes);
    const QVTreeObjectPtr node = root.childNodeByUID(uid);
    return node ? indexForNode(node.get()) : QModelIndex();
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    const QVTreeNodes &list =
        childrenOf(parent.isValid() ? static_cast<QVTreeObject *>(parent.internalPointer()) : nullptr);
    if (row >= list.size())
        return {};
    return createIndex(row, 0, list.at(row).get());
}

QModelIndex TreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const auto it = m_places.constFind(static_cast<const QVTreeObject *>(child.internalPointer()));
    if (it == m_places.constEnd() || !it->parent)
        return {};
    return indexForNode(it->parent);
}

int TreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    // Only column 0 has children. The count comes from the parent's children, or from the
    // top-level list for the invalid index.
    return int(childrenOf(parent.isValid() ? static_cast<QVTreeObject *>(parent.internalPointer()) : nullptr).size());
}

int TreeModel::columnCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent)
    return 1;
}

bool TreeModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return !m_nodes.isEmpty();
    // Asks the node's isLeaf rather than counting its children.
    return !static_cast<QVTreeObject *>(parent.internalPointer())->isLeaf();
}

QVariant TreeModel::data(const QModelIndex &index, int role) const
{
    const QVTreeObjectPtr node = nodeForIndex(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->title();
    case Qt::DecorationRole:
        return node->isSourceGroup() ? QVariant() : QVariant(TreeIcons::icon(node->imageName()));
    case Qt::ToolTipRole:
        return node->entityNotes().isEmpty() ? QVariant() : QVariant(node->entityNotes());
    case Qt::SizeHintRole:
        // Four pixels above the node cell height, with the width left to the view.
        return QSize(-1, QVTreeObject::cellHeight() + 4);
    case NodeRole:
        return QVariant::fromValue(node);
    case UidRole:
        return node->uid();
    case BadgeRole:
        return node->badge();
    default:
        return {};
    }
}

bool TreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const QVTreeObjectPtr node = nodeForIndex(index);
    if (role != Qt::EditRole || !node || !node->entity())
        return false;
    // simplified trims and collapses inner whitespace, so "  New   name " becomes "New name". An
    // empty or unchanged result saves nothing and returns false.
    const QString title = value.toString().simplified();
    if (title.isEmpty() || title == node->title())
        return false;
    BaseEntity *entity = node->entity();
    entity->setTitle(title);
    if (auto *moc = entity->managedObjectContext())
        qv::saveAndHandleError(*moc);
    // The entity is saved before the node's title changes. The row then shows the new title at
    // once, and entityRenamed and the tree-update notification follow the save.
    node->setTitle(title);
    emit dataChanged(index, index);
    emit entityRenamed(node->uid());
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateTree);
    return true;
}

Qt::ItemFlags TreeModel::flags(const QModelIndex &index) const
{
    const QVTreeObjectPtr node = nodeForIndex(index);
    // The invalid index, the space outside every row, is drop enabled, but dropTarget finds no
    // node there, so such a drop is refused.
    if (!node)
        return Qt::ItemIsDropEnabled;
    // Group headers can be neither selected, edited nor dropped onto.
    if (node->isSourceGroup())
        return Qt::ItemIsEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    if (node->entity())
        flags |= Qt::ItemIsEditable;
    return flags;
}

QStringList TreeModel::mimeTypes() const
{
    return {QVDragDestinationTreeObject::kInternalPasteboardType};
}

Qt::DropActions TreeModel::supportedDropActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}

QVTreeObjectPtr TreeModel::dropTarget(int row, const QModelIndex &parent) const
{
    // Only drops onto a node count; a drop between rows has no node.
    return row < 0 ? nodeForIndex(parent) : nullptr;
}

bool TreeModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                const QModelIndex &parent) const
{
    Q_UNUSED(action)
    Q_UNUSED(column)
    const QVTreeObjectPtr node = dropTarget(row, parent);
    // The node decides in the drop context; an IgnoreAction from it refuses the drop.
    return node && node->acceptsDrop(data, m_dropContext.data()) != Qt::IgnoreAction;
}

bool TreeModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                             const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    // canDropMimeData was just true, so the target node is not null here.
    return dropTarget(row, parent)->performDrop(data, m_dropContext.data());
}
