/*
 * parse returns no predicate for any input and never writes to error.
 */
#include "platform/predicate/QVPredicateParser.h"

std::optional<QVPredicate> QVPredicateParser::parse(const QString &format, const QVariantList &arguments,
                                                    QVError *error)
{
    Q_UNUSED(format)
    Q_UNUSED(arguments)
    Q_UNUSED(error)
    return std::nullopt;
}
