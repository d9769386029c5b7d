// The amount pane driven offscreen: its converted-amount row and height follow the document's currency, an amount
// typed in the library currency sets the rate by hand in one undo step (a missing gross leaves the rate alone),
// typed amounts are read in the user's locale, a negative or unreadable amount is refused with the field's message
// and never stored, the gross field lights only for "gross", and the exchange-rate rule: the line under the gross
// says how the amount was converted, or that the rate could not be fetched while the typed values stay.
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestSupport.h"
#include "tests/window/inspector/InspectorFixture.h"

#include "window/inspector/QVInfoGross.h"
#include "window/inspector/QVInfoGrossCurrencyButton.h"

#include "model/ExchangeRateDisplay.h"
#include "model/LibraryExchangeRates.h"
#include "model/QVOrdaloSettings.h"

#include "recognition/QVExchangeRate.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/store/QVBaseUndoManager.h"

#include "gui/widgets/WidgetPalette.h"

#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QTest>

using namespace Qt::StringLiterals;

namespace inspectortest {
namespace {

// Sets the process-wide default QLocale for the life of a test and puts back the one in force
// before when it is destroyed, so a test that reads typed amounts as German leaves the next tests
// with the locale they started with.
class LocaleScope {
public:
    // m_previous is taken from QLocale() before the body calls setDefault, so the saved locale is
    // the old default, not the new one.
    explicit LocaleScope(const char *name) : m_previous(QLocale())
    {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    }
    ~LocaleScope() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

// A fixture for the amount pane with euros as the library currency. m_server lives as long as the
// fixture, so a test can check which rate requests it received.
class AmountPaneTest : public InspectorTest {
protected:
    // Order matters: the memory cache and the cache folder are emptied, and the service address
    // points at the local server, before the exchange service is registered and the base fixture
    // builds the library. That way no rate from an earlier test or from disk answers a fetch. The
    // default currency is set after the base SetUp because the library only exists then.
    void SetUp() override
    {
        // Rates come from a server that knows no day: every fetch fails.
        QVExchangeRate::clearMemoryCache();
        QDir(QVExchangeRate::cacheFolder()).removeRecursively();
        QVExchangeRate::setServiceAddress(m_server.address());
        LibraryExchangeRates::registerService();
        InspectorTest::SetUp();
        m_library->settings()->setObjectForKey(u"EUR"_s, u"QVDefaultCurrency"_s);
    }
    // After the base tear-down, the exchange maker is unregistered and the service address is
    // cleared, so later tests do not fetch from this fixture's server, which goes away with the
    // fixture.
    void TearDown() override
    {
        InspectorTest::TearDown();
        LibraryServices::registerMaker(LibraryServices::Role::Exchange, {});
        QVExchangeRate::setServiceAddress({});
    }
    // Builds a dollar document dated 13 March 2018 whose amount and rate are each set, or cleared
    // by a null pointer. A rate also gets a rate date at midnight of that day. The undo stack is
    // emptied after saving, so a test counts only the steps it causes.
    DocumentEntity *foreignDocument(const char *gross, const char *amount, const char *rate)
    {
        DocumentEntity *document = makeDocument(u"Invoice"_s, gross);
        document->setDayDate(QDateTime(QDate(2018, 3, 13), QTime(12, 0)));
        document->setCurrencyCode(u"USD"_s);
        document->setAmount(amount ? std::optional(dec(amount)) : std::nullopt);
        document->setExchangeRate(rate ? std::optional(dec(rate)) : std::nullopt);
        if (rate)
            document->setExchangeRateDate(QDateTime(QDate(2018, 3, 13), QTime(0, 0)));
        qv::saveAndHandleError(moc());
        moc().undoManager()->removeAllActions();
        return document;
    }
    QVInfoGross &amountPane()
    {
        auto *found = pane<QVInfoGross>("QVInfoGross");
        EXPECT_TRUE(found);
        return *found;
    }
    // Typed as the user does, then Return.
    static void type(QLineEdit *field, const QString &text)
    {
        field->setFocus(Qt::TabFocusReason);
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    QString details() { return amountPane().grossDetailsLabel()->text(); }

    testsupport::LocalHttpServer m_server;
};

TEST_F(AmountPaneTest, TheConvertedAmountRowFollowsTheCurrency)
{
    DocumentEntity *document = makeDocument(u"Invoice"_s, "100.00");
    show({document});
    QVInfoGross &gross = amountPane();
    QWidget *amount = gross.amountTextField();
    // The pane's height in the library currency is the baseline. Dollars must show the
    // converted-amount field and make the view taller; euros again must restore exactly this
    // height.
    const int same = gross.view()->height();
    EXPECT_TRUE(gross.defaultCurrency());
    EXPECT_FALSE(amount->isVisibleTo(gross.view()));
    // The menu as it opens, and one of its items chosen.
    const auto choose = [&](const QString &code) {
        // updateMenu fills the menu before its items are searched, as opening it would. An ASSERT
        // inside the lambda returns only from the lambda, so a missing item skips the trigger
        // while the test goes on.
        gross.currencyButton()->updateMenu();
        const QList<QAction *> items = gross.currencyButton()->menu()->actions();
        const auto item = std::find_if(items.begin(), items.end(), [&](QAction *a) { return a->text() == code; });
        ASSERT_NE(item, items.end());
        (*item)->trigger();
    };
    EXPECT_EQ(gross.currencyButton()->text(), u"EUR"_s);
    choose(u"USD"_s);
    EXPECT_EQ(document->currencyCode(), u"USD"_s);
    EXPECT_EQ(moc().undoManager()->undoActionName(), u"Currency"_s);
    EXPECT_FALSE(gross.defaultCurrency());
    EXPECT_TRUE(amount->isVisibleTo(gross.view()));
    EXPECT_GT(gross.view()->height(), same);
    choose(u"EUR"_s);
    EXPECT_EQ(gross.view()->height(), same);
    EXPECT_FALSE(amount->isVisibleTo(gross.view()));
}

TEST_F(AmountPaneTest, AnAmountTypedInTheLibraryCurrencySetsTheRateByHandInOneStep)
{
    DocumentEntity *document = foreignDocument("100.00", "90.00", "0.9");
    show({document});
    EXPECT_TRUE(details().contains(u"rate of"_s)) << details().toStdString();
    // 110 euros typed against a gross of 100 dollars gives the rate 110 / 100 = 1.1. The rate date
    // is cleared because the rate is now set by hand, and a single undo restores amount, rate and
    // date together.
    type(amountPane().amountTextField(), u"110"_s);
    EXPECT_EQ(document->amount(), dec("110"));
    EXPECT_EQ(document->exchangeRate(), dec("1.1"));
    EXPECT_FALSE(document->exchangeRateDate().isValid());
    EXPECT_TRUE(details().contains(u"set by hand"_s)) << details().toStdString();
    EXPECT_EQ(moc().undoManager()->undoCount(), 1);
    moc().undoManager()->undo();
    EXPECT_EQ(document->amount(), dec("90.00"));
    EXPECT_EQ(document->exchangeRate(), dec("0.9"));
    EXPECT_TRUE(document->exchangeRateDate().isValid());

    // With no gross there is nothing to divide the amount by, so the amount is stored and the rate
    // stays unset.
    DocumentEntity *noGross = foreignDocument(nullptr, nullptr, nullptr);
    show({noGross});
    type(amountPane().amountTextField(), u"50"_s);
    EXPECT_EQ(noGross->amount(), dec("50"));
    EXPECT_FALSE(noGross->exchangeRate()) << "no gross, no rate";
}

TEST_F(AmountPaneTest, TypedAmountsAreReadInTheLocaleAndANegativeOneIsRefused)
{
    LocaleScope german("de_DE");
    DocumentEntity *document = makeDocument(u"Invoice"_s, "100.00");
    show({document});
    QLineEdit *field = amountPane().grossTextField();
    struct Case {
        const char *typed;
        const char *stored; // the gross after Return
        bool refused;
    };
    // Every case types into the same field, so a refused entry leaves the gross of the case
    // before: after "12,5" stores 12.5, both "-5" and "abc" leave 12.5. In German "1.234" reads
    // the point as a thousands separator, giving 1234, and a trailing currency code is accepted.
    const Case cases[] = {
        {"1.234,50", "1234.5", false}, {"1.234", "1234", false}, {"12,5", "12.5", false},
        {"-5", "12.5", true},          {"abc", "12.5", true},    {"2.500,00 EUR", "2500", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        type(field, QString::fromUtf8(c.typed));
        EXPECT_EQ(document->gross(), dec(c.stored));
        EXPECT_EQ(!amountPane().refusal().isNull(), c.refused);
        if (c.refused) {
            EXPECT_EQ(details(), amountPane().refusal());
            EXPECT_EQ(field->text(), QString::fromUtf8(c.typed)) << "the typed text stays to be mended";
            EXPECT_TRUE(field->hasFocus());
        }
    }
    // A negative gross is told how an income is entered, by the box's label as the inspector shows it.
    type(field, u"-5"_s);
    EXPECT_TRUE(amountPane().refusal().contains(u"“Income (credit)”"_s)) << qPrintable(amountPane().refusal());
    // Leaving a refused text shows the stored gross again; the message stays until the next good entry.
    type(field, u"-1"_s);
    // Tab moves the focus away, so the field shows the stored 2500 formatted for German while the
    // refusal is kept.
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(field->text(), u"2.500,00"_s);
    EXPECT_FALSE(amountPane().refusal().isNull());
    EXPECT_EQ(document->gross(), dec("2500"));
}

TEST_F(AmountPaneTest, TheGrossFieldLightsOnlyForGross)
{
    show({makeDocument(u"Invoice"_s, "100.00")});
    QLineEdit *field = amountPane().grossTextField();
    const QColor lit(255, 128, 0, 64), normal(Qt::white);
    // Only a highlight named "gross" paints the field's base with the posted colour. Any other
    // name, the empty one included, gets the default colour. Each check follows its post at once,
    // so the pane has repainted the field by the time post returns.
    for (const char *name : {"gross", "tax", "date", ""}) {
        SCOPED_TRACE(name);
        QVNotificationCenter::defaultCenter().post(
            NOTIFICATION_shouldUpdateValueHighlights, QVariant(),
            {{u"name"_s, QString::fromLatin1(name)}, {u"color"_s, lit}, {u"defaultColor"_s, normal}});
        EXPECT_EQ(field->palette().color(QPalette::Base), qstrcmp(name, "gross") == 0 ? lit : normal);
    }
}

// ExchangeRateDisplay::of is called without showing the pane, so the table tests the rule alone:
// the kind chosen from currency, gross, rate, rate date and fetch state, whether the amount row
// shows, and a piece of the text. The library currency wins over any fetch state, a rate without a
// date counts as set by hand, and a pending or failed fetch overrides a dated rate.
TEST_F(AmountPaneTest, ExchangeRateRule)
{
    using Fetch = LibraryExchangeRates::FetchState;
    using Kind = ExchangeRateDisplay::Kind;
    struct Case {
        const char *name;
        const char *currency;
        const char *gross;
        const char *rate;
        bool dated;
        Fetch fetch;
        Kind kind;
        bool showsAmount;
        const char *says;
    };
    const Case cases[] = {
        {"the library currency", "EUR", "100.00", nullptr, false, Fetch::None, Kind::SameCurrency, false, ""},
        {"the library currency, whatever the fetch", "EUR", "100.00", nullptr, false, Fetch::Failed, Kind::SameCurrency,
         false, ""},
        {"a dated rate", "USD", "100.00", "0.9", true, Fetch::None, Kind::Dated, true, "1 USD = 0.90000 EUR, rate of"},
        {"a rate by hand", "USD", "100.00", "1.1", false, Fetch::None, Kind::ByHand, true, "set by hand"},
        {"a fetch under way", "USD", "100.00", "0.9", true, Fetch::Pending, Kind::Fetching, true, "Fetching"},
        {"a failed fetch", "USD", "100.00", "0.9", true, Fetch::Failed, Kind::Unavailable, true,
         "No exchange rate from USD to EUR could be fetched"},
        {"no rate yet", "USD", "100.00", nullptr, false, Fetch::None, Kind::NoRate, true, "type the amount in EUR"},
        {"no gross", "USD", nullptr, nullptr, false, Fetch::None, Kind::NoGross, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DocumentEntity *document = makeDocument(u"Invoice"_s, c.gross);
        document->setCurrencyCode(QString::fromLatin1(c.currency));
        document->setExchangeRate(c.rate ? std::optional(dec(c.rate)) : std::nullopt);
        document->setExchangeRateDate(c.dated ? QDateTime(QDate(2018, 3, 12), QTime(0, 0)) : QDateTime());
        const ExchangeRateDisplay display = ExchangeRateDisplay::of(*document, c.fetch);
        EXPECT_EQ(display.kind, c.kind);
        EXPECT_EQ(display.showsAmount, c.showsAmount);
        // *c.says tests only the first character, so an empty string selects the branch that
        // requires empty text.
        if (*c.says) {
            EXPECT_TRUE(display.text.contains(QString::fromLatin1(c.says))) << display.text.toStdString();
        } else {
            EXPECT_TRUE(display.text.isEmpty()) << display.text.toStdString();
        }
    }
}

TEST_F(AmountPaneTest, ARateThatCannotBeFetchedIsSaidAndTheTypedValuesStay)
{
    DocumentEntity *document = foreignDocument("100.00", "90.00", "0.9");
    show({document});
    QVInfoGross &gross = amountPane();
    // The amount is typed first so that the test can show it survives the failed fetch that the
    // new gross starts.
    type(gross.amountTextField(), u"95"_s);
    // A new gross asks for the day's rate, which the server does not have.
    type(gross.grossTextField(), u"120"_s);
    // The fetch is asynchronous, so waitUntil keeps the event loop running until the details line
    // reports the failure.
    ASSERT_TRUE(testsupport::waitUntil([&] { return details().contains(u"could be fetched"_s); }))
        << details().toStdString();
    QLabel *label = gross.grossDetailsLabel();
    EXPECT_EQ(label->palette().color(QPalette::WindowText), qv::errorTextColor(label->palette()));
    EXPECT_EQ(document->gross(), dec("120"));
    EXPECT_EQ(document->amount(), dec("95"));
    // The request path shows the fetch asked for the document's own day, 2018-03-13.
    EXPECT_TRUE(m_server.requests.contains(u"/rates/2018-03-13"_s)) << m_server.requests.join(u' ').toStdString();
}

} // namespace
} // namespace inspectortest
