/*
 * Decides what the amount pane shows for a document in another currency, choosing one kind and
 * filling a localised line from fixed templates with formatted dates and rates.
 */
#include "model/ExchangeRateDisplay.h"

#include "model/DocumentEntity.h"

#include "values/QVExchangeTransformer.h"
#include "values/QVShortDateTransformer.h"
#include "values/QVValueTransformer.h"

#include "kit/QVLocalize.h"

namespace {
template <class Transformer> QString formatted(const QVariant &value)
{
    return QVValueTransformer::shared<Transformer>().transformedValue(value).toString();
}

QString filled(const char *text, const QStringList &values)
{
    // Each %N marker is replaced by the N-th value, so "1 %1 = %2 %3" with USD, 0.92 and EUR gives
    // "1 USD = 0.92 EUR".
    QString line = qv::localized(text);
    for (qsizetype i = 0; i < values.size(); ++i)
        line.replace(QStringLiteral("%%1").arg(i + 1), values.at(i));
    return line;
}
} // namespace

ExchangeRateDisplay ExchangeRateDisplay::of(const DocumentEntity &document, LibraryExchangeRates::FetchState fetch)
{
    ExchangeRateDisplay display;
    const QString library = document.defaultCurrencyCode();
    const QString own = document.currencyCode();
    // Without either currency, or in the library currency, the display stays SameCurrency with no
    // amount row and no text.
    if (library.isEmpty() || own.isEmpty() || document.isDefaultCurrency())
        return display;
    display.showsAmount = true;
    const QDateTime rateDay = document.exchangeRateDate();
    // An undated document is described with today's date.
    const QDateTime day = document.date().isValid() ? document.date() : QDateTime::currentDateTime();
    const QString dayText = formatted<QVShortDateTransformer>(day);
    const auto rate = document.exchangeRate();
    using Fetch = LibraryExchangeRates::FetchState;
    // The fetch state is checked before any stored rate, so a failed or running fetch is reported
    // even when the document still holds an older rate.
    if (fetch == Fetch::Failed) {
        display.kind = Kind::Unavailable;
        display.text = filled("No exchange rate from %1 to %2 could be fetched for %3; type the amount in %2.",
                              {own, library, dayText});
    } else if (fetch == Fetch::Pending) {
        display.kind = Kind::Fetching;
        display.text = filled("Fetching the exchange rate of %1...", {dayText});
    } else if (rate && !rate->isZero()) {
        const QString factor = formatted<QVExchangeTransformer>(QVariant::fromValue(*rate));
        // A rate with its own date counts as Dated; without a date it counts as set by hand.
        display.kind = rateDay.isValid() ? Kind::Dated : Kind::ByHand;
        display.text = rateDay.isValid() ? filled("1 %1 = %2 %3, rate of %4",
                                                  {own, factor, library, formatted<QVShortDateTransformer>(rateDay)})
                                         : filled("1 %1 = %2 %3, set by hand", {own, factor, library});
    } else if (!document.gross()) {
        // A document with no gross gets no line at all.
        display.kind = Kind::NoGross;
    } else {
        display.kind = Kind::NoRate;
        display.text = filled("No exchange rate yet; type the amount in %1.", {library});
    }
    return display;
}
