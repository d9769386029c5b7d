#pragma once
// Predicates of date ranges (a year, a month, a period of several months) over documents, and the two
// combinators, as additions to predicates. The range is on "paymentDate" when the user default
// "PaymentDateSignificant" is on (read at each call), else on "date"; days start at local midnight.

#include "platform/predicate/QVPredicate.h"

namespace qv {
// From 1 January of the year up to, not including, 1 January of the next.
QVPredicate predicateWithYear(int year);
QVPredicate predicateWithYear(int year, int month);
// From the first of the month up to, not including, the first of the month `months` later; `months` of 0 or
// less counts as 1; months beyond 12 (or below 1) roll into the next (or previous) years.
QVPredicate predicateWithYear(int year, int month, int months);
// The same over the given date key, for callers that decide the key themselves.
QVPredicate predicateWithYear(int year, int month, int months, const QString &dateKey);

QVPredicate andPredicate(const QVPredicate &predicate, const QVPredicate &other);
QVPredicate orPredicate(const QVPredicate &predicate, const QVPredicate &other);

// The key the ranges use now: "paymentDate" or "date".
QString significantDateKey();
} // namespace qv
