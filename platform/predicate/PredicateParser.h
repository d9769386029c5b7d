#pragma once
// Reads predicate format texts into QVPredicate values (used by QVPredicate::parse).

#include "platform/predicate/QVPredicate.h"

class PredicateParser {
public:
    static std::optional<QVPredicate> parse(const QString &format, const QVariantList &arguments, QVError *error);
};
