#include "model/DocumentFigures.h"

#include "values/ICUFormat.h"

#include "kit/IcuBridge.h"

#include <algorithm>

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

std::optional<QVDecimal> DocumentFigures::inLibraryUnits(const std::optional<QVDecimal> &value) const
{
    if (!value)
        return value;
    return inMinorUnits(*value, m_stored.libraryCurrency);
}

std::optional<QVDecimal> DocumentFigures::converted(const std::optional<QVDecimal> &value) const
{
    if (!value || m_default)
        return inLibraryUnits(value);
    if (m_stored.exchangeRate)
        return inLibraryUnits(*value * *m_stored.exchangeRate);
    // A converted amount stored without its rate converts the rest at the rate it stands for; multiplied first,
    // so that the gross itself gives back the amount exactly.
    if (hasStoredAmountOnly())
        return inLibraryUnits(*value * *m_stored.amount / *m_stored.gross);
    // Without either there is no figure in the library's currency: a rate of 1 would book it at its face value.
    return std::nullopt;
}

bool DocumentFigures::hasStoredAmountOnly() const
{
    const std::optional<QVDecimal> &gross = m_stored.gross;
    return !m_stored.exchangeRate && m_stored.amount && !m_stored.amount->isNaN() && gross && !gross->isNaN() &&
           !gross->isZero();
}

std::optional<QVDecimal> DocumentFigures::conversionRate() const
{
    if (m_default)
        return QVDecimal::one();
    if (m_stored.exchangeRate)
        return m_stored.exchangeRate;
    if (hasStoredAmountOnly())
        return *m_stored.amount / *m_stored.gross;
    return std::nullopt;
}

std::optional<QVDecimal> DocumentFigures::amountNormalized() const
{
    // The stored converted amount wins over the rate: it is the figure the bank booked.
    if (!m_default && m_stored.amount)
        return inLibraryUnits(m_stored.amount);
    return converted(m_stored.gross);
}

std::optional<QVDecimal> DocumentFigures::netNormalized() const
{
    return converted(net());
}

std::optional<QVDecimal> DocumentFigures::taxNormalized() const
{
    // What the amount leaves over the net, each in the library's units, so that the two shown add up to the
    // amount shown (a gross of three places in euros made 10.01 = 8.41 + 1.59 of its tax of 1.597).
    const std::optional<QVDecimal> amount = amountNormalized();
    const std::optional<QVDecimal> net = netNormalized();
    if (!amount || !net)
        return m_default ? inLibraryUnits(m_stored.tax) : std::nullopt;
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
    const std::optional<QVDecimal> own = taxForRate(rate);
    const std::optional<QVDecimal> factor = conversionRate();
    if (!own || !factor)
        return std::nullopt;
    // Each rate's tax is what it adds to the running total of the rates before it, each total rounded: rounded
    // apart, 0.015 + 0.015 showed 0.02 + 0.02 beside a tax of 0.03. When the lines hold the whole tax, the totals
    // are shares of the tax in the library's currency, so that the rates add up to it.
    // One line a rate, the one taxForRate answers with, in the order of the rates: the store keeps no order.
    QList<TaxLine> lines;
    for (const TaxLine &line : m_stored.taxLines)
        if (line.percent && line.amount && !line.amount->isNaN() &&
            std::none_of(lines.cbegin(), lines.cend(),
                         [&](const TaxLine &taken) { return *taken.percent == *line.percent; }))
            lines.append(line);
    std::sort(lines.begin(), lines.end(),
              [](const TaxLine &a, const TaxLine &b) { return a.percent->compare(*b.percent) < 0; });
    QVDecimal all = QVDecimal::zero();
    for (const TaxLine &line : std::as_const(lines))
        all += *line.amount;
    const std::optional<QVDecimal> whole = taxNormalized();
    const bool shares = whole && m_stored.tax && !all.isZero() && all == *m_stored.tax;
    const auto runningTotal = [&](const QVDecimal &total) {
        return *inLibraryUnits(shares ? *whole * total / all : total * *factor);
    };
    QVDecimal before = QVDecimal::zero();
    for (const TaxLine &line : std::as_const(lines)) {
        const QVDecimal after = before + *line.amount;
        if (*line.percent == *rate)
            return runningTotal(after) - runningTotal(before);
        before = after;
    }
    return std::nullopt;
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
    return !amountNormalized();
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
    return ICUFormat::formatDecimal(placesPattern(minorUnits(currencyCode)), value);
}

QString DocumentFigures::moneyText(const DecimalSum &sum, const QString &currencyCode)
{
    return ICUFormat::formatDecimal(placesPattern(minorUnits(currencyCode)), sum);
}

int DocumentFigures::minorUnits(const QString &currencyCode)
{
    return qv::currencyFractionDigits(currencyCode, 2);
}

QVDecimal DocumentFigures::inMinorUnits(const QVDecimal &value, const QString &currencyCode)
{
    return value.roundedToDecimalPlaces(minorUnits(currencyCode), QVDecimal::RoundingMode::Plain);
}

int DocumentFigures::placesOf(const QVDecimal &value)
{
    return value.isNaN() ? 0 : std::max(0, -value.exponent());
}

QString DocumentFigures::placesText(const QVDecimal &value, int places)
{
    return ICUFormat::formatDecimal(placesPattern(places < 0 ? placesOf(value) : places), value);
}

QString DocumentFigures::placesPattern(int places)
{
    QString pattern = QStringLiteral("#,##0");
    if (places > 0)
        pattern += QLatin1Char('.') + QString(places, QLatin1Char('0'));
    return pattern;
}
