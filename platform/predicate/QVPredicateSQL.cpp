/*
 * compile returns no SQL for any input. quoteIdentifier wraps a name in double quotes for use as
 * an SQL identifier.
 */
#include "platform/predicate/QVPredicateSQL.h"

std::optional<QVPredicateSQL> QVPredicateSQL::compile(const QVPredicate &predicate, const QVPredicateSchema &schema,
                                                      const QString &entity, const QString &alias, QVError *error)
{
    Q_UNUSED(predicate)
    Q_UNUSED(schema)
    Q_UNUSED(entity)
    Q_UNUSED(alias)
    Q_UNUSED(error)
    return std::nullopt;
}

// Doubles each embedded double quote before wrapping, so a"b becomes "a""b".
QString QVPredicateSQL::quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
