// The currency change on a library opened headless against a local rate server: the store converts the documents
// a batch at a time without loading them, and the main context takes each batch in. Its documents, read before or
// not, show the converted values and are told of them; one undo step puts every value back exactly and redo
// converts again, in the objects and in the store; a change with every day cached converts at once.
#include "tests/support/LibraryTestSupport.h"

#include "model/CurrencyChange.h"
#include "model/DocumentEntity.h"
#include "model/LibraryExchangeRates.h"
#include "model/ManagedObjectContextKit.h"
#include "model/ManagedObjectKit.h"
#include "model/QVOrdaloSettings.h"

#include "recognition/QVExchangeRate.h"

#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestValues.h"

#include <QSignalSpy>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Fixture for the currency change tests; each test gets a newly created library on a local HTTP
// server that answers rates for 5 and 6 March, with EUR as the default currency.
class CurrencyChangeTest : public librarytest::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryExchangeRates::registerService();
        // Clears both the memory cache and the cache folder before any rate is asked for, so
        // result.daysFetched counts requests to this test's server and not days cached by an
        // earlier run.
        QVExchangeRate::clearMemoryCache();
        QDir(QVExchangeRate::cacheFolder()).removeRecursively();
        QVExchangeRate::setServiceAddress(m_server.address());
        // Each answer has one tab-separated code and rate per line. Neither day has JPY, so JPY
        // documents stay unconverted.
        m_server.answers.insert(QStringLiteral("/rates/2024-03-05"), {200, "USD\t1.10\nCHF\t0.95\n"});
        m_server.answers.insert(QStringLiteral("/rates/2024-03-06"), {200, "USD\t1.20\nCHF\t0.90\n"});
        m_library = open(create());
        ASSERT_TRUE(m_library);
        m_library->settings()->setObjectForKey(QStringLiteral("EUR"), QStringLiteral("QVDefaultCurrency"));
    }
    void TearDown() override
    {
        // Clears the service address after the base teardown, so the address of this test's server
        // does not outlive the test.
        LibraryTest::TearDown();
        QVExchangeRate::setServiceAddress({});
    }

    // Makes one unsaved document on the main context whose date is noon Berlin time stored as UTC,
    // which is 11:00 UTC on 5 or 6 March, so the date stays on its calendar day. With a rate, the
    // rate date is the document date and the amount is gross times rate, for example 95 × 1.0526 =
    // 99.997; without a gross the document has a rate and no amount.
    DocumentEntity *document(const char *currency, const char *gross, int day, const char *rate = nullptr)
    {
        auto *document = qv::makeWithMOC<DocumentEntity>(*m_library->moc());
        document->setCurrencyCode(QString::fromLatin1(currency));
        if (gross)
            document->setGross(dec(gross));
        document->setDate(QDateTime(QDate(2024, 3, day), QTime(12, 0), QTimeZone("Europe/Berlin")).toUTC());
        if (rate) {
            document->setExchangeRate(dec(rate));
            document->setExchangeRateDate(document->date());
            if (gross)
                document->setAmount(dec(gross) * dec(rate));
        }
        return document;
    }

    CurrencyChangeResult change(const QString &currency)
    {
        // The setting changes before the work starts, matching a user who picks a new default
        // currency. The first argument of the first finished signal is the result; if the signal
        // never comes, the failed wait is reported and a default result is returned.
        m_library->settings()->setObjectForKey(currency, QStringLiteral("QVDefaultCurrency"));
        CurrencyChange work(m_library, currency);
        QSignalSpy finished(&work, &CurrencyChange::finished);
        work.start();
        EXPECT_TRUE(testsupport::waitUntil([&] { return !finished.isEmpty(); }));
        return finished.isEmpty() ? CurrencyChangeResult() : finished.first().first().value<CurrencyChangeResult>();
    }

    // Rate, rate date and amount of each document as the main context shows them, and as the store holds them.
    QStringList values(const QList<DocumentEntity *> &documents)
    {
        // A missing rate or amount shows as "-" and a missing rate date as an empty string, so a
        // cleared document reads "-  -".
        QStringList shown;
        for (DocumentEntity *d : documents)
            shown.append(QStringLiteral("%1 %2 %3")
                             .arg(d->exchangeRate() ? d->exchangeRate()->toString() : QStringLiteral("-"),
                                  d->exchangeRateDate().toString(Qt::ISODateWithMs),
                                  d->amount() ? d->amount()->toString() : QStringLiteral("-")));
        return shown;
    }
    QStringList stored()
    {
        // The store's own rows, read by a second connection after the main context saved.
        m_library->moc()->processPendingChanges();
        // Saving first puts everything the context shows into the file, so a second read-only
        // connection sees it. quote() returns each value as SQL literal text, so NULL, a number
        // and a text holding the same digits all read differently.
        EXPECT_TRUE(qv::saveAndHandleError(*m_library->moc()));
        QStringList rows;
        const QString path = QDir(m_library->packagePath()).filePath(QStringLiteral("Database.sqlite"));
        sqlite3 *db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt *stmt = nullptr;
        // A fixed row order lets two reads be compared row by row.
        sqlite3_prepare_v2(db,
                           "SELECT quote(exchangeRate), quote(exchangeRateDate), quote(amount) FROM DocumentEntity "
                           "ORDER BY Z_PK",
                           -1, &stmt, nullptr);
        // If the statement fails to prepare, stmt stays null and the list comes back empty.
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
            rows.append(QStringLiteral("%1 %2 %3")
                            .arg(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))),
                                 QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1))),
                                 QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 2)))));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return rows;
    }

    testsupport::LocalHttpServer m_server;
    QVOrdaloLibrary *m_library = nullptr;
};

TEST_F(CurrencyChangeTest, ConvertsInTheStoreAndOneUndoStepPutsEveryValueBack)
{
    // To USD: the three EUR documents and both CHF documents convert; the USD document needs no
    // rate and the JPY one has none. Document 0 gets 1.1 and 110. Document 3 gets 1.2 and 60.
    // Document 6 gives 12.345 × 1.1 = 13.5795, which rounds to 13.58.
    QList<DocumentEntity *> documents{
        document("EUR", "100", 5),         document("CHF", "95", 5, "1.0526"), document("USD", "110", 6, "0.8333"),
        document("EUR", "50", 6),          document("CHF", nullptr, 6, "1.1"), document("JPY", "1000", 5, "0.0062"),
        document("EUR", "12.345", 5, "1"),
    };
    ASSERT_TRUE(qv::saveAndHandleError(*m_library->moc()));
    QVBaseUndoManager *undo = m_library->moc()->undoManager();
    ASSERT_TRUE(undo);
    // Removing the setup actions leaves the change as the only undoable action, so canUndo turning
    // false after one undo shows it is a single step.
    undo->removeAllActions();
    const QStringList before = values(documents);
    const QStringList storedBefore = stored();
    // The spy is attached after stored() has saved, so it records only the saves made by the
    // change itself.
    QSignalSpy saved(m_library->moc(), &QVManagedObjectContext::didSave);

    const CurrencyChangeResult result = change(QStringLiteral("USD"));
    EXPECT_TRUE(result.saved);
    EXPECT_EQ(result.cleared, 7);
    EXPECT_EQ(result.converted, 5) << "the answers have no JPY rate; USD needs none";
    EXPECT_EQ(result.daysFetched, 2);
    const QString day5 = documents[0]->date().toString(Qt::ISODateWithMs);
    const QString day6 = documents[3]->date().toString(Qt::ISODateWithMs);
    // A CHF rate goes CHF to EUR and then EUR to USD, and it uses the same decimal arithmetic as
    // the code so every digit matches. On day 5 that is 1/0.95 × 1.10, and 95 at that rate gives
    // 110.
    const QString chf5 = ((dec("1") / dec("0.95")) * dec("1.10")).toString();
    const QString chf6 = ((dec("1") / dec("0.90")) * dec("1.20")).toString();
    const QStringList after{
        QStringLiteral("1.1 %1 110").arg(day5),    QStringLiteral("%1 %2 110").arg(chf5, day5),
        QStringLiteral("- %1 -").arg(QString()),   QStringLiteral("1.2 %1 60").arg(day6),
        QStringLiteral("%1 %2 -").arg(chf6, day6), QStringLiteral("- %1 -").arg(QString()),
        QStringLiteral("1.1 %1 13.58").arg(day5),
    };
    EXPECT_EQ(values(documents), after) << "a gross without a rate, rounded plain to 2 places";
    // Told as a save of the documents, with the keys that changed.
    bool toldAmount = false;
    for (const QList<QVariant> &signal : std::as_const(saved))
        for (QVManagedObject *o : signal.first().value<QVObjectsDidChange>().updated)
            toldAmount = toldAmount ||
                         (o == documents[0] && signal.first().value<QVObjectsDidChange>().changedKeys.value(o).contains(
                                                   QStringLiteral("amount")));
    EXPECT_TRUE(toldAmount);
    // The change saved its own work, so the context has nothing pending.
    EXPECT_FALSE(m_library->moc()->hasChanges());
    const QStringList storedAfter = stored();
    EXPECT_NE(storedAfter, storedBefore);

    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_FALSE(undo->canUndo()) << "one step";
    EXPECT_EQ(values(documents), before);
    EXPECT_EQ(stored(), storedBefore) << "the same stored text of every value";
    undo->redo();
    EXPECT_EQ(values(documents), after);
    EXPECT_EQ(stored(), storedAfter);

    // Back with every day cached: converted in the first pass, without a request.
    m_library->moc()->processPendingChanges();
    // The requests are counted after the pending changes are processed, so the request total shows
    // that this change made none.
    const qsizetype requests = m_server.requests.size();
    const CurrencyChangeResult back = change(QStringLiteral("EUR"));
    // Back to EUR: the USD document converts at 1/1.20, so its 110 becomes 91.666…, which rounds
    // to 91.67. The EUR documents lose their rate.
    EXPECT_EQ(back.converted, 3) << "the USD and the two CHF documents";
    EXPECT_EQ(m_server.requests.size(), requests);
    EXPECT_EQ(documents[2]->exchangeRate(), dec("1") / dec("1.20"));
    EXPECT_EQ(documents[2]->amount(), dec("91.67"));
    EXPECT_FALSE(documents[0]->exchangeRate().has_value());
}

} // namespace
