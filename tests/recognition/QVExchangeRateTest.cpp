// The exchange-rate service against a rate server on 127.0.0.1 that counts its requests.

#include "tests/support/TestSupport.h"

#include "kit/Log.h"
#include "platform/defaults/QVUserDefaults.h"
#include "recognition/QVExchangeRate.h"
#include "tests/support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QTimeZone>

namespace {

using RateServer = testsupport::LocalHttpServer;

// An in-memory library: documents keyed by uid, a default currency that tests change, and a count
// of saves. An unknown uid gives nullopt, which the service reports as a document gone from the
// library.
class Library : public ExchangeRateLibrary {
public:
    QString currency = QStringLiteral("EUR");
    QHash<QString, ExchangeRateDocument> documents;
    int saves = 0;
    QString defaultCurrencyCode() const override { return currency; }
    std::optional<ExchangeRateDocument> exchangeRateDocumentWithUid(const QString &uid) override
    {
        if (!documents.contains(uid))
            return std::nullopt;
        return documents.value(uid);
    }
    bool saveExchangeRateDocument(const ExchangeRateDocument &document) override
    {
        documents.insert(document.uid, document);
        ++saves;
        return true;
    }
};

QStringList s_rateLog;
void collectRateLog(qv::log::Level, const char *, const QString &message)
{
    // The sink only appends; tests clear the list before the step whose messages they check.
    s_rateLog.append(message);
}

QDateTime berlinDay(int y, int m, int d)
{
    // Midnight in Berlin as a UTC time: Berlin is UTC+1 on 2018-03-12, so the result is 2018-03-11
    // 23:00 UTC.
    return QDateTime(QDate(y, m, d), QTime(0, 0), QTimeZone("Europe/Berlin")).toUTC();
}

ExchangeRateDocument doc(const QString &uid, const QString &currency, const QDateTime &date, const char *gross)
{
    ExchangeRateDocument d;
    d.uid = uid;
    d.currencyCode = currency;
    d.date = date;
    // The gross is parsed with a point as the decimal mark.
    d.gross = QVDecimal::fromString(QString::fromLatin1(gross));
    return d;
}

class ExchangeRateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both the memory cache and the cache folder are emptied, so each test starts with no
        // cached day and every rate must come from the server.
        QVExchangeRate::clearMemoryCache();
        QDir(QVExchangeRate::cacheFolder()).removeRecursively();
        // The address points at this test's local server before the service is created.
        QVExchangeRate::setServiceAddress(server.address());
        library = std::make_shared<Library>();
        service = QVExchangeRate::create(library);
        s_rateLog.clear();
        qv::log::setSink(collectRateLog);
    }
    void TearDown() override { qv::log::setSink(nullptr); }

    // Runs one fetch to its end; answers whether it converted the document.
    bool fetch(const ExchangeRateDocument &document)
    {
        // The callback writes through a reference to this local; waitUntil keeps the frame alive
        // until the callback has run, and a timeout counts as not converted.
        std::optional<bool> converted;
        service->asyncUpdateExchangeRateForDocument(document, [&](bool value) { converted = value; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return converted.has_value(); }));
        return converted.value_or(false);
    }

    RateServer server;
    std::shared_ptr<Library> library;
    std::shared_ptr<QVExchangeRate> service;
};

} // namespace

TEST(ExchangeRateParse, RatesFromAnAnswer)
{
    // Judged by the cases, each line "CODE\trate" gives units of that currency per euro, and a
    // rate is found by division. USD to EUR is 1 / 1.25 = 0.8, USD to GBP is 0.8 / 1.25 = 0.64,
    // and EUR to USD is the listed 1.2.
    const QString answer = QStringLiteral("USD\t1.25\nGBP\t0.8\n");
    struct Case {
        const char *name;
        QString text, from, to;
        QString rate; // empty: no rate
    };
    const QList<Case> cases = {
        {"USD document in a EUR library", answer, QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("0.8")},
        {"USD document in a GBP library", answer, QStringLiteral("USD"), QStringLiteral("GBP"), QStringLiteral("0.64")},
        {"EUR document in a USD library", QStringLiteral("USD\t1.2"), QStringLiteral("EUR"), QStringLiteral("USD"),
         QStringLiteral("1.2")},
        {"later line overrides", QStringLiteral("USD\t2\nUSD\t1.25"), QStringLiteral("USD"), QStringLiteral("EUR"),
         QStringLiteral("0.8")},
        {"carriage returns tolerated", QStringLiteral("USD\t1.25\r\n"), QStringLiteral("USD"), QStringLiteral("EUR"),
         QStringLiteral("0.8")},
        {"missing currency", answer, QStringLiteral("CHF"), QStringLiteral("EUR"), QString()},
        {"rate of zero", QStringLiteral("USD\t0\nGBP\t0.8"), QStringLiteral("GBP"), QStringLiteral("EUR"), QString()},
        {"HTML error page", QStringLiteral("<html>\n<body>Service down</body>\n</html>"), QStringLiteral("USD"),
         QStringLiteral("EUR"), QString()},
        {"comma decimal", QStringLiteral("USD\t1,25"), QStringLiteral("USD"), QStringLiteral("EUR"), QString()},
        {"empty", QString(), QStringLiteral("USD"), QStringLiteral("EUR"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty expected string stands for nullopt.
        const auto rate = QVExchangeRate::handleParseRates(c.text, c.from, c.to);
        EXPECT_EQ(rate ? rate->toString() : QString(), c.rate);
    }
    // The converted amount is rounded to two places: 0.8 × 10.00 = 8 (written without zeros), and
    // 0.333 × 10.05 = 3.34665, which gives 3.35.
    EXPECT_EQ(
        QVExchangeRate::applyExchangeRate(QVDecimal::fromString(u"0.8"), QVDecimal::fromString(u"10.00")).toString(),
        QStringLiteral("8"));
    EXPECT_EQ(
        QVExchangeRate::applyExchangeRate(QVDecimal::fromString(u"0.333"), QVDecimal::fromString(u"10.05")).toString(),
        QStringLiteral("3.35"));
}

TEST_F(ExchangeRateTest, FetchCachesTheDayAndTheNextDocumentUsesTheCache)
{
    // The request path is /rates/ followed by the document's day key, here that of Berlin's
    // 2018-03-12.
    server.answers.insert(QStringLiteral("/rates/2018-03-12"), {200, "USD\t1.25\nGBP\t0.8\n"});
    const auto first = doc(QStringLiteral("a"), QStringLiteral("USD"), berlinDay(2018, 3, 12), "10.00");
    library->documents.insert(first.uid, first);

    auto cached = first;
    // The cache-only update never asks the server, so with no cached day it fails and the request
    // list stays empty.
    EXPECT_FALSE(service->updateExchangeRateFromCache(cached)); // nothing cached yet, and no request
    EXPECT_TRUE(server.requests.isEmpty());

    EXPECT_TRUE(fetch(first));
    EXPECT_EQ(server.requests, QStringList{QStringLiteral("/rates/2018-03-12")});
    const auto stored = library->documents.value(QStringLiteral("a"));
    // The stored document holds the rate (0.8), the converted amount (10.00 × 0.8 = 8) and the
    // Berlin midnight of its day, after exactly one save.
    EXPECT_EQ(stored.exchangeRate.toString(), QStringLiteral("0.8"));
    EXPECT_EQ(stored.amount.toString(), QStringLiteral("8"));
    EXPECT_EQ(stored.exchangeRateDate, berlinDay(2018, 3, 12));
    EXPECT_EQ(library->saves, 1);
    QFile file(QVExchangeRate::cacheFileForDayKey(QStringLiteral("2018-03-12")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The cache file holds the server's body byte for byte.
    EXPECT_EQ(file.readAll(), QByteArray("USD\t1.25\nGBP\t0.8\n"));

    // Another document of the same day, read from the file after the memory cache is gone: no request.
    QVExchangeRate::clearMemoryCache();
    // 15:00 in Berlin falls on the same day key. GBP to EUR is 1 / 0.8 = 1.25, and 5.00 × 1.25 =
    // 6.25. The synchronous update fills in the passed copy from the day's cache file without a
    // second request.
    auto second = doc(QStringLiteral("b"), QStringLiteral("GBP"), berlinDay(2018, 3, 12).addSecs(3600 * 15), "5.00");
    EXPECT_TRUE(service->updateExchangeRateForDocument(second));
    EXPECT_EQ(second.exchangeRate.toString(), QStringLiteral("1.25"));
    EXPECT_EQ(second.amount.toString(), QStringLiteral("6.25"));
    EXPECT_EQ(server.requests.size(), 1);
}

TEST_F(ExchangeRateTest, BadAnswersConvertNothingCacheNothingAndAreLogged)
{
    struct Case {
        const char *name;
        const char *day;
        RateServer::Answer answer;
    };
    // Each case has its own day, so no case can find a rate another case left behind.
    const QList<Case> cases = {
        {"status 404", "2018-03-13", {404, "USD\t1.25"}},
        {"HTML error page", "2018-03-14", {200, "<html><body>Maintenance</body></html>"}},
        {"currency missing", "2018-03-15", {200, "GBP\t0.8"}},
        {"rate of zero", "2018-03-16", {200, "USD\t0\nGBP\t0.8"}},
        {"empty body", "2018-03-17", {200, ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = QString::fromLatin1(c.day);
        server.answers.insert(QStringLiteral("/rates/") + key, c.answer);
        const QDate date = QDate::fromString(key, Qt::ISODate);
        const auto document =
            doc(key, QStringLiteral("USD"), berlinDay(date.year(), date.month(), date.day()), "10.00");
        library->documents.insert(document.uid, document);
        s_rateLog.clear();
        EXPECT_FALSE(fetch(document));
        // The library's copy keeps a zero rate, and no cache file is written for the day.
        EXPECT_TRUE(library->documents.value(key).exchangeRate.isZero());
        EXPECT_FALSE(QFile::exists(QVExchangeRate::cacheFileForDayKey(key)));
        EXPECT_TRUE(s_rateLog.join(u'|').contains(QStringLiteral("Some error while fetching exchange data: ")))
            << s_rateLog.join(u'|').toStdString();
        // With nothing cached after the failure, a cache-only update fails as well.
        auto again = document;
        EXPECT_FALSE(service->updateExchangeRateFromCache(again));
    }
    // None of the five bad answers led to a save.
    EXPECT_EQ(library->saves, 0);
}

TEST_F(ExchangeRateTest, OnlyWhatStillMatchesIsConverted)
{
    server.answers.insert(QStringLiteral("/rates/2018-03-12"), {200, "USD\t1.25\nGBP\t0.8\n"});
    const auto today = doc(QStringLiteral("t"), QStringLiteral("USD"), QDateTime(), "10.00");
    // A document without a date counts as today, at local midnight converted to UTC.
    EXPECT_EQ(QVExchangeRate::dayOfDocument(today), QDate::currentDate().startOfDay().toUTC());

    struct Case {
        const char *name;
        QString currency;
        QString libraryCurrency;
        bool required;
    };
    // Only a supported currency that differs from the library's needs an update. An unsupported
    // code, the library's own currency and an empty code do not.
    for (const Case &c : {Case{"unsupported", QStringLiteral("ISK"), QStringLiteral("EUR"), false},
                          Case{"equal", QStringLiteral("EUR"), QStringLiteral("EUR"), false},
                          Case{"no currency", QString(), QStringLiteral("EUR"), false},
                          Case{"different and supported", QStringLiteral("USD"), QStringLiteral("GBP"), true}}) {
        SCOPED_TRACE(c.name);
        library->currency = c.libraryCurrency;
        EXPECT_EQ(
            service->requiresExchangeRateUpdateForDocument(doc(QStringLiteral("x"), c.currency, QDateTime(), "1")),
            c.required);
    }
    library->currency = QStringLiteral("EUR");

    // The document's day changed while the request ran: it keeps its values, the day is still cached.
    const auto asked = doc(QStringLiteral("m"), QStringLiteral("USD"), berlinDay(2018, 3, 12), "10.00");
    // The library's copy now lies on the 20th while the request asks for the 12th. The answer is
    // not applied, the mismatch is logged with the asked day and rate, and the day's answer is
    // still cached.
    library->documents.insert(asked.uid,
                              doc(QStringLiteral("m"), QStringLiteral("USD"), berlinDay(2018, 3, 20), "10.00"));
    EXPECT_FALSE(fetch(asked));
    EXPECT_TRUE(library->documents.value(QStringLiteral("m")).exchangeRate.isZero());
    EXPECT_TRUE(s_rateLog.join(u'|').contains(QStringLiteral("Something does not match: 2018-03-12 0.8")));
    EXPECT_TRUE(QFile::exists(QVExchangeRate::cacheFileForDayKey(QStringLiteral("2018-03-12"))));

    // A document gone from the library, and a library gone altogether.
    QVExchangeRate::clearMemoryCache();
    // Both caches are cleared, so the fetch for "gone" really reaches the server before it finds
    // no document.
    QFile::remove(QVExchangeRate::cacheFileForDayKey(QStringLiteral("2018-03-12")));
    EXPECT_FALSE(fetch(doc(QStringLiteral("gone"), QStringLiteral("USD"), berlinDay(2018, 3, 12), "1")));
    EXPECT_TRUE(s_rateLog.join(u'|').contains(QStringLiteral("Not able to find doc again: gone")));
    auto closing = std::make_shared<Library>();
    auto closingService = QVExchangeRate::create(closing);
    std::optional<bool> converted;
    closingService->asyncUpdateExchangeRateForDocument(asked, [&](bool value) { converted = value; });
    closingService.reset(); // the running fetch keeps the service alive
    closing.reset();        // the library closes before the answer arrives
    ASSERT_TRUE(testsupport::waitUntil([&] { return converted.has_value(); }));
    EXPECT_FALSE(*converted);
    // With the library released before the answer, the fetch reports false and logs this message
    // with the uid and both currencies.
    EXPECT_TRUE(s_rateLog.join(u'|').contains(QStringLiteral("No valid private moc for: m USD EUR")));
}

TEST(ExchangeRateParse, ServiceAddressComesFromTheSettingUnlessSet)
{
    const QString key = QStringLiteral("ExchangeRateServiceAddress");
    QVUserDefaults &defaults = QVUserDefaults::standardUserDefaults();
    // An empty QUrl clears the override, so the setting, or the default when unset, decides the
    // address.
    QVExchangeRate::setServiceAddress(QUrl());
    defaults.removeObjectForKey(key);
    EXPECT_EQ(QVExchangeRate::serviceAddress().scheme(), QStringLiteral("https"));
    defaults.setObjectForKey(QStringLiteral("http://127.0.0.1:9/base/"), key);
    // A request address is the base address with "rates/<day key>" appended.
    EXPECT_EQ(QVExchangeRate::requestAddress(QStringLiteral("2018-03-12")),
              QUrl(QStringLiteral("http://127.0.0.1:9/base/rates/2018-03-12")));
    defaults.setObjectForKey(QStringLiteral("file:///etc"), key);
    // A setting with a file: scheme is not used, and the https default comes back.
    EXPECT_EQ(QVExchangeRate::serviceAddress().scheme(), QStringLiteral("https"));
    // An address set in code wins over the setting.
    QVExchangeRate::setServiceAddress(QUrl(QStringLiteral("http://127.0.0.1:1")));
    EXPECT_EQ(QVExchangeRate::serviceAddress(), QUrl(QStringLiteral("http://127.0.0.1:1")));
    defaults.removeObjectForKey(key);
}
