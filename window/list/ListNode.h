#pragma once
// What the document list needs of the sidebar node it shows: its identifier, the predicate of its documents,
// the kind (which filter buttons it hides, what a new document takes from it), the entity it stands for and
// whether it is the trash. The sidebar's nodes are turned into this value when they are handed to the list.

#include "platform/predicate/QVPredicate.h"
#include "platform/store/QVManagedObjectID.h"

#include <QMetaType>
#include <QString>
#include <optional>

struct ListNode {
    enum class Kind { Plain, Journal, Import, Star, Trash, Category, Sender, Tag };

    QString uid;
    std::optional<QVPredicate> predicate;
    Kind kind = Kind::Plain;
    QVManagedObjectID objectID; // the contact, category or tag; invalid elsewhere
    QString title;              // the node's title as the sidebar shows it (the dashboard's heading)

    bool isTrash() const { return kind == Kind::Trash; }
    bool isValid() const { return !uid.isEmpty(); }
    // Equal identifier and equal predicate: a rebuilt sidebar hands over equal nodes.
    bool operator==(const ListNode &other) const;
    bool operator!=(const ListNode &other) const { return !(*this == other); }

    // The live documents: "(archived == nil OR archived == false)".
    static QVPredicate livePredicate();
};
Q_DECLARE_METATYPE(ListNode)
