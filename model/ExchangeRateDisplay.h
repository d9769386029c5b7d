#pragma once
// What the amount pane says about a document's conversion into the library currency. A document in the library
// currency (or of a library without one) shows no converted amount and no rate. A document in another currency
// shows its amount in the library currency and a line on the rate: the rate of a dated rate table, a rate set by
// hand (from an amount typed in), a fetch under way, or a rate that could not be fetched, which says so and asks
// for the amount by hand; the document's typed values stay as they are in every case.

#include "model/LibraryExchangeRates.h"

#include <QString>

class DocumentEntity;

class ExchangeRateDisplay {
public:
    enum class Kind { SameCurrency, NoGross, Dated, ByHand, Fetching, Unavailable, NoRate };

    static ExchangeRateDisplay of(const DocumentEntity &document, LibraryExchangeRates::FetchState fetch);

    Kind kind = Kind::SameCurrency;
    // The converted amount's row is shown.
    bool showsAmount = false;
    // The detail line (localised); empty for none.
    QString text;
};
