/*
 * Implements the behaviour all sidebar nodes share: badge text that hides a zero, a depth-first
 * walk that the uid lookup is built on, and structural equality that recurses through the children
 * by way of treesEqual. The drop handlers refuse everything by default, so only kinds that
 * override them take drops.
 */
#include "window/sidebar/QVTreeObject.h"

#include "kit/Assert.h"

#include <QMimeData>

QVTreeObject::QVTreeObject(const QString &title) : m_title(title) {}

QVTreeObject::~QVTreeObject() = default;

// An empty stored text and the text "0" both read as no badge, so a count written as "0" draws no
// pill in the cell view.
QString QVTreeObject::badge() const
{
    return m_badge.isEmpty() || m_badge == QLatin1String("0") ? QString() : m_badge;
}

bool QVTreeObject::enumerateChildrenRecursive(
    const std::function<void(const QVTreeObjectPtr &node, bool &stop)> &callback) const
{
    // The callback sees each child before that child's subtree. A stop set by the callback, or one
    // reported by the recursive call, returns true up through every level, and the remaining
    // siblings are not visited.
    for (const QVTreeObjectPtr &child : m_children) {
        bool stop = false;
        callback(child, stop);
        if (stop || child->enumerateChildrenRecursive(callback))
            return true;
    }
    return false;
}

QVTreeObjectPtr QVTreeObject::childNodeByUID(const QString &uid) const
{
    if (uid.isEmpty())
        return nullptr;
    // The first match in that pre-order walk wins. When uids are duplicated, the node met earlier
    // in depth-first order is returned.
    QVTreeObjectPtr found;
    enumerateChildrenRecursive([&](const QVTreeObjectPtr &node, bool &stop) {
        if (node->uid() == uid) {
            found = node;
            stop = true;
        }
    });
    return found;
}

bool QVTreeObject::isEqual(const QVTreeObject &other) const
{
    const bool _uid = !m_uid.isNull();
    QVAssert(!!(_uid));
    if (this == &other)
        return true;
    if (m_uid.isNull())
        return false;
    // Nodes of different classes are never equal.
    if (className() != other.className())
        return false;
    // Children are compared pairwise by position, so the same nodes in another order are unequal.
    // hashString lets a kind such as the import node bring its own state into the comparison.
    return m_uid == other.uid() && hashString() == other.hashString() && m_predicate == other.m_predicate &&
           treesEqual(m_children, other.m_children);
}

bool QVTreeObject::treesEqual(const QVTreeNodes &a, const QVTreeNodes &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!a.at(i)->isEqual(*b.at(i)))
            return false;
    return true;
}

QString QVTreeObject::description() const
{
    // The first arg call takes the three strings for %1 to %3. The second fills %4 with the child
    // count.
    return QStringLiteral("<%1: %2 {uid = %3; children = %4}>")
        .arg(className(), QStringLiteral("0x%1").arg(quintptr(this), 0, 16),
             m_uid.isNull() ? QStringLiteral("<null>") : m_uid)
        .arg(m_children.size());
}

// IgnoreAction refuses every drop, and performDrop below reports that nothing was done.
Qt::DropAction QVTreeObject::acceptsDrop(const QMimeData *data, QVManagedObjectContext *moc) const
{
    Q_UNUSED(data)
    Q_UNUSED(moc)
    return Qt::IgnoreAction;
}

bool QVTreeObject::performDrop(const QMimeData *data, QVManagedObjectContext *moc)
{
    Q_UNUSED(data)
    Q_UNUSED(moc)
    return false;
}
