/*
 * Compares nodes by uid and predicate, and supplies the live predicate, parsed once on the first
 * call and returned by value.
 */
#include "window/list/ListNode.h"

bool ListNode::operator==(const ListNode &other) const
{
    return uid == other.uid && predicate.has_value() == other.predicate.has_value() &&
           (!predicate || *predicate == *other.predicate);
}

QVPredicate ListNode::livePredicate()
{
    static const QVPredicate live = *QVPredicate::parse(QStringLiteral("(archived == nil OR archived == false)"));
    return live;
}
