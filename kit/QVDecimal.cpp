#include "kit/QVDecimal.h"

#include <QDebug>

// First cut: the interface compiles; the arithmetic follows.

QVDecimal QVDecimal::notANumber()
{
    QVDecimal value;
    value.m_nan = true;
    return value;
}

QVDecimal QVDecimal::fromString(QStringView, QChar)
{
    return notANumber();
}
QVDecimal QVDecimal::fromInteger(qint64 value, int)
{
    return QVDecimal(value);
}
QVDecimal QVDecimal::fromParts(bool negative, unsigned __int128 coefficient, int exponent)
{
    QVDecimal value;
    value.m_negative = negative;
    value.m_coefficient = coefficient;
    value.m_exponent = exponent;
    value.normalize();
    return value;
}

void QVDecimal::normalize()
{
    if (m_coefficient == 0) {
        m_negative = false;
        m_exponent = 0;
    }
}

QString QVDecimal::toString() const
{
    return m_nan ? QStringLiteral("NaN") : QString();
}
qint64 QVDecimal::integerValue() const
{
    return 0;
}
qint64 QVDecimal::amountIntegerValue() const
{
    return 0;
}
QVDecimal QVDecimal::operator-() const
{
    return *this;
}
QVDecimal QVDecimal::abs() const
{
    return *this;
}
QVDecimal QVDecimal::add(const QVDecimal &) const
{
    return notANumber();
}
QVDecimal QVDecimal::subtract(const QVDecimal &) const
{
    return notANumber();
}
QVDecimal QVDecimal::multiply(const QVDecimal &) const
{
    return notANumber();
}
QVDecimal QVDecimal::divide(const QVDecimal &) const
{
    return notANumber();
}
QVDecimal QVDecimal::multiplyByPowerOf10(int) const
{
    return notANumber();
}
int QVDecimal::compare(const QVDecimal &) const
{
    return 0;
}
QVDecimal QVDecimal::roundedToDecimalPlaces(int, RoundingMode) const
{
    return *this;
}
QString QVDecimal::stringValueWithPeriod() const
{
    return QStringLiteral("0.00");
}
QString QVDecimal::stringValueWithComma() const
{
    return QStringLiteral("0,00");
}
std::optional<QVDecimal> QVDecimal::taxFromGrossWithRate(const QVDecimal &) const
{
    return std::nullopt;
}
QVDecimal QVDecimal::taxFromNetWithRate(const QVDecimal &) const
{
    return notANumber();
}
std::optional<QVDecimal> QVDecimal::netFromGrossWithRate(const QVDecimal &) const
{
    return std::nullopt;
}
QVDecimal QVDecimal::grossFromNetWithRate(const QVDecimal &) const
{
    return notANumber();
}
QVDecimal QVDecimal::rateFromGrossWithTax(const QVDecimal &) const
{
    return QVDecimal(-1);
}
std::optional<QVDecimal> QVDecimal::netFromTaxWithRate(const QVDecimal &) const
{
    return std::nullopt;
}
QString QVDecimal::key() const
{
    return {};
}

size_t qHash(const QVDecimal &value, size_t seed) noexcept
{
    return qHashMulti(seed, quint64(value.coefficient()), quint64(value.coefficient() >> 64), value.exponent(),
                      value.isNegative(), value.isNaN());
}

QDebug operator<<(QDebug debug, const QVDecimal &value)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "QVDecimal(" << value.toString() << ')';
    return debug;
}
