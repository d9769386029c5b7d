/*
 * Turns nodes of the sidebar's tree into the document list's ListNode values, and finds the node
 * of a uid by building the full sidebar tree for a library and searching each root and then its
 * descendants.
 */
#include "window/sidebar/ListNodeResolver.h"

#include "window/sidebar/QVTreeFactory.h"

#include "model/QVOrdaloLibrary.h"

#include <QHash>

namespace ListNodeResolver {

ListNode listNode(const QVTreeObjectPtr &node)
{
    ListNode list;
    if (!node)
        return list;
    // Built once and keyed by class name; a class not listed gets Kind::Plain.
    static const QHash<QString, ListNode::Kind> s_kinds{
        {QStringLiteral("QVJournalTreeObject"), ListNode::Kind::Journal},
        {QStringLiteral("QVImportTreeObject"), ListNode::Kind::Import},
        {QStringLiteral("QVStarTreeObject"), ListNode::Kind::Star},
        {QStringLiteral("QVTrashTreeObject"), ListNode::Kind::Trash},
        {QStringLiteral("QVCategoryTreeObject"), ListNode::Kind::Category},
        {QStringLiteral("QVSenderTreeObject"), ListNode::Kind::Sender},
        {QStringLiteral("QVTagTreeObject"), ListNode::Kind::Tag}};
    list.uid = node->uid();
    list.predicate = node->predicate();
    list.kind = s_kinds.value(node->className(), ListNode::Kind::Plain);
    list.objectID = node->objectID();
    list.title = node->title();
    return list;
}

std::optional<ListNode> nodeForUID(QVOrdaloLibrary &library, const QString &uid, QString *why)
{
    QVTreeFactory::Options options = QVTreeFactory::optionsFor(&library);
    // Every group is forced on, so a node in a group the user has hidden is still found.
    options.showPayment = options.showSender = options.showCategory = options.showTags = true;
    QVTreeObjectPtr found;
    for (const QVTreeObjectPtr &root : QVTreeFactory::generateContent(*library.moc(), options)) {
        // Roots are searched in order and the first match wins.
        found = root->uid() == uid ? root : root->childNodeByUID(uid);
        if (found)
            break;
    }
    // A node without a predicate lists no documents, so it is refused like a missing uid, and
    // `why` tells the two apart.
    if (!found || !found->predicate()) {
        if (why)
            *why = found ? QStringLiteral("%1 is a heading of the sidebar, not a node of documents").arg(uid)
                         : QStringLiteral("no node %1").arg(uid);
        return std::nullopt;
    }
    return listNode(found);
}

} // namespace ListNodeResolver
