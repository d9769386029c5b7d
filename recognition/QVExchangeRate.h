#pragma once
// Converts a document's gross amount into the library's default currency at the rate of the document's day.
// Rates come from the product's web service, one answer per day ("/rates/<yyyy-MM-dd>", one line per
// currency: code, tab, units per euro). Answers are kept in a process-wide memory cache and in one file per
// day in the private cache folder "ExchangeRates". Only a well-formed answer is cached, and only a rate that
// the answer really gives converts anything.

#include "recognition/ExchangeRateDocument.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QVExchangeRate : public std::enable_shared_from_this<QVExchangeRate> {
public:
    // The service of one library; it holds the library weakly.
    static std::shared_ptr<QVExchangeRate> create(std::weak_ptr<ExchangeRateLibrary> library);

    // The service's base address, shared by every library of the process: the one set here, else the user
    // default "ExchangeRateServiceAddress" (an http or https address), else the product's https address.
    static QUrl serviceAddress();
    // An invalid address goes back to the setting.
    static void setServiceAddress(const QUrl &address);
    // The day's request address: the base address with "/rates/<day key>".
    static QUrl requestAddress(const QString &dayKey);

    static QStringList supportedCurrencyCodes();
    // The day cache folder, made when missing; null when it cannot be made.
    static QString cacheFolder();
    // The cache file of a day (not made).
    static QString cacheFileForDayKey(const QString &dayKey);
    // amount × rate, to 2 places, plain rounding.
    static QVDecimal applyExchangeRate(const QVDecimal &rate, const QVDecimal &amount);
    // "yyyy-MM-dd" of the day in the local time zone.
    static QString dayKey(const QDateTime &day);
    // The document's date, or the start of today when it has none.
    static QDateTime dayOfDocument(const ExchangeRateDocument &document);

    // True when the answer is lines of a three-letter code, a tab and a positive decimal number, at least one.
    static bool isWellFormedAnswer(const QString &text);
    // The factor from `fromCode` to `toCode` by the answer: (1 ÷ from-rate) × to-rate, the euro counting as
    // 1. nullopt (with `problem` set) when the answer is not well-formed or does not list a currency.
    static std::optional<QVDecimal> handleParseRates(const QString &text, const QString &fromCode,
                                                     const QString &toCode, QString *problem = nullptr);
    // exchangeRate := rate, exchangeRateDate := day, amount := gross × rate.
    static void applyRate(ExchangeRateDocument &document, const QVDecimal &rate, const QDateTime &day);
    // Forgets the memory cache (the files stay).
    static void clearMemoryCache();

    QString defaultCurrencyCode() const;
    // Both currencies set, supported and different.
    bool requiresExchangeRateUpdateForDocument(const ExchangeRateDocument &document) const;
    // Applies a cached rate at once, never asking the service; true when it did.
    bool updateExchangeRateFromCache(ExchangeRateDocument &document);
    // The cached rate of the day with that key (dayKey) from `fromCode` into the library's currency; none when
    // the day is not cached or its answer has no rate for either. The caller checks that the document needs one
    // (requiresExchangeRateUpdateForDocument). For work that converts many documents of few days.
    std::optional<QVDecimal> cachedRate(const QString &dayKey, const QString &fromCode) const;
    // Asks the service for the document's day in the background, caches a good answer and stores the rate on
    // the library's document when it still has the same day and currencies. Returns at once; `done` runs on
    // the main thread with true when the document was converted.
    void asyncUpdateExchangeRateForDocument(const ExchangeRateDocument &document,
                                            std::function<void(bool converted)> done = {});
    // The cache first, else the background fetch. True when the cache converted the document at once.
    bool updateExchangeRateForDocument(ExchangeRateDocument &document, std::function<void(bool converted)> done = {});

    // Whether the day's answer is in the memory cache or its cache file (read into memory then). Any thread.
    static bool hasCachedDay(const QDateTime &day);
    static bool hasCachedDayKey(const QString &dayKey);
    // Asks the service for one day and caches a well-formed answer that lists `toCode` (the euro need not be
    // listed), without touching any document; for work that converts many documents of few days from the cache
    // afterwards. `done` runs on the main thread with whether the day is cached now. Returns at once; any thread.
    static void fetchDay(const QDateTime &day, const QString &toCode, std::function<void(bool cached)> done);

private:
    explicit QVExchangeRate(std::weak_ptr<ExchangeRateLibrary> library);
    void finishFetch(const QString &uid, const QString &fromCode, const QString &toCode, const QString &key,
                     const QDateTime &day, const QByteArray &body, std::function<void(bool)> done);

    std::weak_ptr<ExchangeRateLibrary> m_library;
};
