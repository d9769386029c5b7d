#pragma once
// The exact sum of decimals, however many digits it takes. A QVDecimal keeps 38 digits and rounds a longer result,
// so two grosses of 38 digits summed one by one came out off by 2 (…059 + …059 gave …120, not …118): a sum the user
// sees (a report's, an export's, the dashboard's) is made here instead, and read back as a decimal only where it
// fits. Adds and subtracts decimals and other sums exactly; a NaN makes the sum NaN, as in the decimal.

#include "kit/QVDecimal.h"

#include <QMetaType>
#include <QString>

#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

class DecimalSum {
public:
    // Zero.
    DecimalSum() = default;
    DecimalSum(const QVDecimal &value); // NOLINT(google-explicit-constructor): a decimal is a sum of one

    DecimalSum &operator+=(const DecimalSum &other);
    DecimalSum &operator-=(const DecimalSum &other);
    DecimalSum operator-() const;
    friend DecimalSum operator+(DecimalSum a, const DecimalSum &b) { return a += b; }
    friend DecimalSum operator-(DecimalSum a, const DecimalSum &b) { return a -= b; }

    bool isNaN() const { return m_nan; }
    bool isZero() const { return !m_nan && m_magnitude.empty(); }

    // Numeric order, as the decimal's: NaN equals NaN and sorts below every number. Returns -1, 0 or 1.
    int compare(const DecimalSum &other) const;
    friend bool operator==(const DecimalSum &a, const DecimalSum &b) { return a.compare(b) == 0; }
    friend std::strong_ordering operator<=>(const DecimalSum &a, const DecimalSum &b) { return a.compare(b) <=> 0; }

    // The sum as a decimal when it is one exactly (38 significant digits, an exponent in range); nothing for a sum
    // the decimal would round. NaN stays NaN.
    std::optional<QVDecimal> decimal() const;
    // Plain text, exact, as QVDecimal::toString writes it: "119999999999999999999999999999999999118", "-0.05",
    // "NaN".
    QString toString() const;

private:
    void alignTo(int exponent);
    void trim();

    std::vector<std::uint32_t> m_magnitude; // base 10^9, least significant first, no zero at the top; empty: zero
    int m_exponent = 0;
    bool m_negative = false;
    bool m_nan = false;
};

Q_DECLARE_METATYPE(DecimalSum)
