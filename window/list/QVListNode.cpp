/*
 * Nodes are equal when their uids match and both predicates are absent or equal; livePredicate
 * parses the unarchived filter once, then returns copies.
 */
#include "window/list/QVListNode.h"

bool QVListNode::operator==(const QVListNode &other) const
{
    return uid == other.uid && predicate.has_value() == other.predicate.has_value() &&
           (!predicate || *predicate == *other.predicate);
}

QVPredicate QVListNode::livePredicate()
{
    static const QVPredicate live = *QVPredicate::parse(QStringLiteral("(archived == nil OR archived == false)"));
    return live;
}
