#pragma once
// Evaluates a predicate against one object in memory (used by QVPredicate::evaluate). The value comparisons are
// public because the SQL functions of compiled predicates must compare exactly alike.

#include "platform/predicate/QVPredicate.h"

#include <QVariant>

#include <optional>

class KeyValueSource;

class PredicateEvaluator {
public:
    static bool evaluate(const QVPredicate &predicate, const KeyValueSource &object);

    // Nil-safe equality: nil (or the null object) equals only nil; numbers (bool, integers, double, QVDecimal)
    // by value; strings after folding with `options`; dates by millisecond; object references by identity.
    static bool valuesEqual(const QVariant &a, const QVariant &b, int options);
    // -1, 0 or 1 for two values of one kind (numbers, strings by code point after folding, dates); nullopt for
    // nil, a double NaN, or values of different kinds.
    static std::optional<int> compareValues(const QVariant &a, const QVariant &b, int options);
    // Numbers only: a double on either side compares as doubles (a decimal read from its text), else a decimal
    // on either side as decimals, else as 64-bit integers.
    static std::optional<int> compareNumbers(const QVariant &a, const QVariant &b);
    // LIKE: the whole text against "*" (any run), "?" (one character) and "\" (the next character literally),
    // code point by code point. Both are folded by the caller.
    // One comparison of two single values (IN compares like ==).
    static bool matches(const QVariant &a, const QVariant &b, QVPredicate::Operator op, int options);
    static bool likeMatches(const QString &text, const QString &pattern);
};
