/*
 * Checks whether a document's tax is plausible. of copies the gross, the tax total and each tax
 * line into a snapshot alongside the library's rates. hint runs the checks in a fixed order and
 * returns the first failure as localized text.
 */
#include "window/inspector/TaxPlausibility.h"

#include "model/DocumentEntity.h"
#include "model/TaxValueEntity.h"

#include "values/ICUFormat.h"

#include "kit/QVLocalize.h"

#include <algorithm>

namespace {
// The most tax a gross can hold at a rate, a cent up so that a correctly rounded figure always passes.
QVDecimal limitAt(const QVDecimal &gross, const QVDecimal &rate)
{
    // When no tax can be worked out, the limit is zero. Rounding up to two places turns a limit of
    // 4.7801 into 4.79.
    return gross.taxFromGrossWithRate(rate)
        .value_or(QVDecimal())
        .roundedToDecimalPlaces(2, QVDecimal::RoundingMode::Up);
}

// As the amount fields show it ("28,50" in German).
QString amountText(const QVDecimal &amount)
{
    return ICUFormat::formatDecimal(QStringLiteral("#,##0.00"), amount);
}
} // namespace

TaxPlausibility TaxPlausibility::of(const DocumentEntity &document, const QList<QVDecimal> &rates)
{
    TaxPlausibility check;
    check.gross = document.gross();
    check.total = document.tax();
    check.rates = rates;
    for (const TaxValueEntity *line : document.taxValues())
        check.details.append({line->amount().value_or(QVDecimal()), line->percent().value_or(QVDecimal())});
    return check;
}

// In the user's language: the tool tip shows it as it is.
QString TaxPlausibility::hint() const
{
    const QVDecimal totalValue = total.value_or(QVDecimal());
    // With no lines, only a non-zero total is flagged; a missing or zero total is plausible.
    if (details.isEmpty()) {
        if (!totalValue.isZero())
            return qv::localize(QStringLiteral("Detailed tax info is missing!"));
        return {};
    }
    QVDecimal sum;
    for (const Detail &detail : details)
        sum += detail.amount;
    // Only a sum above the total fails. Lines of 5 and 3 under a total of 7 fail, while a sum
    // below the total passes.
    if (sum > totalValue)
        return qv::localize(QStringLiteral("Sum of details (%1) is bigger than the sum entered!")).arg(amountText(sum));
    const QVDecimal grossValue = gross.value_or(QVDecimal());
    // This check needs a positive gross. Rates of zero or less are ignored, and without any
    // positive rate the check is skipped.
    if (grossValue > QVDecimal()) {
        std::optional<QVDecimal> biggest;
        for (const QVDecimal &rate : rates)
            if (rate > QVDecimal() && (!biggest || rate > *biggest))
                biggest = rate;
        if (biggest) {
            const QVDecimal limit = limitAt(grossValue, *biggest);
            if (totalValue > limit)
                return qv::localize(
                           QStringLiteral("Sum (%1) is bigger than the tax value of the biggest tax rate (%2)!"))
                    .arg(amountText(totalValue), amountText(limit));
        }
    }
    for (const Detail &detail : details) {
        // Rates must match one of the library's rates exactly. The limit then uses the gross,
        // treating a missing gross as zero.
        if (!rates.contains(detail.percent))
            return qv::localize(QStringLiteral("Detail with invalid rate (%1) has been found!"))
                .arg(ICUFormat::formatNumber(detail.percent));
        const QVDecimal limit = limitAt(grossValue, detail.percent);
        if (detail.amount > limit)
            return qv::localize(QStringLiteral("Sum (%1) is bigger than the tax value of the tax rate of %2% (%3)!"))
                .arg(amountText(detail.amount), ICUFormat::formatNumber(detail.percent), amountText(limit));
    }
    // A null string, which isPlausible reads as plausible.
    return {};
}
