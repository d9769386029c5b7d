#pragma once
// The sidebar's nodes as the document list takes them: what a node of the sidebar's tree hands to the list, and
// the node of an identifier found in the tree the sidebar builds for a library ("all", "filter/recent",
// "journal/2024/3", "journal/others", a contact's uid...), so that the developer tool, the program's command line
// and the tests name exactly the nodes a user clicks. Main thread, with the library's main context.

#include "window/sidebar/QVTreeObject.h"

#include "window/list/ListNode.h"

#include <optional>

class QVOrdaloLibrary;

namespace ListNodeResolver {

// What the document list needs of a node of the sidebar's tree; an empty node for none.
ListNode listNode(const QVTreeObjectPtr &node);

// The node of the identifier in the sidebar's tree of the library, built with the options the user defaults and the
// library's settings give it (its periods, recent imports, significant date), every group of nodes shown, as the
// user may show them; nullopt for an identifier of no node or of a heading, and `why` says which.
std::optional<ListNode> nodeForUID(QVOrdaloLibrary &library, const QString &uid, QString *why = nullptr);

} // namespace ListNodeResolver
