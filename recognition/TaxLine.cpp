/*
 * Computes, for one printed amount and one VAT rate, the gross, net and tax amounts it would
 * imply, each rounded to two places. testAgainstValueSet tries four hypotheses in a fixed order
 * and stops at the first one whose result is among the page's values. Only that hit fills gross,
 * net, amount, percentage and mode, and weight then rises once for each further confirming value.
 * decimalNumber turns a configured rate of any variant type into the decimal these calls take.
 */
#include "recognition/TaxLine.h"

#include <cmath>

namespace {

const QVDecimal kHundred(100);

// A NaN result becomes nullopt, so a failed computation never matches a value in the set. Other
// results are cut to two places so they compare with printed amounts.
std::optional<QVDecimal> usable(const QVDecimal &value)
{
    if (value.isNaN())
        return std::nullopt;
    return value.twoDigits();
}

// Decimals are kept without trailing zeros, so equal values hash alike (19.0 and 19.00 are one entry).
bool isAmong(const std::optional<QVDecimal> &amount, const QSet<QVDecimal> &values)
{
    return amount && !amount->isNaN() && values.contains(*amount);
}

} // namespace

std::optional<QVDecimal> TaxLine::grossForTax(const QVDecimal &rate) const
{
    // Example: a value of 10.00 at rate 19 gives 10.00 ÷ 100 × 119 = 11.90.
    return usable(value.divide(kHundred).multiply(kHundred.add(rate)));
}

std::optional<QVDecimal> TaxLine::netForTax(const QVDecimal &rate) const
{
    const QVDecimal divisor = kHundred.add(rate);
    // A rate of -100 would divide by zero, and a NaN rate makes the divisor NaN; both answer
    // nothing.
    if (divisor.isZero() || divisor.isNaN())
        return std::nullopt;
    return usable(value.divide(divisor).multiply(kHundred));
}

std::optional<QVDecimal> TaxLine::grossTaxAmountForTax(const QVDecimal &rate) const
{
    return usable(value.divide(kHundred).multiply(rate));
}

std::optional<QVDecimal> TaxLine::netTaxAmountForTax(const QVDecimal &rate) const
{
    const QVDecimal divisor = kHundred.add(rate);
    if (divisor.isZero() || divisor.isNaN())
        return std::nullopt;
    return usable(value.divide(divisor).multiply(rate));
}

bool TaxLine::testAgainstValues(const QList<QVDecimal> &values, const QVDecimal &rate)
{
    return testAgainstValueSet(QSet<QVDecimal>(values.begin(), values.end()), rate);
}

bool TaxLine::testAgainstValueSet(const QSet<QVDecimal> &values, const QVDecimal &rate)
{
    if (value.isNaN() || rate.isNaN())
        return false;
    std::optional<QVDecimal> newGross, newNet;
    bool newMode = false;
    // The order sets precedence: when the value could be both a net and a gross, reading it as the
    // net wins. Example: with value 10.00, rate 19 and values {11.90}, the first branch hits,
    // giving gross 11.90, net 10.00 and mode true.
    if (const auto g = grossForTax(rate); isAmong(g, values)) {
        newGross = *g;
        newNet = value;
        newMode = true;
    } else if (const auto n = netForTax(rate); isAmong(n, values)) {
        newGross = value;
        newNet = *n;
        newMode = false;
    } else if (const auto t = grossTaxAmountForTax(rate); isAmong(t, values)) {
        // Here the printed number is the tax itself, so the gross is rebuilt as value plus tax:
        // 10.00 + 1.90 = 11.90.
        newGross = value.add(*t);
        newNet = value;
        newMode = true;
    } else if (const auto t2 = netTaxAmountForTax(rate); isAmong(t2, values)) {
        newGross = value;
        newNet = value.subtract(*t2);
        newMode = false;
    } else {
        return false;
    }
    // Fields change only after a hit, so a miss leaves what an earlier test gave the line. A hit
    // with a zero gross still overwrites them before answering false.
    gross = newGross;
    net = newNet;
    mode = newMode;
    if (gross->isZero() || gross->isNaN())
        return false;
    // The tax is gross minus net; in the example, 11.90 − 10.00 = 1.90.
    amount = gross->subtract(*net);
    percentage = rate;
    // weight is never reset here, so successful tests on the same line add up. In the net-is-value
    // branches the net is the value itself, so it counts whenever the value is in the set too.
    if (isAmong(net, values))
        ++weight;
    if (isAmong(amount, values))
        ++weight;
    return true;
}

bool TaxLine::operator==(const TaxLine &other) const
{
    return net == other.net && gross == other.gross && amount == other.amount;
}

QString TaxLine::description() const
{
    const auto text = [](const std::optional<QVDecimal> &d) { return d ? d->toString() : QStringLiteral("(null)"); };
    return QStringLiteral("%1 + %2 = %3").arg(text(net), text(amount), text(gross));
}

QVDecimal TaxLine::decimalNumber(const QVariant &rate)
{
    if (rate.metaType() == QMetaType::fromType<QVDecimal>())
        return rate.value<QVDecimal>();
    switch (rate.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        // Every integer kind is read through toLongLong and becomes an exact decimal.
        return QVDecimal(rate.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = rate.toDouble();
        // Infinite and NaN doubles have no decimal text, so they give NaN, as unknown types do.
        if (!std::isfinite(d))
            return QVDecimal::notANumber();
        // The shortest text that reads back as the same double: 19.0 gives 19, 7.7 gives 7.7.
        return QVDecimal::fromString(QString::number(d, 'g', 15));
    }
    case QMetaType::QString:
        return QVDecimal::fromString(rate.toString().trimmed());
    default:
        return QVDecimal::notANumber();
    }
}
