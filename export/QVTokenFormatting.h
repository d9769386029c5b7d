#pragma once
// The texts tokens render amounts, dates and currencies as: the amount format "#,##0.00", the short and
// the relative date styles, and currency names and symbols, all in the user's current locale. They
// match the window's value transformers, which the export library cannot link (it stays widget-free).

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace qv {

// A decimal as "#,##0.00" in the current locale; nil gives "". Other values are read as decimals after
// the assertion "Only decimals supported"; not-a-number gives "".
QString tokenAmountText(const QVariant &value);
// The date in the short date style without time, current locale, local time zone; "" for no date.
QString tokenShortDateText(const QDateTime &date);
// The date in the medium date style with relative day names ("today"); "" for no date.
QString tokenRelativeDateText(const QDateTime &date);
// The current locale's name ("Euro") or symbol ("€") of a currency code; the code itself when ICU
// knows no better.
QString tokenCurrencyName(const QString &code, bool symbol);

} // namespace qv
