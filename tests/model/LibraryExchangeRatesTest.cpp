// Exchange rates on stored documents against a rate server on 127.0.0.1 that counts its requests: a USD
// document in a EUR library is converted and saved in the main context when the day's answer arrives, a
// second document of that day converts from the cache on an import thread without a request, and a library
// opened with the service registered binds it to its own settings.
#include "tests/support/LibraryTestSupport.h"

#include "model/DocumentEntity.h"
#include "model/ExchangeRateStore.h"
#include "model/LibraryExchangeRates.h"
#include "model/ManagedObjectContextKit.h"
#include "model/ManagedObjectKit.h"
#include "model/QVOrdaloSettings.h"
#include "model/SampleDocuments.h"

#include "recognition/QVExchangeRate.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"

#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestValues.h"

#include <QTimeZone>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
namespace {

// The library the documents reach: the settings and the exchange-rate service of the test.
class Library : public EntityLibrary {
public:
    Library(QVOrdaloSettings &settings, LibraryExchangeRates &exchange) : m_settings(settings), m_exchange(exchange) {}
    QVariant settingForKey(const QString &key) const override { return m_settings.objectForKey(key); }
    void updateExchangeRateForDocument(DocumentEntity *document) override
    {
        m_exchange.updateExchangeRateForDocument(document);
    }

private:
    QVOrdaloSettings &m_settings;
    LibraryExchangeRates &m_exchange;
};

QDateTime berlinDay(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0), QTimeZone("Europe/Berlin")).toUTC();
}

class LibraryExchangeRatesTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_store.isValid()) << m_store.error().toStdString();
        QVExchangeRate::clearMemoryCache();
        QDir(QVExchangeRate::cacheFolder()).removeRecursively();
        QVExchangeRate::setServiceAddress(m_server.address());
        m_server.answers.insert(QStringLiteral("/rates/2018-03-12"), {200, "USD\t1.25\nGBP\t0.8\n"});
        EntityLibrary::setLookup([this](const QVManagedObjectContext *) { return &m_library; });
        m_events = QVNotificationCenter::defaultCenter().addObserver(
            this, NOTIFICATION_shouldTrackEvent,
            [this](const QVNotification &note) { m_tracked.append(note.object.toString()); });
    }
    void TearDown() override
    {
        QVNotificationCenter::defaultCenter().removeObserver(m_events);
        EntityLibrary::setLookup({});
        QVExchangeRate::setServiceAddress({});
    }

    // A saved USD document of the day.
    DocumentEntity *savedDocument(const char *gross)
    {
        auto *document = qv::makeWithMOC<DocumentEntity>(m_store.context());
        document->setCurrencyCode(QStringLiteral("USD"));
        document->setDayDate(berlinDay(2018, 3, 12));
        document->setGross(dec(gross));
        EXPECT_TRUE(m_store.save()) << m_store.error().toStdString();
        return document;
    }

    testsupport::LocalHttpServer m_server;
    SampleDocuments m_store;
    QVOrdaloSettings m_settings{PathArgument(),
                                QVariantMap{{QStringLiteral("QVDefaultCurrency"), QStringLiteral("EUR")}}};
    LibraryExchangeRates m_exchange{&m_store.context(), &m_settings};
    Library m_library{m_settings, m_exchange};
    quint64 m_events = 0;
    QStringList m_tracked;
};

TEST_F(LibraryExchangeRatesTest, AUsdDocumentIsConvertedFromTheServerThenFromTheCache)
{
    DocumentEntity *first = savedDocument("9.00");
    EXPECT_FALSE(first->amount()); // new documents wait for the end of their import
    // Editing the gross of the saved document asks the service; the day is not cached yet.
    first->setGross(dec("10.00"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return first->amount().has_value(); }));
    EXPECT_EQ(m_server.requests, QStringList{QStringLiteral("/rates/2018-03-12")});
    EXPECT_EQ(first->amount()->toString(), QStringLiteral("8"));
    EXPECT_EQ(first->exchangeRate()->toString(), QStringLiteral("0.8"));
    EXPECT_EQ(first->exchangeRateDate(), berlinDay(2018, 3, 12));
    EXPECT_FALSE(m_store.context().hasChanges()) << "the conversion is saved";
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m_tracked.isEmpty(); }));
    EXPECT_EQ(m_tracked, QStringList{QStringLiteral("data_exchange_rate")});

    // An import thread's new document of the same day converts from the cache in its own child context.
    std::atomic<bool> converted{false};
    std::atomic<bool> finished{false};
    QString uid;
    std::thread worker([&] {
        auto child = qv::privateMOC(m_store.context());
        auto *document = qv::makeWithMOC<DocumentEntity>(*child);
        document->setCurrencyCode(QStringLiteral("USD"));
        document->setDayDate(berlinDay(2018, 3, 12));
        document->setGross(dec("20.00"));
        uid = document->uid();
        converted = m_exchange.updateExchangeRateFromCache(*document);
        child->saveToParent();
        finished = true;
    });
    const bool done = testsupport::waitUntil([&] { return finished.load(); });
    worker.join();
    ASSERT_TRUE(done);
    EXPECT_TRUE(converted);
    const auto second =
        qv::fetchWithMOC<DocumentEntity>(m_store.context(), QVPredicate::parse(QStringLiteral("uid == %@"), {uid}));
    ASSERT_TRUE(second && second->size() == 1);
    ASSERT_TRUE(second->first()->amount());
    EXPECT_EQ(second->first()->amount()->toString(), QStringLiteral("16"));
    EXPECT_EQ(m_server.requests.size(), 1) << "the second conversion made no request";
}

TEST_F(LibraryExchangeRatesTest, NothingIsConvertedWithoutAUsableAnswer)
{
    struct Case {
        const char *name;
        QString currency;
        int requests;
    };
    const QList<Case> cases = {
        {"the library currency", QStringLiteral("EUR"), 0},
        {"a currency the service does not know", QStringLiteral("ISK"), 0},
    };
    for (const Case &c : cases) {
        DocumentEntity *document = savedDocument("10.00");
        document->setCurrencyCode(c.currency);
        document->setGross(dec("12.00"));
        std::optional<bool> result;
        m_exchange.updateExchangeRateForDocument(*document, [&](bool value) { result = value; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); })) << c.name;
        EXPECT_FALSE(*result) << c.name;
        EXPECT_FALSE(document->amount()) << c.name;
        EXPECT_EQ(m_server.requests.size(), c.requests) << c.name;
    }
    // A day the server does not know: a 404 page is logged, nothing is cached or converted.
    DocumentEntity *document = savedDocument("10.00");
    document->setDayDate(berlinDay(2018, 3, 13));
    std::optional<bool> result;
    m_exchange.updateExchangeRateForDocument(*document, [&](bool value) { result = value; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_FALSE(document->amount());
    EXPECT_FALSE(QFile::exists(QVExchangeRate::cacheFileForDayKey(QStringLiteral("2018-03-13"))));
    EXPECT_TRUE(m_tracked.isEmpty());
}

TEST_F(LibraryExchangeRatesTest, ARateTypedByHandWinsOverAFetchStartedBeforeIt)
{
    DocumentEntity *document = savedDocument("10.00");
    std::optional<bool> first;
    m_exchange.updateExchangeRateForDocument(*document, [&](bool value) { first = value; });
    EXPECT_EQ(m_exchange.fetchStateOf(document->uid()), LibraryExchangeRates::FetchState::Pending);
    // The user types the amount in the library currency while the request runs, as the amount pane does.
    document->setAmount(dec("11.00"));
    document->setExchangeRate(dec("1.1"));
    document->setExchangeRateDate(QDateTime());
    m_exchange.rateSetByHand(document->uid());
    ASSERT_TRUE(m_store.save()) << m_store.error().toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return first.has_value(); }));
    EXPECT_EQ(m_server.requests, QStringList{QStringLiteral("/rates/2018-03-12")}) << "the day was fetched";
    EXPECT_FALSE(*first) << "its answer was not used";
    EXPECT_EQ(document->exchangeRate(), dec("1.1"));
    EXPECT_EQ(document->amount(), dec("11.00"));
    EXPECT_FALSE(document->exchangeRateDate().isValid());
    EXPECT_EQ(m_exchange.fetchStateOf(document->uid()), LibraryExchangeRates::FetchState::None);
    EXPECT_FALSE(m_store.context().hasChanges());

    // A fetch started after the rate typed by hand converts again (the day is cached now).
    QVExchangeRate::clearMemoryCache();
    QDir(QVExchangeRate::cacheFolder()).removeRecursively();
    std::optional<bool> second;
    m_exchange.updateExchangeRateForDocument(*document, [&](bool value) { second = value; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return second.has_value(); }));
    EXPECT_TRUE(*second);
    EXPECT_EQ(document->exchangeRate(), dec("0.8"));
    EXPECT_EQ(document->exchangeRateDate(), berlinDay(2018, 3, 12));
}

class ExchangeServiceOfALibrary : public librarytest::LibraryTest {};

TEST_F(ExchangeServiceOfALibrary, IsBoundToTheLibrarySettingsAndLetGoAtClose)
{
    QVOrdaloLibrary *library = open(create());
    ASSERT_TRUE(library) << m_lastError.toString().toStdString();
    auto *service = qobject_cast<LibraryExchangeRates *>(library->service(LibraryServices::Role::Exchange));
    ASSERT_TRUE(service);
    library->settings()->setObjectForKey(QStringLiteral("CHF"), QStringLiteral("QVDefaultCurrency"));
    const auto exchange = service->exchange();
    ASSERT_TRUE(exchange);
    EXPECT_EQ(exchange->defaultCurrencyCode(), QStringLiteral("CHF"));
    closeAll();
    // A fetch that outlives its library finds no library any more.
    EXPECT_EQ(exchange->defaultCurrencyCode(), QString());
    LibraryServices::registerMaker(LibraryServices::Role::Exchange, {});
}

} // namespace
