#pragma once
// One hypothesis of the value analysis: that an amount, at one VAT rate, is the net or the gross of a sale
// and that the matching gross, net or tax amount is printed too. The test fixes net, gross and tax and counts
// how many of net and tax the page confirms.

#include "kit/QVDecimal.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>

class TaxLine {
public:
    QVDecimal value;
    std::optional<QVDecimal> gross;
    std::optional<QVDecimal> net;
    std::optional<QVDecimal> amount;
    std::optional<QVDecimal> percentage;
    bool mode = false; // true when `value` is the net
    int weight = 0;

    // value ÷ 100 × (100 + rate), rounded to two places; nullopt when degenerate.
    std::optional<QVDecimal> grossForTax(const QVDecimal &rate) const;
    // value ÷ (100 + rate) × 100, rounded; nullopt when 100 + rate is 0 (a rate of -100).
    std::optional<QVDecimal> netForTax(const QVDecimal &rate) const;
    // value ÷ 100 × rate, rounded.
    std::optional<QVDecimal> grossTaxAmountForTax(const QVDecimal &rate) const;
    // value ÷ (100 + rate) × rate, rounded; nullopt when 100 + rate is 0.
    std::optional<QVDecimal> netTaxAmountForTax(const QVDecimal &rate) const;

    // True when one of the four hypotheses holds among `values` with a gross other than 0.
    bool testAgainstValues(const QList<QVDecimal> &values, const QVDecimal &rate);
    // The same against a set: the analysis tests every amount at every rate, so lookups must not scan a list.
    bool testAgainstValueSet(const QSet<QVDecimal> &values, const QVDecimal &rate);

    // Same net, gross and tax amount; rate, value, mode and weight do not count.
    bool operator==(const TaxLine &other) const;
    QString description() const;

    // A configured rate as a decimal: integers, floating-point numbers (through their shortest decimal text),
    // decimals and number texts; NaN for anything else.
    static QVDecimal decimalNumber(const QVariant &rate);
};
