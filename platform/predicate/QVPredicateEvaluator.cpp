/*
 * Evaluates by kind alone: TRUEPREDICATE is true and every other predicate is false, whatever the
 * object.
 */
#include "platform/predicate/QVPredicateEvaluator.h"

bool QVPredicateEvaluator::evaluate(const QVPredicate &predicate, const QVKeyValueSource &object)
{
    Q_UNUSED(object)
    return predicate.kind() == QVPredicate::Kind::True;
}
