/*
 * Keeps a decimal exactly as a sign, a NaN flag, an exponent and a magnitude of base-10^9 limbs of
 * any length. The constructor splits a QVDecimal's coefficient into limbs. `+=` brings both sides
 * down to the smaller exponent with alignTo, then adds or subtracts magnitudes limb by limb and
 * trims top zeros, so nothing is rounded. Subtraction and compare reach `+=` through negation.
 * toString writes the exact digits, and decimal() reads that text back into a QVDecimal when it
 * fits.
 */
#include "kit/DecimalSum.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kBase = 1000000000u; // 10^9 a limb
constexpr int kBaseDigits = 9;

using Magnitude = std::vector<std::uint32_t>;

int compareMagnitudes(const Magnitude &a, const Magnitude &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

void addMagnitude(Magnitude &a, const Magnitude &b)
{
    if (a.size() < b.size())
        a.resize(b.size(), 0);
    std::uint32_t carry = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Limbs stay below 10^9 and the carry is at most 1, so the sum fits. For example,
        // 999999999 + 1 gives 10^9, which leaves limb 0 and carry 1, and the magnitude ends as [0,
        // 1].
        std::uint64_t limb = std::uint64_t(a[i]) + carry + (i < b.size() ? b[i] : 0u);
        carry = limb >= kBase ? 1u : 0u;
        a[i] = std::uint32_t(limb - (carry ? kBase : 0u));
    }
    if (carry)
        a.push_back(carry);
}

// a − b for a ≥ b.
void subtractMagnitude(Magnitude &a, const Magnitude &b)
{
    // Because a ≥ b, no borrow is left after the top limb; top limbs that fall to zero stay until
    // trim().
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::int64_t limb = std::int64_t(a[i]) - borrow - (i < b.size() ? std::int64_t(b[i]) : 0);
        borrow = limb < 0 ? 1 : 0;
        a[i] = std::uint32_t(limb + (borrow ? std::int64_t(kBase) : 0));
    }
}

} // namespace

DecimalSum::DecimalSum(const QVDecimal &value)
{
    if (value.isNaN()) {
        m_nan = true;
        return;
    }
    // Splits the 128-bit coefficient into limbs, lowest first; a zero coefficient leaves the
    // magnitude empty and the exponent 0.
    for (unsigned __int128 coefficient = value.coefficient(); coefficient != 0; coefficient /= kBase)
        m_magnitude.push_back(std::uint32_t(coefficient % kBase));
    m_exponent = m_magnitude.empty() ? 0 : value.exponent();
    m_negative = value.isNegative();
}

void DecimalSum::trim()
{
    while (!m_magnitude.empty() && m_magnitude.back() == 0)
        m_magnitude.pop_back();
    if (m_magnitude.empty()) {
        m_negative = false;
        m_exponent = 0;
    }
}

// Scales the magnitude to a lower exponent, keeping the value: × 10^(m_exponent − exponent).
void DecimalSum::alignTo(int exponent)
{
    if (exponent >= m_exponent)
        return;
    const int shift = m_exponent - exponent;
    m_exponent = exponent;
    if (m_magnitude.empty())
        return;
    // The shift splits into shift % 9 digits, done as a multiply by at most 10^8 that fits 64 bits
    // with the carry, and shift / 9 zero limbs inserted at the bottom. For example, 5 at exponent
    // 2 aligned to -9 has shift 11: factor 100 gives [500], and one zero limb gives [0, 500],
    // still 500.
    std::uint32_t factor = 1;
    for (int i = 0; i < shift % kBaseDigits; ++i)
        factor *= 10;
    std::uint64_t carry = 0;
    for (std::uint32_t &limb : m_magnitude) {
        const std::uint64_t product = std::uint64_t(limb) * factor + carry;
        limb = std::uint32_t(product % kBase);
        carry = product / kBase;
    }
    if (carry)
        m_magnitude.push_back(std::uint32_t(carry));
    m_magnitude.insert(m_magnitude.begin(), std::size_t(shift / kBaseDigits), 0u);
}

DecimalSum &DecimalSum::operator+=(const DecimalSum &other)
{
    if (m_nan || other.m_nan) {
        *this = DecimalSum(QVDecimal::notANumber());
        return *this;
    }
    if (other.isZero())
        return *this;
    if (isZero())
        return *this = other;
    DecimalSum addend = other;
    // Moving to the smaller exponent only appends digits, so nothing is lost; the addend is a
    // copy, so `other` stays unchanged.
    const int exponent = std::min(m_exponent, addend.m_exponent);
    alignTo(exponent);
    addend.alignTo(exponent);
    if (m_negative == addend.m_negative) {
        addMagnitude(m_magnitude, addend.m_magnitude);
    } else if (compareMagnitudes(m_magnitude, addend.m_magnitude) >= 0) {
        subtractMagnitude(m_magnitude, addend.m_magnitude);
    } else {
        subtractMagnitude(addend.m_magnitude, m_magnitude);
        m_magnitude = std::move(addend.m_magnitude);
        m_negative = addend.m_negative;
    }
    trim();
    return *this;
}

DecimalSum &DecimalSum::operator-=(const DecimalSum &other)
{
    return *this += -other;
}

DecimalSum DecimalSum::operator-() const
{
    DecimalSum negated = *this;
    if (!negated.m_nan && !negated.m_magnitude.empty())
        negated.m_negative = !negated.m_negative;
    return negated;
}

int DecimalSum::compare(const DecimalSum &other) const
{
    if (m_nan || other.m_nan)
        return m_nan == other.m_nan ? 0 : (m_nan ? -1 : 1);
    const DecimalSum difference = *this - other;
    return difference.isZero() ? 0 : (difference.m_negative ? -1 : 1);
}

QString DecimalSum::toString() const
{
    if (m_nan)
        return QStringLiteral("NaN");
    if (m_magnitude.empty())
        return QStringLiteral("0");
    QString digits = QString::number(m_magnitude.back());
    // Limbs below the top are padded to nine digits so inner zeros survive.
    for (std::size_t i = m_magnitude.size() - 1; i-- > 0;)
        digits += QStringLiteral("%1").arg(m_magnitude[i], kBaseDigits, 10, QLatin1Char('0'));
    QString text;
    if (m_exponent >= 0) {
        text = digits + QString(m_exponent, QLatin1Char('0'));
    } else {
        // Trailing zeros of the fraction go, as the decimal writes it.
        qsizetype fraction = -m_exponent;
        // For example, "1250" at exponent -2 becomes "125" with one fraction digit, giving "12.5";
        // "5" at exponent -3 gives "0.005".
        while (fraction > 0 && digits.endsWith(QLatin1Char('0'))) {
            digits.chop(1);
            --fraction;
        }
        if (fraction == 0)
            text = digits;
        else if (digits.size() <= fraction)
            text = QStringLiteral("0.") + QString(fraction - digits.size(), QLatin1Char('0')) + digits;
        else
            text = digits.left(digits.size() - fraction) + QLatin1Char('.') + digits.right(fraction);
    }
    return m_negative ? QLatin1Char('-') + text : text;
}

std::optional<QVDecimal> DecimalSum::decimal() const
{
    if (m_nan)
        return QVDecimal::notANumber();
    // Significant digits: the plain text's, without sign, point, leading zeros and the zeros an exponent keeps.
    QString digits = toString();
    digits.remove(QLatin1Char('-'));
    digits.remove(QLatin1Char('.'));
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    if (digits.size() > QVDecimal::kMaxDigits)
        return std::nullopt;
    // The exact text is parsed back, and a NaN from that parse is taken as a sum the decimal
    // cannot hold.
    const QVDecimal value = QVDecimal::fromString(toString());
    if (value.isNaN())
        return std::nullopt;
    return value;
}
