// Amounts and currency of documents: the validating currency setter with its aliases, net, normalised and
// signed amounts, tax lines by rate, exchange-rate requests and the amount texts.

#include "EntityTestStore.h"

#include "model/DocumentEntity.h"
#include "model/DocumentFigures.h"
#include "model/TaxValueEntity.h"
#include "tests/support/TestValues.h"

#include <QLocale>

using namespace entitytest;

namespace {

// A null text means "absent", so the case tables can write nullptr for a missing value.
std::optional<QVDecimal> opt(const char *text)
{
    return text ? std::optional<QVDecimal>(dec(text)) : std::nullopt;
}

// An absent value prints as "nil", so absent and present values compare as strings and failures
// stay readable.
std::string str(const std::optional<QVDecimal> &value)
{
    return value ? value->toString().toStdString() : "nil";
}

// Reads the value through its key path, so the key-based route is tested next to the typed
// accessor.
std::optional<QVDecimal> decimalOfKey(const DocumentEntity *document, const char *key)
{
    return BaseEntity::decimalOf(document->valueForKeyPath(QString::fromLatin1(key)));
}

class DocumentAmountsTest : public ::testing::Test {
protected:
    // US English makes the amount texts use comma grouping and a dot for decimals, as in 1,234.50.
    // TearDown restores the C locale.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    DocumentEntity *newDocument() { return qv::makeWithMOC<DocumentEntity>(*store.moc); }

    TestStore store;
};
} // namespace

TEST_F(DocumentAmountsTest, CurrencyCodeMapsAliasesAndFallsBackToTheLibraryCurrency)
{
    struct Case {
        const char *name;
        QString input;
        QString stored;
        QString logged; // the error line, empty for none
    };
    const QList<Case> cases{
        {"alias euros", QStringLiteral("euros"), QStringLiteral("EUR"),
         QStringLiteral("Using fallback for currency code. Sample: euros")},
        {"alias dollar sign", QStringLiteral("$"), QStringLiteral("USD"),
         QStringLiteral("Using fallback for currency code. Sample: $")},
        {"alias SFr in capitals", QStringLiteral("SFr"), QStringLiteral("CHF"),
         QStringLiteral("Using fallback for currency code. Sample: SFr")},
        {"alias A$", QStringLiteral("A$"), QStringLiteral("AUD"),
         QStringLiteral("Using fallback for currency code. Sample: A$")},
        {"lower-case code", QStringLiteral("usd"), QStringLiteral("USD"), {}},
        {"unknown code", QStringLiteral("xyz"), QStringLiteral("EUR"),
         QStringLiteral("Currency code is not valid: XYZ")},
        {"nil", QString(), QStringLiteral("EUR"), {}},
    };
    for (const auto &c : cases) {
        // Each case starts from JPY, so a fallback to EUR shows as a change. The ErrorLog is
        // created after that first set, so it holds only the lines logged for the case's input.
        auto *document = newDocument();
        document->setCurrencyCode(QStringLiteral("JPY"));
        ErrorLog log;
        document->setCurrencyCode(c.input);
        EXPECT_EQ(document->currencyCode(), c.stored) << c.name;
        EXPECT_EQ(log.lines(), c.logged.isEmpty() ? QStringList() : QStringList{c.logged}) << c.name;
    }
}

TEST_F(DocumentAmountsTest, WithoutLibraryAnInvalidCodeStoresNil)
{
    EntityLibrary::setLookup({});
    auto *document = newDocument();
    // A new document starts with a null currency code.
    EXPECT_TRUE(document->value(QStringLiteral("currencyCode")).isNull());
    document->setCurrencyCode(QStringLiteral("usd"));
    EXPECT_EQ(document->currencyCode(), QStringLiteral("USD"));
    document->setCurrencyCode(QStringLiteral("xyz"));
    EXPECT_FALSE(document->value(QStringLiteral("currencyCode")).isValid());
    EXPECT_EQ(document->currencyString(), QStringLiteral("???"));
}

TEST_F(DocumentAmountsTest, NetIsGrossLessTax)
{
    struct Case {
        const char *name;
        const char *gross;
        const char *tax;
        const char *net;
    };
    // Net is gross minus tax, for example 119.00 − 19.00 = 100. A missing or zero gross gives no
    // net at all. A missing or zero tax leaves net equal to gross.
    const QList<Case> cases{
        {"gross with tax", "119.00", "19.00", "100"},
        {"no tax", "119.00", nullptr, "119"},
        {"zero tax is stored as nil", "119.00", "0", "119"},
        {"zero gross", "0", "19", nullptr},
        {"no gross", nullptr, "19", nullptr},
        {"a gross too small for a float counts as zero", "1e-46", "19", nullptr},
        {"the smallest gross that does not", "1e-38", nullptr, "0.00000000000000000000000000000000000001"},
        {"a tax too small for a float is left out", "119", "-1e-50", "119"},
    };
    for (const auto &c : cases) {
        auto *document = newDocument();
        document->setGross(opt(c.gross));
        document->setTax(opt(c.tax));
        EXPECT_EQ(str(document->net()), str(opt(c.net))) << c.name;
        EXPECT_EQ(str(decimalOfKey(document, "net")), str(opt(c.net))) << c.name;
    }
    // A zero tax written with decimal places is stored as absent as well.
    auto *zeroTax = newDocument();
    zeroTax->setTax(dec("0.00"));
    EXPECT_FALSE(zeroTax->value(QStringLiteral("tax")).isValid());
}

TEST_F(DocumentAmountsTest, ANonNumericAmountIsStoredAsNil)
{
    // The nil rule holds on the typed setter, on the generic key-value setter and for a tax line:
    // a NaN tax amount creates no line.
    auto *document = newDocument();
    document->setGross(dec("12"));
    document->setGross(QVDecimal::notANumber());
    EXPECT_FALSE(document->gross());
    document->setValue(QStringLiteral("amount"), QVariant::fromValue(QVDecimal::notANumber()));
    EXPECT_FALSE(document->value(QStringLiteral("amount")).isValid());
    document->setTaxForRate(QVDecimal::notANumber(), dec("19"));
    EXPECT_TRUE(document->taxValues().isEmpty());
}

TEST_F(DocumentAmountsTest, NormalisedAmountsInTheLibraryCurrency)
{
    // In the library currency the rate 0.5 and the amount 7 are ignored. The normalised amount is
    // the gross 119, the net is 119 − 19 = 100, and the rate counts as 1.
    auto *document = newDocument();
    document->setGross(dec("119"));
    document->setTax(dec("19"));
    document->setExchangeRate(dec("0.5"));
    document->setAmount(dec("7"));
    EXPECT_TRUE(document->isDefaultCurrency());
    EXPECT_EQ(str(document->amountNormalized()), "119");
    EXPECT_EQ(document->exchangeRateNormalized(), QVDecimal(1));
    EXPECT_EQ(str(document->netNormalized()), "100");
    EXPECT_EQ(str(document->taxNormalized()), "19");
}

TEST_F(DocumentAmountsTest, NormalisedAmountsOfAForeignDocument)
{
    struct Case {
        const char *name;
        const char *net;
        const char *rate;
        const char *amount;
        const char *netNormalized;
        const char *taxNormalized;
        const char *amountNormalized;
    };
    // Gross is set from the net column and there is no tax, so net equals gross. First case:
    // 100.00 × 0.8567 = 85.67, and the tax is the given amount minus that, 101.94 − 85.67 = 16.27.
    // Second case: 10.005 rounds to 10.01, and 12 − 10.01 = 1.99. When the amount equals the
    // converted net, the tax is absent.
    const QList<Case> cases{
        {"rate applied and rounded", "100.00", "0.8567", "101.94", "85.67", "16.27", "101.94"},
        {"half rounds away from zero", "10.005", "1", "12", "10.01", "1.99", "12"},
        // A rate of 1 put the foreign net at face value into sums of the library's currency.
        {"no rate, no net in the library currency", "50", nullptr, nullptr, nullptr, nullptr, nullptr},
        // One figure in the library's currency is enough: the amount converted with the rate, or the rest converted
        // at the rate a stored amount stands for.
        {"no amount, converted with the rate", "100", "0.8567", nullptr, "85.67", nullptr, "85.67"},
        {"amount without a rate", "12345", nullptr, "75.30", "75.3", nullptr, "75.30"},
        {"amount equal to the net", "100", "0.8567", "85.67", "85.67", nullptr, "85.67"},
    };
    for (const auto &c : cases) {
        auto *document = newDocument();
        document->setCurrencyCode(QStringLiteral("USD"));
        document->setGross(opt(c.net));
        document->setExchangeRate(opt(c.rate));
        document->setAmount(opt(c.amount));
        EXPECT_FALSE(document->isDefaultCurrency()) << c.name;
        EXPECT_EQ(str(document->exchangeRateNormalized()), str(opt(c.rate))) << c.name;
        EXPECT_EQ(str(document->netNormalized()), str(opt(c.netNormalized))) << c.name;
        EXPECT_EQ(str(document->taxNormalized()), str(opt(c.taxNormalized))) << c.name;
        EXPECT_EQ(str(document->amountNormalized()), str(opt(c.amountNormalized))) << c.name;
    }
}

// The figures in the library's currency from what is stored: one rule for whether there are any (a stored
// converted amount or a rate), each in the library currency's minor units rounded half up, net and tax adding up to
// the amount and the rates' taxes to the tax.
TEST(DocumentFigures, FiguresInTheLibraryCurrency)
{
    struct Case {
        const char *name;
        const char *library, *currency, *gross, *tax, *rate, *amount;
        const char *net, *taxNormalized, *amountNormalized;
    };
    // Yen case: the amount 10.00 × 135.437 = 1354.37 rounds to 1354 and the net 8.40 × 135.437 =
    // 1137.67 rounds to 1138. The tax is what is left, 1354 − 1138 = 216, not 1.60 × 135.437
    // rounded to 217. With both a rate and an amount, 86.50 stands, the net is 60.00 × 1.2 = 72.00
    // and the tax is 14.50.
    const Case cases[] = {
        {"a yen library converts to whole yen", "JPY", "USD", "10.00", "1.60", "135.437", nullptr, "1138", "216",
         "1354"},
        {"three places in euros", "EUR", "EUR", "10.005", "1.597", nullptr, nullptr, "8.41", "1.60", "10.01"},
        {"a converted amount without a rate", "EUR", "JPY", "12345", nullptr, nullptr, "75.30", "75.30", nullptr,
         "75.30"},
        {"a rate without a converted amount", "EUR", "USD", "119.00", "19.00", "0.9", nullptr, "90.00", "17.10",
         "107.10"},
        {"both: the amount stands, the rest converted with the rate", "EUR", "GBP", "72.00", "12.00", "1.2", "86.50",
         "72.00", "14.50", "86.50"},
        {"neither: in no sum", "EUR", "GBP", "45.00", "7.50", nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        DocumentFigures::Stored stored;
        stored.libraryCurrency = QString::fromLatin1(c.library);
        stored.currencyCode = QString::fromLatin1(c.currency);
        stored.gross = opt(c.gross);
        stored.tax = opt(c.tax);
        stored.exchangeRate = opt(c.rate);
        stored.amount = opt(c.amount);
        const DocumentFigures figures(stored);
        EXPECT_EQ(figures.netNormalized(), opt(c.net)) << c.name;
        EXPECT_EQ(figures.taxNormalized(), opt(c.taxNormalized)) << c.name;
        EXPECT_EQ(figures.amountNormalized(), opt(c.amountNormalized)) << c.name;
        // A document is in no sum exactly when it has no normalised amount.
        EXPECT_EQ(figures.isInNoSum(), !c.amountNormalized) << c.name;
    }

    // Two rates of 0.015 once converted: 0.02 and 0.01 of the tax of 0.03, not 0.02 each.
    DocumentFigures::Stored split;
    split.libraryCurrency = QStringLiteral("EUR");
    split.currencyCode = QStringLiteral("GBP");
    // The amount is 0.12 × 1.5 = 0.18 and the net is 0.10 × 1.5 = 0.15, so the tax is 0.03. Each
    // line's 0.01 × 1.5 = 0.015 has to share that 0.03.
    split.gross = dec("0.12");
    split.tax = dec("0.02");
    split.exchangeRate = dec("1.5");
    split.taxLines = {{dec("19"), dec("0.01")}, {dec("7"), dec("0.01")}};
    const DocumentFigures figures(split);
    EXPECT_EQ(figures.taxNormalized(), opt("0.03"));
    EXPECT_EQ(figures.taxForRateNormalized(dec("7")), opt("0.02"));
    EXPECT_EQ(figures.taxForRateNormalized(dec("19")), opt("0.01"));
}

TEST_F(DocumentAmountsTest, SignedAmountsFollowTheCreditFlag)
{
    // A document is not a credit by default, so its signed figures are negative: the net is −(10 −
    // 1.6) = −8.4. Only that expense reports bank payment data; the credit and the empty document
    // do not.
    auto *expense = newDocument();
    expense->setGross(dec("10"));
    expense->setTax(dec("1.6"));
    EXPECT_EQ(str(expense->signedGross()), "-10");
    EXPECT_EQ(str(expense->signedNet()), "-8.4");
    EXPECT_EQ(str(expense->signedTaxNormalized()), "-1.6");
    EXPECT_TRUE(expense->hasBankPaymentData());

    auto *income = newDocument();
    income->setCredit(true);
    income->setGross(dec("10"));
    EXPECT_EQ(str(income->signedGross()), "10");
    EXPECT_FALSE(income->hasBankPaymentData());

    auto *empty = newDocument();
    EXPECT_EQ(str(empty->signedGross()), "nil");
    EXPECT_FALSE(empty->hasBankPaymentData());
}

TEST_F(DocumentAmountsTest, TaxLinesByRateKeepTheTotal)
{
    auto *document = newDocument();
    // Each rate has one line, and the document tax is the sum of the lines, 0.70 + 1.90 = 2.6.
    // Lookup compares rates by value, so 19.0 finds 19. The second argument negates the result,
    // and a new line takes the document's currency.
    document->setTaxForRate(dec("0.70"), dec("7"));
    document->setTaxForRate(dec("1.90"), dec("19"));
    EXPECT_EQ(document->taxValues().size(), 2);
    EXPECT_EQ(str(document->tax()), "2.6");
    EXPECT_EQ(str(document->taxForRate(dec("19.0"))), "1.9");
    EXPECT_EQ(str(document->taxForRate(dec("19"), true)), "-1.9");
    EXPECT_EQ(document->taxValues().first()->currencyCode(), QStringLiteral("EUR"));

    // A zero amount removes the line for that rate, and the total drops to 0.7. Removing the last
    // line leaves the tax absent.
    document->setTaxForRate(dec("0"), dec("19"));
    EXPECT_EQ(document->taxValues().size(), 1);
    EXPECT_EQ(str(document->tax()), "0.7");

    document->setTaxForRate(std::nullopt, dec("7"));
    EXPECT_TRUE(document->taxValues().isEmpty());
    EXPECT_FALSE(document->tax());
    EXPECT_EQ(store.moc->deletedObjects().size(), 0) << "lines never saved leave nothing to delete";
}

TEST_F(DocumentAmountsTest, PlainTaxChangesEveryLineOfTheRate)
{
    auto *document = newDocument();
    // Two lines share rate 19, so the plain setter writes 2.5 into each of them and leaves the
    // document tax untouched. An absent value removes every line of that rate.
    for (int i = 0; i < 2; ++i) {
        auto *line = qv::makeWithMOC<TaxValueEntity>(*store.moc);
        line->setPercent(dec("19"));
        line->setAmount(dec("1"));
        document->addToMany(QStringLiteral("taxValues"), line);
    }
    document->setPlainTaxForRate(dec("2.5"), dec("19"));
    for (auto *line : document->taxValues())
        EXPECT_EQ(str(line->amount()), "2.5");
    EXPECT_FALSE(document->tax()) << "the total is left alone";
    document->setPlainTaxForRate(std::nullopt, dec("19"));
    EXPECT_TRUE(document->taxValues().isEmpty());

    document->setTaxForRate(dec("3"), dec("7"));
    document->removeAllTaxValues();
    EXPECT_TRUE(document->taxValues().isEmpty());
}

TEST_F(DocumentAmountsTest, ExchangeRateIsAskedOnlyForSavedDocumentsThatAreNotBusy)
{
    auto *document = newDocument();
    document->setGross(dec("10"));
    document->setCurrencyCode(QStringLiteral("USD"));
    // Only a saved document asks for a rate, and it asks on every gross set, even for the same
    // value. A tax change never asks. While the document is busy, neither gross nor currency
    // changes ask.
    EXPECT_EQ(store.library.exchangeRateRequests, 0) << "just inserted";
    store.save();

    document->setGross(dec("12"));
    EXPECT_EQ(store.library.exchangeRateRequests, 1);
    document->setGross(dec("12"));
    EXPECT_EQ(store.library.exchangeRateRequests, 2) << "asked again while the document has unsaved changes";
    document->setTax(dec("2"));
    EXPECT_EQ(store.library.exchangeRateRequests, 2) << "tax does not ask";
    store.save();

    document->setBusy(true);
    document->setGross(dec("13"));
    document->setCurrencyCode(QStringLiteral("CHF"));
    EXPECT_EQ(store.library.exchangeRateRequests, 2) << "busy";
}

TEST_F(DocumentAmountsTest, GrossMagicTakesAValueWithItsCurrency)
{
    auto *document = newDocument();
    // A map supplies both value and currency, and the code is upper-cased. A plain decimal sets
    // only the gross. A value that is not a number clears the gross.
    document->setGrossMagic(QVariantMap{{QStringLiteral("value"), QVariant::fromValue(dec("5.5"))},
                                        {QStringLiteral("currencyCode"), QStringLiteral("gbp")}});
    EXPECT_EQ(str(document->gross()), "5.5");
    EXPECT_EQ(document->currencyCode(), QStringLiteral("GBP"));
    document->setGrossMagic(QVariant::fromValue(dec("7")));
    EXPECT_EQ(str(document->gross()), "7");
    document->setGrossMagic(QStringLiteral("seven"));
    EXPECT_FALSE(document->gross());
}

TEST_F(DocumentAmountsTest, AmountTexts)
{
    auto *document = newDocument();
    EXPECT_EQ(document->grossString(), QString());
    // Without a gross the currency text is the code and a no-break space. The net text is 1,234.50
    // − 197.10 = 1,037.40. With every flag set, numberForKeyPath gives the gross negated and the
    // code after the number. A key with no number, like title, gives an invalid value.
    EXPECT_EQ(document->grossWithCurrencyString(), QStringLiteral("EUR\u00A0"));
    document->setGross(dec("1234.5"));
    document->setTax(dec("197.1"));
    EXPECT_EQ(document->grossWithCurrencyString(), QStringLiteral("EUR\u00A01,234.50"));
    EXPECT_EQ(document->netWithCurrencyString(), QStringLiteral("EUR\u00A01,037.40"));
    EXPECT_EQ(document->grossWithAllCurrenciesString(), QStringLiteral("EUR\u00A01,234.50"));
    EXPECT_EQ(document->numberForKeyPath(QStringLiteral("gross"), true, true, true).toString(),
              QStringLiteral("-1,234.50 EUR"));
    EXPECT_FALSE(document->numberForKeyPath(QStringLiteral("title"), false, false, false).isValid());

    document->setCurrencyCode(QStringLiteral("USD"));
    document->setAmount(dec("1000"));
    // Once the currency differs from the library's and an amount is stored, the text shows the
    // foreign gross, an arrow, and the amount in EUR.
    EXPECT_EQ(document->grossWithAllCurrenciesString(), QStringLiteral("USD\u00A01,234.50 \u2192 EUR\u00A01,000.00"));

    document->setValue(QStringLiteral("currencyCode"), QString(QLatin1String("")));
    EXPECT_TRUE(document->grossWithCurrencyString().startsWith(QStringLiteral("???\u00A0")));
}

TEST_F(DocumentAmountsTest, DerivedAmountsAnnounceTheirChanges)
{
    auto *document = newDocument();
    // Changing gross announces every text and normalised value derived from it.
    const auto affected = document->keysAffectedByKey(QStringLiteral("gross"));
    for (const char *key : {"net", "netString", "netWithCurrencyString", "grossWithCurrencyString", "amountNormalized",
                            "amountWithCurrencyString", "netNormalized", "grossMagic"})
        EXPECT_TRUE(affected.contains(QString::fromLatin1(key))) << key;
    EXPECT_TRUE(document->keysAffectedByKey(QStringLiteral("credit")).contains(QStringLiteral("creditImage")));

    QStringList seen;
    // Setting the tax notifies the observer of netString once, and the recorded key is exactly
    // that one.
    document->addKeyObserver(QStringLiteral("netString"), [&seen](const QString &key) { seen.append(key); });
    document->setTax(dec("1"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("netString")});
}
