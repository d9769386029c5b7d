#pragma once
// Evaluates a predicate against one object in memory (used by QVPredicate::evaluate).

#include "platform/predicate/QVPredicate.h"

class QVKeyValueSource;

class QVPredicateEvaluator {
public:
    static bool evaluate(const QVPredicate &predicate, const QVKeyValueSource &object);
};
