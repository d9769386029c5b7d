#pragma once
// The decimal number every amount, tax value, rate and exchange rate is kept in: a sign, up to 38 significant
// decimal digits and a base-10 exponent from -128 to 127, or not-a-number. Never a binary floating-point value.
//
// Arithmetic is exact while the result fits in 38 digits; a longer result is rounded half away from zero.
// Division by zero and exponent overflow give NaN; nothing raises. Values are kept with trailing zeros removed,
// so 12.50 and 12.5 are the same value with the same text.

#include <QMetaType>
#include <QString>
#include <QStringView>

#include <compare>
#include <concepts>
#include <optional>

class QDebug;

class QVDecimal {
public:
    // The platform's numbering of rounding modes (0 to 3).
    enum class RoundingMode {
        Plain = 0,  // to nearest, halfway away from zero (2.5 -> 3, -2.5 -> -3)
        Down = 1,   // toward negative infinity
        Up = 2,     // toward positive infinity
        Bankers = 3 // to nearest, halfway to the even neighbour (2.5 -> 2, 3.5 -> 4)
    };

    static constexpr int kMaxDigits = 38;
    static constexpr int kMinExponent = -128;
    static constexpr int kMaxExponent = 127;

    // Zero.
    QVDecimal() = default;
    // Any integer, exactly (an unsigned 64-bit value has at most 20 digits).
    template <std::integral T>
    requires(!std::same_as<T, bool>) QVDecimal(T value) // NOLINT(google-explicit-constructor): integers are decimals
    {
        if constexpr (std::is_signed_v<T>) {
            const auto wide = static_cast<long long>(value);
            m_negative = wide < 0;
            m_coefficient =
                m_negative ? static_cast<unsigned __int128>(-(wide + 1)) + 1 : static_cast<unsigned __int128>(wide);
        } else {
            m_coefficient = static_cast<unsigned long long>(value);
        }
        normalize();
    }

    static QVDecimal zero() { return {}; }
    static QVDecimal one() { return QVDecimal(1); }
    static QVDecimal notANumber();

    // Reads "12.5", "-0.05", "+3", ".5", "5.", "1.5e3" (surrounding blanks allowed). Anything else, including an
    // empty text, "NaN", "inf" and grouping separators, gives NaN. More than 38 significant digits are rounded
    // half away from zero. `decimalSeparator` lets callers read "12,5".
    static QVDecimal fromString(QStringView text, QChar decimalSeparator = QLatin1Char('.'));
    // value × 10^-shift, exact: 1234 with shift 2 is 12.34.
    static QVDecimal fromInteger(qint64 value, int shiftDecimalPlaces = 0);
    // A whole number of cents as an amount: -5 gives -0.05.
    static QVDecimal fromAmountInteger(qint64 cents) { return fromInteger(cents, 2); }
    // (-1)^negative × coefficient × 10^exponent, rounded half away from zero to 38 digits; NaN when out of range.
    static QVDecimal fromParts(bool negative, unsigned __int128 coefficient, int exponent);

    bool isNaN() const { return m_nan; }
    bool isZero() const { return !m_nan && m_coefficient == 0; }
    bool isNegative() const { return m_negative; } // never true for zero or NaN
    // NO for zero and NaN, YES for every other value.
    bool isTrue() const { return !m_nan && m_coefficient != 0; }
    // The stored parts; for NaN the coefficient is 0.
    unsigned __int128 coefficient() const { return m_coefficient; }
    int exponent() const { return m_exponent; }

    // Plain text, never with an exponent: "12.5", "1000", "0.0000001", "-3"; "NaN" for NaN.
    QString toString() const;

    // The integer part read as a 64-bit signed integer, cut toward zero, saturated at the 64-bit range; 0 for NaN.
    qint64 integerValue() const;
    // The amount in cents: value × 100, then integerValue (12.349 gives 1234, -12.349 gives -1234).
    qint64 amountIntegerValue() const;

    QVDecimal operator-() const;
    QVDecimal abs() const;
    QVDecimal add(const QVDecimal &other) const;
    QVDecimal subtract(const QVDecimal &other) const;
    QVDecimal multiply(const QVDecimal &other) const;
    QVDecimal divide(const QVDecimal &other) const; // NaN when other is zero
    QVDecimal multiplyByPowerOf10(int power) const;

    friend QVDecimal operator+(const QVDecimal &a, const QVDecimal &b) { return a.add(b); }
    friend QVDecimal operator-(const QVDecimal &a, const QVDecimal &b) { return a.subtract(b); }
    friend QVDecimal operator*(const QVDecimal &a, const QVDecimal &b) { return a.multiply(b); }
    friend QVDecimal operator/(const QVDecimal &a, const QVDecimal &b) { return a.divide(b); }
    QVDecimal &operator+=(const QVDecimal &other) { return *this = add(other); }
    QVDecimal &operator-=(const QVDecimal &other) { return *this = subtract(other); }
    QVDecimal &operator*=(const QVDecimal &other) { return *this = multiply(other); }
    QVDecimal &operator/=(const QVDecimal &other) { return *this = divide(other); }

    // Numeric order. NaN equals NaN and sorts below every number, so the order is total (usable in maps and sorts).
    // Returns -1, 0 or 1.
    int compare(const QVDecimal &other) const;
    friend bool operator==(const QVDecimal &a, const QVDecimal &b) { return a.compare(b) == 0; }
    friend std::strong_ordering operator<=>(const QVDecimal &a, const QVDecimal &b) { return a.compare(b) <=> 0; }

    // Rounded to that many decimal places (negative places round to tens, hundreds...). Never fails: NaN stays NaN.
    QVDecimal roundedToDecimalPlaces(int places, RoundingMode mode = RoundingMode::Plain) const;
    // Rounded to 2 places, plain mode.
    QVDecimal twoDigits() const { return roundedToDecimalPlaces(2); }

    // Fixed two-decimal texts without grouping, a third place rounded half away from zero as money is booked:
    // 1234.5 gives "1234.50", 0.125 gives "0.13", -7 gives "-7.00". NaN cannot be formatted and gives "0.00" / "0,00".
    QString stringValueWithPeriod() const;
    QString stringValueWithComma() const;

    // Tax arithmetic; rates are percentages (19 means 19 %). Intermediate steps round like all arithmetic.
    // Receiver gross: (gross ÷ (100 + rate)) × rate; nullopt when 100 + rate is 0.
    std::optional<QVDecimal> taxFromGrossWithRate(const QVDecimal &rate) const;
    // Receiver net: (net × rate) ÷ 100.
    QVDecimal taxFromNetWithRate(const QVDecimal &rate) const;
    // Receiver gross: gross − taxFromGrossWithRate; nullopt when 100 + rate is 0.
    std::optional<QVDecimal> netFromGrossWithRate(const QVDecimal &rate) const;
    // Receiver net: net + taxFromNetWithRate.
    QVDecimal grossFromNetWithRate(const QVDecimal &rate) const;
    // Receiver gross: (100 × tax) ÷ (gross − tax); the decimal -1 when gross − tax is 0 or NaN.
    QVDecimal rateFromGrossWithTax(const QVDecimal &tax) const;
    // Receiver tax: (100 × tax) ÷ rate; nullopt when the rate is 0 or NaN (a missing rate).
    std::optional<QVDecimal> netFromTaxWithRate(const QVDecimal &rate) const;
    // The text key of a rate: (rate × 100) rounded to 0 places, plain mode, as plain text. 19 gives "1900".
    QString key() const;

private:
    friend class DecimalMath;
    void normalize();

    unsigned __int128 m_coefficient = 0; // below 10^38
    int m_exponent = 0;
    bool m_negative = false;
    bool m_nan = false;
};

size_t qHash(const QVDecimal &value, size_t seed = 0) noexcept;
QDebug operator<<(QDebug debug, const QVDecimal &value);

Q_DECLARE_METATYPE(QVDecimal)
