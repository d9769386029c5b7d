#pragma once
// The values of one document that the exchange-rate service reads and writes, as a snapshot: the service
// works on these, and the library copies them from and back to its document entity.

#include "kit/QVDecimal.h"

#include <QDateTime>
#include <QString>

#include <optional>

struct ExchangeRateDocument {
    QString uid;
    QString currencyCode;       // the document's currency
    QDateTime date;             // invalid: the document has no date (today counts)
    QVDecimal gross;            // unsigned, in the document's currency
    QVDecimal exchangeRate;     // written by the service
    QDateTime exchangeRateDate; // written by the service: the start of the rate's day
    QVDecimal amount;           // written by the service: gross in the library's currency
};

// What the service needs of the library it belongs to. defaultCurrencyCode may be asked from any thread;
// the other two are called on the main thread only.
class ExchangeRateLibrary {
public:
    virtual ~ExchangeRateLibrary() = default;
    virtual QString defaultCurrencyCode() const = 0;
    // The document's current values; nullopt when it is gone.
    virtual std::optional<ExchangeRateDocument> exchangeRateDocumentWithUid(const QString &uid) = 0;
    // Stores the converted values on the document, saves, and tracks the usage event "data_exchange_rate"; false
    // when the library keeps the document's values as they are (a rate typed by hand since the fetch began).
    virtual bool saveExchangeRateDocument(const ExchangeRateDocument &document) = 0;
};
