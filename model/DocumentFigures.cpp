#include "model/DocumentFigures.h"

#include "values/ICUFormat.h"

#include "kit/IcuBridge.h"

namespace {
// The zero tests of the net compare single-precision values, as the amounts' own checks always did: zero, or
// too small for a float. From 10^-38 on a value is a float above zero, so only smaller ones go through the text.
bool isFloatZero(const QVDecimal &value)
{
    if (value.isZero())
        return true;
    if (!value.isNaN() && value.exponent() >= -38)
        return false;
    return float(value.toString().toDouble()) == 0.0f;
}

std::optional<QVDecimal> toCents(const QVDecimal &value)
{
    return value.roundedToDecimalPlaces(2, QVDecimal::RoundingMode::Plain);
}
} // namespace

DocumentFigures::DocumentFigures(Stored stored)
    : m_stored(std::move(stored)), m_default(isDefaultCurrencyOf(m_stored.libraryCurrency, m_stored.currencyCode))
{
}

bool DocumentFigures::isDefaultCurrencyOf(const QString &libraryCode, const QVariant &storedCode)
{
    return !libraryCode.isNull() && storedCode.isValid() && storedCode.toString() == libraryCode;
}

std::optional<QVDecimal> DocumentFigures::netOf(const std::optional<QVDecimal> &gross,
                                                const std::optional<QVDecimal> &tax)
{
    if (!gross || isFloatZero(*gross))
        return std::nullopt;
    if (tax && !isFloatZero(*tax))
        return *gross - *tax;
    return gross;
}

std::optional<QVDecimal> DocumentFigures::net() const
{
    return netOf(m_stored.gross, m_stored.tax);
}

std::optional<QVDecimal> DocumentFigures::converted(const std::optional<QVDecimal> &value) const
{
    if (!value || m_default)
        return value;
    // Without a rate there is no figure in the library's currency: a rate of 1 would book it at its face value.
    if (!m_stored.exchangeRate)
        return std::nullopt;
    return toCents(*value * *m_stored.exchangeRate);
}

std::optional<QVDecimal> DocumentFigures::amountNormalized() const
{
    return m_default ? m_stored.gross : m_stored.amount;
}

std::optional<QVDecimal> DocumentFigures::netNormalized() const
{
    return converted(net());
}

std::optional<QVDecimal> DocumentFigures::taxNormalized() const
{
    if (m_default)
        return m_stored.tax;
    // What the converted amount leaves over the converted net, so that net and tax add up to the amount.
    const std::optional<QVDecimal> amount = m_stored.amount;
    const std::optional<QVDecimal> net = netNormalized();
    if (!amount || !net)
        return std::nullopt;
    const QVDecimal difference = *amount - *net;
    return difference.isZero() ? std::nullopt : std::optional<QVDecimal>(difference);
}

std::optional<QVDecimal> DocumentFigures::taxForRate(const std::optional<QVDecimal> &rate) const
{
    if (!rate)
        return std::nullopt;
    for (const TaxLine &line : m_stored.taxLines)
        if (line.percent && *line.percent == *rate && line.amount)
            return line.amount;
    return std::nullopt;
}

std::optional<QVDecimal> DocumentFigures::taxForRateNormalized(const std::optional<QVDecimal> &rate) const
{
    return converted(taxForRate(rate));
}

std::optional<QVDecimal> DocumentFigures::signedOf(const std::optional<QVDecimal> &number, bool credit)
{
    if (!number || credit)
        return number;
    return *number * QVDecimal(-1);
}

std::optional<QVDecimal> DocumentFigures::signedIf(const std::optional<QVDecimal> &number, bool isSigned) const
{
    return isSigned ? signedOf(number, m_stored.credit) : number;
}

bool DocumentFigures::isInNoSum() const
{
    const std::optional<QVDecimal> &gross = m_stored.gross;
    if (m_default || !gross || gross->isZero() || gross->isNaN())
        return false;
    return !m_stored.exchangeRate || !amountNormalized();
}

QString DocumentFigures::notInSumsName(const QString &title) const
{
    const QString code = currencyCode().isEmpty() ? QStringLiteral("???") : currencyCode();
    const QString money =
        QStringLiteral("%1\u00A0%2").arg(code, m_stored.gross ? moneyText(*m_stored.gross, code) : QString());
    const QString simplified = title.simplified();
    return simplified.isEmpty() ? money : QStringLiteral("%1 (%2)").arg(simplified, money);
}

QString DocumentFigures::moneyText(const QVDecimal &value, const QString &currencyCode)
{
    return ICUFormat::formatDecimal(moneyPattern(currencyCode), value);
}

QString DocumentFigures::moneyText(const DecimalSum &sum, const QString &currencyCode)
{
    return ICUFormat::formatDecimal(moneyPattern(currencyCode), sum);
}

QString DocumentFigures::moneyPattern(const QString &currencyCode)
{
    const int digits = qv::currencyFractionDigits(currencyCode, 2);
    QString pattern = QStringLiteral("#,##0");
    if (digits > 0)
        pattern += QLatin1Char('.') + QString(digits, QLatin1Char('0'));
    return pattern;
}
