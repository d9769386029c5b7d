/*
 * Exact decimal arithmetic: a QVDecimal holds a sign, a coefficient below 10^38, an exponent and a
 * NaN flag. Each operation first works exactly, on a u128 fast road when the numbers fit or in the
 * fixed-size BigUInt otherwise, and then hands its result to DecimalMath::finish. finish rounds it
 * to 38 digits or to a coarser exponent, and make strips trailing zeros and enforces the exponent
 * range. Parsing collects up to 40 digits plus a sticky flag and also ends in finish, while
 * formatting expands coefficient and exponent back into plain digits. NaN passes through the
 * arithmetic, and the tax helpers combine add, subtract, multiply and divide with 100.
 */
#include "kit/QVDecimal.h"

#include <QDebug>
#include <QHashFunctions>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

using u128 = unsigned __int128;

namespace {

// 10^38 still fits in unsigned 128 bits and 10^39 does not, so the table stops at index 38.
constexpr std::array<u128, 39> kPowers = [] {
    std::array<u128, 39> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i)
        powers[i] = powers[i - 1] * 10;
    return powers;
}();

// 10^n for n from 0 to 38.
constexpr u128 pow10u128(int n)
{
    // The caller must keep n between 0 and 38, because the table is read without a range check.
    return kPowers[std::size_t(n)];
}

constexpr u128 kLimit = pow10u128(QVDecimal::kMaxDigits); // 10^38: every coefficient stays below it
// It lets mulPow10, finish and decimalDigits move nine digits at a time while each step stays
// within 32-bit arithmetic.
constexpr std::uint32_t kChunk = 1000000000u;             // 10^9, the largest power of ten in 32 bits
// Exponents far outside the representable range are clamped before they can overflow an int; the result is the
// same (overflow or underflow) either way.
constexpr int kExponentClamp = 100000;

// Decimal digits of a value below 10^38 (and of 10^38 itself); 1 for zero.
int digitCount(u128 value)
{
    // The first power above `value` sits at the index equal to the digit count. For 999 that is
    // 1000 at index 3, giving 3, and for 0 it is 10 at index 1, giving 1.
    const auto first = std::upper_bound(kPowers.begin() + 1, kPowers.end(), value);
    return int(first - kPowers.begin());
}

// An unsigned integer wide enough for every exact intermediate: two coefficients aligned across the whole
// exponent range (38 + 255 digits), a full product (76 digits) or a scaled dividend (about 115 digits).
class BigUInt {
public:
    // Limbs are stored low first, and m_size counts the used ones; after trim() the top used limb
    // is non-zero, which compare() depends on.
    static constexpr int kLimbs = 34; // 1088 bits

    BigUInt() = default;
    // Splits the value into 32-bit limbs, lowest first, so zero gives an empty number.
    explicit BigUInt(u128 value)
    {
        while (value != 0) {
            m_limbs[m_size++] = static_cast<std::uint32_t>(value);
            value >>= 32;
        }
    }

    bool isZero() const { return m_size == 0; }
    bool isOdd() const { return m_size > 0 && (m_limbs[0] & 1u) != 0; }

    // Four 32-bit limbs make up 128 bits, so toU128() is exact only when this holds.
    bool fitsU128() const { return m_size <= 4; }
    u128 toU128() const
    {
        u128 value = 0;
        for (int i = m_size - 1; i >= 0; --i)
            value = (value << 32) | m_limbs[i];
        return value;
    }

    // A 32×32-bit product plus a 32-bit carry stays below 2^64, so one carry limb is enough per
    // step.
    void mulSmall(std::uint32_t factor)
    {
        std::uint64_t carry = 0;
        for (int i = 0; i < m_size; ++i) {
            const std::uint64_t product = std::uint64_t(m_limbs[i]) * factor + carry;
            m_limbs[i] = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0)
            m_limbs[m_size++] = static_cast<std::uint32_t>(carry);
        trim();
    }

    // On an empty number the loop does not run and the value becomes the single limb, which is how
    // fromString's first digit gets in.
    void addSmall(std::uint32_t value)
    {
        std::uint64_t carry = value;
        for (int i = 0; i < m_size && carry != 0; ++i) {
            const std::uint64_t sum = std::uint64_t(m_limbs[i]) + carry;
            m_limbs[i] = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
        if (carry != 0)
            m_limbs[m_size++] = static_cast<std::uint32_t>(carry);
    }

    // Divides in place and answers the remainder.
    std::uint32_t divSmall(std::uint32_t divisor)
    {
        std::uint64_t remainder = 0;
        // The partial remainder is below the divisor, so shifting it 32 bits and adding a limb
        // still fits in 64 bits.
        for (int i = m_size - 1; i >= 0; --i) {
            const std::uint64_t current = (remainder << 32) | m_limbs[i];
            m_limbs[i] = static_cast<std::uint32_t>(current / divisor);
            remainder = current % divisor;
        }
        trim();
        return static_cast<std::uint32_t>(remainder);
    }

    // Works in steps of 10^9 and then one smaller step, so a power of 20 becomes 10^9, 10^9 and
    // 10^2. A power of zero or less leaves the value unchanged.
    void mulPow10(int power)
    {
        for (; power >= 9; power -= 9)
            mulSmall(kChunk);
        if (power > 0)
            mulSmall(static_cast<std::uint32_t>(pow10u128(power)));
    }

    // Schoolbook multiplication. Each inner step, a limb product plus two 32-bit values, fits in
    // 64 bits. The result uses at most a.m_size + b.m_size limbs, and two coefficients of four
    // limbs each need eight.
    static BigUInt multiply(const BigUInt &a, const BigUInt &b)
    {
        BigUInt result;
        if (a.isZero() || b.isZero())
            return result;
        result.m_size = a.m_size + b.m_size;
        for (int i = 0; i < a.m_size; ++i) {
            std::uint64_t carry = 0;
            for (int j = 0; j < b.m_size; ++j) {
                const std::uint64_t current =
                    std::uint64_t(a.m_limbs[i]) * b.m_limbs[j] + result.m_limbs[i + j] + carry;
                result.m_limbs[i + j] = static_cast<std::uint32_t>(current);
                carry = current >> 32;
            }
            result.m_limbs[i + b.m_size] = static_cast<std::uint32_t>(carry);
        }
        result.trim();
        return result;
    }

    // Relies on both numbers being trimmed, so that a longer limb count means a larger value.
    static int compare(const BigUInt &a, const BigUInt &b)
    {
        if (a.m_size != b.m_size)
            return a.m_size < b.m_size ? -1 : 1;
        for (int i = a.m_size - 1; i >= 0; --i) {
            if (a.m_limbs[i] != b.m_limbs[i])
                return a.m_limbs[i] < b.m_limbs[i] ? -1 : 1;
        }
        return 0;
    }

    static BigUInt add(const BigUInt &a, const BigUInt &b)
    {
        // limb() reads missing limbs as zero, so operands of different sizes add directly.
        BigUInt result;
        const int size = std::max(a.m_size, b.m_size);
        std::uint64_t carry = 0;
        for (int i = 0; i < size; ++i) {
            const std::uint64_t sum = std::uint64_t(a.limb(i)) + b.limb(i) + carry;
            result.m_limbs[i] = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
        result.m_size = size;
        if (carry != 0)
            result.m_limbs[result.m_size++] = static_cast<std::uint32_t>(carry);
        return result;
    }

    // a − b for a ≥ b.
    static BigUInt subtract(const BigUInt &a, const BigUInt &b)
    {
        // If a were smaller than b, the final borrow would be lost and the result would be wrong,
        // which is why add() in DecimalMath compares first.
        BigUInt result;
        std::int64_t borrow = 0;
        for (int i = 0; i < a.m_size; ++i) {
            std::int64_t difference = std::int64_t(a.m_limbs[i]) - b.limb(i) - borrow;
            borrow = difference < 0 ? 1 : 0;
            if (difference < 0)
                difference += std::int64_t(1) << 32;
            result.m_limbs[i] = static_cast<std::uint32_t>(difference);
        }
        result.m_size = a.m_size;
        result.trim();
        return result;
    }

    // Quotient of a division by a divisor below 2^127 (every coefficient is), bit by bit; the remainder goes
    // to `remainder`. The shifted remainder stays below 2^128, so no wider type is needed.
    BigUInt divide(u128 divisor, u128 &remainder) const
    {
        // A divisor below 2^64 takes the faster limb-by-limb path.
        if (divisor >> 64 == 0)
            return divideNarrow(static_cast<std::uint64_t>(divisor), remainder);
        BigUInt quotient;
        quotient.m_size = m_size;
        u128 current = 0;
        // Brings in the dividend one bit at a time from the top. Because the running remainder is
        // below a divisor under 2^127, doubling it still fits in 128 bits.
        for (int i = m_size * 32 - 1; i >= 0; --i) {
            current = (current << 1) | ((m_limbs[i / 32] >> (i % 32)) & 1u);
            if (current >= divisor) {
                current -= divisor;
                quotient.m_limbs[i / 32] |= 1u << (i % 32);
            }
        }
        quotient.trim();
        remainder = current;
        return quotient;
    }

    // The common case of a divisor below 2^64 (amounts, rates): limb by limb, the partial remainder shifted by
    // 32 bits still fits in 128.
    BigUInt divideNarrow(std::uint64_t divisor, u128 &remainder) const
    {
        BigUInt quotient;
        quotient.m_size = m_size;
        // The running remainder is below 2^64, so after the 32-bit shift it stays below 2^96.
        u128 current = 0;
        for (int i = m_size - 1; i >= 0; --i) {
            current = (current << 32) | m_limbs[i];
            quotient.m_limbs[i] = static_cast<std::uint32_t>(current / divisor);
            current %= divisor;
        }
        quotient.trim();
        remainder = current;
        return quotient;
    }

    int decimalDigits() const
    {
        if (fitsU128())
            return digitCount(toU128());
        // Removes nine digits at a time until the rest fits in 128 bits. A 45-digit value needs
        // one step, leaving 36 digits, for a total of 9 + 36.
        BigUInt copy = *this;
        int count = 0;
        while (!copy.fitsU128()) {
            copy.divSmall(kChunk);
            count += 9;
        }
        return count + digitCount(copy.toU128());
    }

private:
    // Reading past m_size gives zero instead of stale limbs.
    std::uint32_t limb(int i) const { return i < m_size ? m_limbs[i] : 0; }
    void trim()
    {
        while (m_size > 0 && m_limbs[m_size - 1] == 0)
            --m_size;
    }

    std::array<std::uint32_t, kLimbs> m_limbs{};
    int m_size = 0;
};

QString digitsOf(u128 value)
{
    // 39 digits cover any u128, and the do-while makes zero print as "0".
    char buffer[40];
    int position = sizeof buffer;
    do {
        buffer[--position] = char('0' + int(value % 10));
        value /= 10;
    } while (value != 0);
    return QString::fromLatin1(buffer + position, int(sizeof buffer) - position);
}

// Decides whether the truncated magnitude should go up by one. roundDigit is the first dropped
// digit and sticky says whether anything after it was non-zero. Plain rounds half up in magnitude,
// and Bankers rounds an exact half to an even result, so 2.5 becomes 2 and 3.5 becomes 4. Down and
// Up round toward minus and plus infinity, so only negatives or only positives grow.
bool roundsAway(QVDecimal::RoundingMode mode, bool negative, bool quotientOdd, int roundDigit, bool sticky)
{
    switch (mode) {
    case QVDecimal::RoundingMode::Plain:
        return roundDigit >= 5;
    case QVDecimal::RoundingMode::Bankers:
        return roundDigit > 5 || (roundDigit == 5 && (sticky || quotientOdd));
    case QVDecimal::RoundingMode::Down:
        return negative && (roundDigit != 0 || sticky);
    case QVDecimal::RoundingMode::Up:
        return !negative && (roundDigit != 0 || sticky);
    }
    return false;
}

} // namespace

// The one place where exact intermediates become a stored value: rounding to 38 digits (or to a coarser
// exponent), removing trailing zeros and checking the exponent range.
class DecimalMath {
public:
    // `sticky` says the true magnitude lies a little above coefficient × 10^exponent (digits were dropped
    // earlier); callers only set it when at least one more digit will be dropped here.
    static QVDecimal finish(bool negative, BigUInt coefficient, int exponent, bool sticky = false,
                            int minExponent = QVDecimal::kMinExponent,
                            QVDecimal::RoundingMode mode = QVDecimal::RoundingMode::Plain)
    {
        // When only sticky is set, the coefficient counts as zero digits, and rounding may still
        // make it 1 under Up or Down.
        if (coefficient.isZero() && !sticky)
            return {};
        const int digits = coefficient.isZero() ? 0 : coefficient.decimalDigits();
        // The digits to drop are whatever exceeds 38, or whatever brings the exponent up to
        // minExponent. For example, a 40-digit coefficient drops 2 digits and its exponent rises
        // by 2.
        const int drop = std::max({0, digits - QVDecimal::kMaxDigits, minExponent - exponent});
        if (drop > 0) {
            int roundDigit = 0;
            bool dropped = sticky;
            // When the round digit lies beyond the coefficient, every digit falls into the sticky
            // rest and the round digit is 0.
            if (drop > digits + 1) {
                dropped = dropped || !coefficient.isZero();
                coefficient = BigUInt();
            } else {
                // Drops drop−1 low digits and notes any non-zero remainder, then takes the next
                // digit as roundDigit. For 123456 with drop 3, dividing by 100 leaves 1234 with
                // sticky set, and dividing by 10 leaves 123 with roundDigit 4.
                int remaining = drop - 1;
                for (; remaining >= 9; remaining -= 9)
                    dropped = coefficient.divSmall(kChunk) != 0 || dropped;
                if (remaining > 0)
                    dropped = coefficient.divSmall(std::uint32_t(pow10u128(remaining))) != 0 || dropped;
                roundDigit = int(coefficient.divSmall(10));
            }
            // isOdd() is read on the truncated coefficient, which gives Bankers its parity.
            if (roundsAway(mode, negative, coefficient.isOdd(), roundDigit, dropped))
                coefficient.addSmall(1);
            exponent += drop;
        }
        u128 value = coefficient.toU128();
        // Only a run of 38 nines plus one reaches this limit, and dividing by 10 is then exact.
        if (value >= kLimit) { // a carry made it 10^38
            value /= 10;
            ++exponent;
        }
        return make(negative, value, exponent);
    }

    // Builds the stored form. An exponent below kMinExponent goes back through finish, which
    // rounds it up to the minimum. Trailing zeros are then removed while the exponent can rise, so
    // 1200 e0 becomes 12 e2. An exponent still above the maximum is pulled down by adding zeros
    // while the coefficient allows, and NaN stands for overflow.
    static QVDecimal make(bool negative, u128 value, int exponent)
    {
        QVDecimal result;
        if (value == 0)
            return result;
        if (exponent < QVDecimal::kMinExponent)
            return finish(negative, BigUInt(value), exponent);
        while (value % 10 == 0 && exponent < QVDecimal::kMaxExponent) {
            value /= 10;
            ++exponent;
        }
        while (exponent > QVDecimal::kMaxExponent && value < kLimit / 10) {
            value *= 10;
            --exponent;
        }
        if (exponent > QVDecimal::kMaxExponent)
            return QVDecimal::notANumber();
        result.m_coefficient = value;
        result.m_exponent = exponent;
        result.m_negative = negative;
        return result;
    }

    // Sum of two finite numbers; `negateOther` turns it into a difference.
    static QVDecimal add(const QVDecimal &a, const QVDecimal &b, bool negateOther)
    {
        // This is b's sign after the optional negation, and a zero b never counts as negative.
        const bool negativeB = b.m_negative != negateOther && b.m_coefficient != 0;
        // A zero b gives back a exactly as stored, without passing it through make.
        if (b.m_coefficient == 0)
            return a;
        if (a.m_coefficient == 0)
            return make(negativeB, b.m_coefficient, b.m_exponent);
        // Aligning to the smaller exponent turns both coefficients into integers, so both shifts
        // are zero or more.
        const int exponent = std::min(a.m_exponent, b.m_exponent);
        // Fast road: aligned coefficients and their sum still fit below 10^38.
        const int shiftA = a.m_exponent - exponent;
        const int shiftB = b.m_exponent - exponent;
        if (shiftA < QVDecimal::kMaxDigits && shiftB < QVDecimal::kMaxDigits) {
            const u128 scaleA = pow10u128(shiftA);
            const u128 scaleB = pow10u128(shiftB);
            // Each scaled coefficient must stay below 10^38. For 1.5 + 2, that is 15 at e-1 plus
            // 20 at e-1, giving 35 at e-1, or 3.5.
            if (a.m_coefficient < kLimit / scaleA && b.m_coefficient < kLimit / scaleB) {
                const u128 x = a.m_coefficient * scaleA;
                const u128 y = b.m_coefficient * scaleB;
                if (a.m_negative == negativeB) {
                    const u128 sum = x + y;
                    // A sum between 10^38 and 2·10^38 still fits in u128 but breaks the
                    // coefficient rule, so it takes the exact path below.
                    if (sum < kLimit)
                        return make(a.m_negative, sum, exponent);
                } else {
                    return x >= y ? make(a.m_negative, x - y, exponent) : make(negativeB, y - x, exponent);
                }
            }
        }
        // Shifts can be far larger than the fast road allows, so both values are scaled exactly in
        // BigUInt and finish rounds the result once.
        BigUInt x(a.m_coefficient);
        BigUInt y(b.m_coefficient);
        x.mulPow10(shiftA);
        y.mulPow10(shiftB);
        if (a.m_negative == negativeB)
            return finish(a.m_negative, BigUInt::add(x, y), exponent);
        // The smaller magnitude is taken from the larger one, and the result takes the larger
        // operand's sign.
        if (BigUInt::compare(x, y) >= 0)
            return finish(a.m_negative, BigUInt::subtract(x, y), exponent);
        return finish(negativeB, BigUInt::subtract(y, x), exponent);
    }

    static QVDecimal multiply(const QVDecimal &a, const QVDecimal &b)
    {
        const bool negative = a.m_negative != b.m_negative;
        const int exponent = a.m_exponent + b.m_exponent;
        const u128 x = a.m_coefficient;
        const u128 y = b.m_coefficient;
        if (x == 0 || y == 0)
            return {};
        // y ≤ 10^38 / x keeps x·y at or below 10^38, so the u128 product cannot overflow, and only
        // an exact 10^38 needs finish.
        if (y <= kLimit / x) { // fast road: the product fits in 128 bits
            const u128 product = x * y;
            if (product < kLimit)
                return make(negative, product, exponent);
            return finish(negative, BigUInt(product), exponent);
        }
        // The full product can reach 76 digits and finish rounds it to 38.
        return finish(negative, BigUInt::multiply(BigUInt(x), BigUInt(y)), exponent);
    }

    static QVDecimal divide(const QVDecimal &a, const QVDecimal &b)
    {
        if (b.m_coefficient == 0)
            return QVDecimal::notANumber();
        if (a.m_coefficient == 0)
            return {};
        const bool negative = a.m_negative != b.m_negative;
        // Scale the dividend so the quotient has at least 40 digits: 38 kept, one to round on, and the
        // remainder as the sticky rest.
        const int scale = std::max(0, 40 + digitCount(b.m_coefficient) - digitCount(a.m_coefficient));
        BigUInt dividend(a.m_coefficient);
        dividend.mulPow10(scale);
        u128 remainder = 0;
        const BigUInt quotient = dividend.divide(b.m_coefficient, remainder);
        // The remainder being non-zero is what sets sticky. Scaling to at least 40 quotient digits
        // means finish always drops a digit here, as its sticky rule needs.
        return finish(negative, quotient, a.m_exponent - b.m_exponent - scale, remainder != 0);
    }
};

// NaN keeps the default zero fields, and only the flag sets it apart.
QVDecimal QVDecimal::notANumber()
{
    QVDecimal value;
    value.m_nan = true;
    return value;
}

// Accepts an optional sign, digits with at most one separator anywhere among them, and an optional
// exponent, after trimming. Anything else, or no digit at all, gives NaN. Leading zeros after the
// separator only lower the exponent, so "0.050" becomes 50 at e-3, which make stores as 5 at e-2.
QVDecimal QVDecimal::fromString(QStringView text, QChar decimalSeparator)
{
    const QStringView trimmed = text.trimmed();
    qsizetype i = 0;
    const qsizetype length = trimmed.size();
    bool negative = false;
    if (i < length && (trimmed[i] == QLatin1Char('-') || trimmed[i] == QLatin1Char('+'))) {
        negative = trimmed[i] == QLatin1Char('-');
        ++i;
    }
    // Up to 40 significant digits are kept exactly; the rest only says whether anything non-zero was cut.
    constexpr int kKept = QVDecimal::kMaxDigits + 2;
    BigUInt coefficient;
    int kept = 0;
    bool sticky = false;
    int exponent = 0;
    bool anyDigit = false;
    bool seenSeparator = false;
    for (; i < length; ++i) {
        const QChar c = trimmed[i];
        // A second separator is not a digit, so it ends the loop and the check after the exponent
        // turns it into NaN.
        if (c == decimalSeparator && !seenSeparator) {
            seenSeparator = true;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        anyDigit = true;
        const int digit = c.unicode() - '0';
        if (kept == 0 && digit == 0) {
            if (seenSeparator)
                exponent = std::max(exponent - 1, -kExponentClamp);
            continue;
        }
        if (kept < kKept) {
            coefficient.mulSmall(10);
            coefficient.addSmall(std::uint32_t(digit));
            ++kept;
            if (seenSeparator)
                exponent = std::max(exponent - 1, -kExponentClamp);
        } else {
            sticky = sticky || digit != 0;
            if (!seenSeparator)
                exponent = std::min(exponent + 1, kExponentClamp);
        }
    }
    if (!anyDigit)
        return notANumber();
    // The exponent part needs at least one digit, so "1e" and "1e+" give NaN. Its value saturates
    // at kExponentClamp.
    if (i < length && (trimmed[i] == QLatin1Char('e') || trimmed[i] == QLatin1Char('E'))) {
        ++i;
        bool negativeExponent = false;
        if (i < length && (trimmed[i] == QLatin1Char('-') || trimmed[i] == QLatin1Char('+'))) {
            negativeExponent = trimmed[i] == QLatin1Char('-');
            ++i;
        }
        const qsizetype firstDigit = i;
        int value = 0;
        for (; i < length && trimmed[i] >= QLatin1Char('0') && trimmed[i] <= QLatin1Char('9'); ++i)
            value = std::min(value * 10 + (trimmed[i].unicode() - '0'), kExponentClamp);
        if (i == firstDigit)
            return notANumber();
        exponent += negativeExponent ? -value : value;
    }
    if (i != length)
        return notANumber();
    // Sticky can only be set once 40 digits are kept, so finish is sure to drop a digit and rounds
    // with the cut rest in view.
    return DecimalMath::finish(negative, coefficient, exponent, sticky);
}

// value × 10^−shift, so (1234, 2) gives 12.34. The shift is clamped so the exponent subtraction
// cannot overflow.
QVDecimal QVDecimal::fromInteger(qint64 value, int shiftDecimalPlaces)
{
    const QVDecimal integer(value);
    const int shift = std::clamp(shiftDecimalPlaces, -kExponentClamp, kExponentClamp);
    return DecimalMath::finish(integer.m_negative, BigUInt(integer.m_coefficient), integer.m_exponent - shift);
}

QVDecimal QVDecimal::fromParts(bool negative, unsigned __int128 coefficient, int exponent)
{
    // The coefficient may be any u128, and finish rounds it to 38 digits.
    return DecimalMath::finish(negative, BigUInt(coefficient), std::clamp(exponent, -kExponentClamp, kExponentClamp));
}

void QVDecimal::normalize()
{
    *this = DecimalMath::make(m_negative, m_coefficient, m_exponent);
}

// Writes plain notation without an exponent. 12 e2 gives "1200", and 5 e-3 is padded to "0005"
// before the point goes in, giving "0.005".
QString QVDecimal::toString() const
{
    if (m_nan)
        return QStringLiteral("NaN");
    QString digits = digitsOf(m_coefficient);
    if (m_exponent >= 0) {
        if (m_coefficient != 0)
            digits.append(QString(m_exponent, QLatin1Char('0')));
    } else {
        const int places = -m_exponent;
        if (digits.size() <= places)
            digits.prepend(QString(places - digits.size() + 1, QLatin1Char('0')));
        digits.insert(digits.size() - places, QLatin1Char('.'));
    }
    if (m_negative)
        digits.prepend(QLatin1Char('-'));
    return digits;
}

// Truncates toward zero, so −12.7 gives −12, and clamps to the qint64 limits. The 20-digit check
// keeps the u128 product from overflowing, and a fraction of more than 38 places is below one and
// gives 0.
qint64 QVDecimal::integerValue() const
{
    if (m_nan || m_coefficient == 0)
        return 0;
    // The magnitude may reach 2^63 for the smallest value; anything above saturates.
    constexpr u128 kMaxMagnitude = u128(1) << 63;
    u128 magnitude = 0;
    bool saturated = false;
    if (m_exponent >= 0) {
        if (digitCount(m_coefficient) + m_exponent > 20)
            saturated = true;
        else
            magnitude = m_coefficient * pow10u128(m_exponent);
    } else if (-m_exponent <= kMaxDigits) {
        magnitude = m_coefficient / pow10u128(-m_exponent);
    }
    if (saturated || magnitude >= kMaxMagnitude) {
        return m_negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    }
    const auto value = static_cast<qint64>(magnitude);
    return m_negative ? -value : value;
}

qint64 QVDecimal::amountIntegerValue() const
{
    // Hundredths truncated toward zero, so 12.345 gives 1234.
    return multiply(QVDecimal(100)).integerValue();
}

QVDecimal QVDecimal::operator-() const
{
    QVDecimal result = *this;
    // Zero and NaN keep a cleared sign, so negation never yields a negative zero.
    if (!m_nan && m_coefficient != 0)
        result.m_negative = !m_negative;
    return result;
}

QVDecimal QVDecimal::abs() const
{
    QVDecimal result = *this;
    result.m_negative = false;
    return result;
}

QVDecimal QVDecimal::add(const QVDecimal &other) const
{
    // Any NaN operand makes the result NaN, and the same holds for subtract, multiply and divide.
    if (m_nan || other.m_nan)
        return notANumber();
    return DecimalMath::add(*this, other, false);
}

QVDecimal QVDecimal::subtract(const QVDecimal &other) const
{
    if (m_nan || other.m_nan)
        return notANumber();
    return DecimalMath::add(*this, other, true);
}

QVDecimal QVDecimal::multiply(const QVDecimal &other) const
{
    if (m_nan || other.m_nan)
        return notANumber();
    return DecimalMath::multiply(*this, other);
}

QVDecimal QVDecimal::divide(const QVDecimal &other) const
{
    if (m_nan || other.m_nan)
        return notANumber();
    return DecimalMath::divide(*this, other);
}

QVDecimal QVDecimal::multiplyByPowerOf10(int power) const
{
    if (m_nan)
        return notANumber();
    // Only the exponent moves. finish then rounds a result below kMinExponent, and make turns one
    // above kMaxExponent into NaN.
    const int clamped = std::clamp(power, -kExponentClamp, kExponentClamp);
    return DecimalMath::finish(m_negative, BigUInt(m_coefficient), m_exponent + clamped);
}

int QVDecimal::compare(const QVDecimal &other) const
{
    if (m_nan || other.m_nan)
        return m_nan == other.m_nan ? 0 : (m_nan ? -1 : 1);
    const int signA = m_coefficient == 0 ? 0 : (m_negative ? -1 : 1);
    const int signB = other.m_coefficient == 0 ? 0 : (other.m_negative ? -1 : 1);
    if (signA != signB)
        return signA < signB ? -1 : 1;
    if (signA == 0)
        return 0;
    // Compare magnitudes by the position of the leading digit first, then digit by digit.
    const int leadA = digitCount(m_coefficient) + m_exponent;
    const int leadB = digitCount(other.m_coefficient) + other.m_exponent;
    int magnitude = 0;
    if (leadA != leadB) {
        magnitude = leadA < leadB ? -1 : 1;
    } else {
        const int exponent = std::min(m_exponent, other.m_exponent);
        const u128 a = m_coefficient * pow10u128(m_exponent - exponent);
        const u128 b = other.m_coefficient * pow10u128(other.m_exponent - exponent);
        magnitude = a == b ? 0 : (a < b ? -1 : 1);
    }
    return signA * magnitude;
}

QVDecimal QVDecimal::roundedToDecimalPlaces(int places, RoundingMode mode) const
{
    if (m_nan)
        return notANumber();
    const int clamped = std::clamp(places, -kExponentClamp, kExponentClamp);
    // A value that already has no more places than asked for is returned unchanged. For 2.345
    // rounded to 2 places, Plain gives 2.35 and Bankers gives 2.34, because 234 is even.
    if (m_exponent >= -clamped)
        return *this;
    // The target exponent is never below kMinExponent. A negative `places` rounds to tens,
    // hundreds and so on.
    return DecimalMath::finish(m_negative, BigUInt(m_coefficient), m_exponent, false, std::max(kMinExponent, -clamped),
                               mode);
}

namespace {
// After rounding to two places the exponent is −2 or higher, so exponent + 2 zeros turn the
// coefficient into hundredths. 1.5 becomes "150", then "1.50", and 0.05 becomes "5", padded to
// "005", then "0.05".
QString fixedTwoPlaces(const QVDecimal &value, QChar separator)
{
    if (value.isNaN())
        return QStringLiteral("0") + separator + QStringLiteral("00");
    const QVDecimal rounded = value.roundedToDecimalPlaces(2, QVDecimal::RoundingMode::Plain);
    // The digits in hundredths: the coefficient followed by exponent + 2 zeros.
    QString digits = digitsOf(rounded.coefficient());
    if (rounded.coefficient() != 0)
        digits.append(QString(rounded.exponent() + 2, QLatin1Char('0')));
    if (digits.size() < 3)
        digits.prepend(QString(3 - digits.size(), QLatin1Char('0')));
    digits.insert(digits.size() - 2, separator);
    if (rounded.isNegative())
        digits.prepend(QLatin1Char('-'));
    return digits;
}
} // namespace

QString QVDecimal::stringValueWithPeriod() const
{
    return fixedTwoPlaces(*this, QLatin1Char('.'));
}

QString QVDecimal::stringValueWithComma() const
{
    return fixedTwoPlaces(*this, QLatin1Char(','));
}

std::optional<QVDecimal> QVDecimal::taxFromGrossWithRate(const QVDecimal &rate) const
{
    // The gross is gross × rate / (100 + rate), so 119 at 19 gives 19. A rate of −100 would divide
    // by zero and gives no value.
    const QVDecimal sum = QVDecimal(100) + rate;
    if (sum.isZero())
        return std::nullopt;
    return divide(sum).multiply(rate);
}

QVDecimal QVDecimal::taxFromNetWithRate(const QVDecimal &rate) const
{
    // net × rate / 100.
    return multiply(rate).divide(QVDecimal(100));
}

std::optional<QVDecimal> QVDecimal::netFromGrossWithRate(const QVDecimal &rate) const
{
    const std::optional<QVDecimal> tax = taxFromGrossWithRate(rate);
    if (!tax)
        return std::nullopt;
    // A missing tax, for a rate of −100, passes straight through as no value.
    return subtract(*tax);
}

QVDecimal QVDecimal::grossFromNetWithRate(const QVDecimal &rate) const
{
    return add(taxFromNetWithRate(rate));
}

QVDecimal QVDecimal::rateFromGrossWithTax(const QVDecimal &tax) const
{
    // rate = 100 × tax / (gross − tax), so 119 with tax 19 gives 19. −1 marks a zero or NaN
    // difference.
    const QVDecimal difference = subtract(tax);
    if (difference.isZero() || difference.isNaN())
        return QVDecimal(-1);
    return QVDecimal(100).multiply(tax).divide(difference);
}

std::optional<QVDecimal> QVDecimal::netFromTaxWithRate(const QVDecimal &rate) const
{
    // net = 100 × tax / rate, so tax 19 at rate 19 gives 100. A zero or NaN rate gives no value.
    if (rate.isZero() || rate.isNaN())
        return std::nullopt;
    return QVDecimal(100).multiply(*this).divide(rate);
}

QString QVDecimal::key() const
{
    // The amount in hundredths, rounded half up to a whole number, so 12.345 gives "1235" and
    // 12.3449 gives "1234".
    return multiply(QVDecimal(100)).roundedToDecimalPlaces(0).toString();
}

size_t qHash(const QVDecimal &value, size_t seed) noexcept
{
    // Hashes the stored fields, including both 64-bit halves of the coefficient, so values hash
    // alike only when their stored forms match.
    return qHashMulti(seed, quint64(value.coefficient()), quint64(value.coefficient() >> 64), value.exponent(),
                      value.isNegative(), value.isNaN());
}

QDebug operator<<(QDebug debug, const QVDecimal &value)
{
    // The saver restores the stream's spacing after nospace().
    QDebugStateSaver saver(debug);
    debug.nospace() << "QVDecimal(" << value.toString() << ')';
    return debug;
}
