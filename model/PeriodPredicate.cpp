/*
 * Builds date-range predicates over documents. Every year and month overload ends in the
 * four-argument form, which turns a year, a starting month and a month count into a half-open
 * range on one date key. The and/or helpers wrap the QVPredicate combinators for exactly two
 * operands.
 */
#include "model/PeriodPredicate.h"

#include "platform/defaults/QVUserDefaults.h"

#include "kit/Date.h"

#include <algorithm>

namespace qv {

QString significantDateKey()
{
    // The default is read on each call, so switching it affects predicates built afterwards but
    // not ones already built.
    return QVUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PaymentDateSignificant"))
               ? QStringLiteral("paymentDate")
               : QStringLiteral("date");
}

QVPredicate predicateWithYear(int year)
{
    // A whole year is twelve months starting in January.
    return predicateWithYear(year, 1, 12);
}

QVPredicate predicateWithYear(int year, int month)
{
    // A single month.
    return predicateWithYear(year, month, 1);
}

QVPredicate predicateWithYear(int year, int month, int months)
{
    return predicateWithYear(year, month, months, significantDateKey());
}

QVPredicate predicateWithYear(int year, int month, int months, const QString &dateKey)
{
    // Month 13 is January of the next year, month 0 December of the one before.
    const QDate first = QDate(year, 1, 1).addMonths(month - 1);
    // A count of 0 or less becomes 1. For example, year Y, month 11 and 3 months give first =
    // November 1 of Y and last = February 1 of Y+1.
    const QDate last = first.addMonths(std::max(months, 1));
    const QDateTime start = dateWithYear(first.year(), first.month(), 1);
    const QDateTime end = dateWithYear(last.year(), last.month(), 1);
    const QVExpression key = QVExpression::keyPath(dateKey);
    // The lower bound is inclusive and the upper one exclusive, so a value exactly at the end
    // belongs to the next period and adjacent periods never overlap.
    return QVPredicate::andPredicate(
        {QVPredicate::comparison(key, QVPredicate::Operator::GreaterThanOrEqualTo, QVExpression::constant(start)),
         QVPredicate::comparison(key, QVPredicate::Operator::LessThan, QVExpression::constant(end))});
}

QVPredicate andPredicate(const QVPredicate &predicate, const QVPredicate &other)
{
    return QVPredicate::andPredicate({predicate, other});
}

QVPredicate orPredicate(const QVPredicate &predicate, const QVPredicate &other)
{
    return QVPredicate::orPredicate({predicate, other});
}

} // namespace qv
