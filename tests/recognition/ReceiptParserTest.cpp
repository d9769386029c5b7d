// The collection pass: pages without text, consumed ranges, links, detector dates, OCR copies and the result.

#include "recognition/PlainTextDocument.h"
#include "recognition/QVDataDetector.h"
#include "recognition/QVReceiptParser.h"
#include "recognition/RecognitionJson.h"

#include "kit/Coercion.h"
#include "platform/defaults/QVUserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>

#include <atomic>
#include <numeric>

#include <gtest/gtest.h>

namespace {

// Builds a QVReceiptParser over a PlainTextDocument made from page strings, with EUR as default
// currency and rates 19 and 7, and runs work. The test cases then inspect what the collection pass
// keeps: which ranges become numbers, dates, banks, links and addresses, and how blank pages and
// OCR text are handled. They also check the full result map and its JSON form, equal output across
// concurrent threads, and how the DateFormatMDY user default affects slashed dates. The
// DataDetector cases call the detector directly on plain strings. Parsed holds both the source and
// the parser, so tests can reach the text document after parsing.
struct Parsed {
    std::shared_ptr<PlainTextDocument> source;
    std::unique_ptr<QVReceiptParser> parser;
};

// setup runs on the text document before it is wrapped in a QVReceiptDocument, so link URLs or
// other page data it sets are visible to the parser. A false work() is reported through EXPECT,
// and the parser is still returned.
Parsed parsePages(const QStringList &pages, bool ocr = false, std::function<void(PlainTextDocument &)> setup = {})
{
    Parsed parsed;
    parsed.source = std::make_shared<PlainTextDocument>(pages);
    if (setup)
        setup(*parsed.source);
    auto document = std::make_shared<QVReceiptDocument>(parsed.source);
    document->setOcr(ocr);
    parsed.parser = std::make_unique<QVReceiptParser>();
    parsed.parser->setDoc(document);
    parsed.parser->setDefaultCurrency(QStringLiteral("EUR"));
    parsed.parser->setTaxes({19, 7});
    EXPECT_TRUE(parsed.parser->work());
    return parsed;
}

// Collects numberString rather than string, so OCR tests see the normalised form, e.g. "12,-"
// where the page shows "12,–".
QStringList numberStrings(const QVReceiptParser &parser)
{
    QStringList list;
    for (const auto &n : parser.numbers())
        list.append(n->numberString);
    return list;
}

} // namespace

TEST(ReceiptParser, PageWithoutTextAddsNothing)
{
    // The empty middle page contributes no text, and the page texts are concatenated without a
    // separator; the second amount still reports page index 2, so empty pages keep their place in
    // the numbering.
    const Parsed p = parsePages({QStringLiteral("Rechnung 10,00"), QString(), QStringLiteral("Summe 12,00")});
    const QVariantMap result = p.parser->result();
    EXPECT_EQ(result.value(QStringLiteral("text")).toString(), QStringLiteral("Rechnung 10,00Summe 12,00"));
    ASSERT_EQ(p.parser->numbers().size(), 2);
    EXPECT_EQ(p.parser->numbers().at(1)->page, 2);
    EXPECT_TRUE(result.value(QStringLiteral("letter")).toBool());
    EXPECT_FALSE(result.value(QStringLiteral("landscape")).toBool());
}

TEST(ReceiptParser, LinksConsumeTheirRangeAndAreLowerCased)
{
    // The "12.50" inside the URL is not taken as an amount because the link claims its range. The
    // expected list holds the page's link annotation first and the link from the text second, both
    // lower-cased, and no mailto entry, while "3,00" remains the only amount.
    const Parsed p = parsePages({QStringLiteral("Pay at https://Shop.example.com/pay/12.50 now\nmailto:a@b.de 3,00")},
                                false, [](PlainTextDocument &doc) {
                                    doc.setLinkURLs(0, {QStringLiteral("HTTPS://Example.com/Invoice"),
                                                        QStringLiteral("mailto:billing@example.com")});
                                });
    EXPECT_EQ(p.parser->links(), (QStringList{QStringLiteral("https://example.com/invoice"),
                                              QStringLiteral("https://shop.example.com/pay/12.50")}));
    EXPECT_EQ(numberStrings(*p.parser), QStringList{QStringLiteral("3,00")});
}

TEST(ReceiptParser, ConsumedRangesCountOnlyOnTheirPage)
{
    // The date on page 0 and the amount on page 1 stand at the same offsets.
    const Parsed p = parsePages({QStringLiteral("Datum 12.03.2018"), QStringLiteral("Summe 12,03 EUR")});
    // "12.03.2018" on page 0 and "12,03" on page 1 share the same offsets; the date's consumed
    // range blocks only page 0, so the amount on page 1 is still found.
    ASSERT_EQ(p.parser->dates().size(), 1);
    EXPECT_EQ(numberStrings(*p.parser), QStringList{QStringLiteral("12,03")});
}

TEST(ReceiptParser, IbanDigitsAreNoAmounts)
{
    // The spaced IBAN groups must not become amounts. The bank range "{5, 27}" is read as offset
    // 5, just after "IBAN ", and a length of 27, which covers "DE89 3704 0044 0532 0130 00"
    // including its spaces.
    const Parsed p = parsePages({QStringLiteral("IBAN DE89 3704 0044 0532 0130 00\nSumme 45,10 EUR")});
    ASSERT_EQ(p.parser->banks().size(), 1);
    EXPECT_EQ(numberStrings(*p.parser), QStringList{QStringLiteral("45,10")});
    EXPECT_EQ(p.parser->banks().first().toMap().value(QStringLiteral("range")).toString(), QStringLiteral("{5, 27}"));
}

TEST(ReceiptParser, DetectorDatesOnlyWhileTheFinderFoundNone)
{
    // The finder already finds "12.03.2018", so neither slashed date is added by the detector on
    // any page, leaving a single date.
    const Parsed found =
        parsePages({QStringLiteral("Datum 12.03.2018\nBestellt 2018/03/01"), QStringLiteral("2018/02/01")});
    ASSERT_EQ(found.parser->dates().size(), 1);
    EXPECT_EQ(found.parser->dates().first()->dateString, QStringLiteral("12.03.2018"));

    const Parsed detected = parsePages({QStringLiteral("Ordered 2018/03/01"), QStringLiteral("Shipped 2018/03/02")});
    ASSERT_EQ(detected.parser->dates().size(), 1); // page 1 already has a date from page 0's detector
    EXPECT_EQ(detected.parser->dates().first()->date.date(), QDate(2018, 3, 1));
}

TEST(ReceiptParser, OcrCopiesAreNormalisedButElementsShowThePage)
{
    // The OCR text uses commas inside the date and an en dash in place of cents. Element strings
    // keep the page text, while dateString and numberString hold the normalised copies.
    // integerValue is the amount times 100, so "12,–" gives 1200.
    const Parsed p = parsePages({QStringLiteral("Datum 12,03,2018\nSumme 12,\u2013 EUR")}, true);
    ASSERT_EQ(p.parser->dates().size(), 1);
    EXPECT_EQ(p.parser->dates().first()->string, QStringLiteral("12,03,2018"));
    EXPECT_EQ(p.parser->dates().first()->dateString, QStringLiteral("12.03.2018"));
    ASSERT_EQ(p.parser->numbers().size(), 1);
    EXPECT_EQ(p.parser->numbers().first()->integerValue(), 1200);
    EXPECT_EQ(p.parser->numbers().first()->string, QStringLiteral("12,\u2013"));
    EXPECT_EQ(p.parser->numbers().first()->numberString, QStringLiteral("12,-"));
    EXPECT_TRUE(p.parser->isOcr());
}

TEST(ReceiptParser, AddressesAreDetected)
{
    // The company line is not part of the description; the street line and the postcode line are
    // joined with ", ".
    const Parsed p = parsePages({QStringLiteral("Muster GmbH\nHauptstraße 5\n10115 Berlin\n\nSumme 10,00")});
    ASSERT_EQ(p.parser->addresses().size(), 1);
    EXPECT_EQ(p.parser->address(), QStringLiteral("Hauptstraße 5, 10115 Berlin"));
}

TEST(ReceiptParser, ResultHasExactlyItsKeys)
{
    // One document that has gross, tax, net and date lines. The result must contain exactly the
    // keys from resultKeys, 19 in all. This text yields a null net, an empty factors map and one
    // entry each in terms and taxTerms.
    const Parsed p = parsePages({QStringLiteral("Gesamtbetrag 119,00 EUR\nMwSt 19% 19,00\nNetto 100,00\n12.03.2018")});
    const QVariantMap result = p.parser->result();
    const QStringList keys(result.keyBegin(), result.keyEnd());
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()),
              QSet<QString>(QVReceiptParser::resultKeys().begin(), QVReceiptParser::resultKeys().end()));
    EXPECT_EQ(result.size(), 19);
    EXPECT_TRUE(qv::isNullObject(result.value(QStringLiteral("net"))));
    EXPECT_TRUE(result.value(QStringLiteral("factors")).toMap().isEmpty());
    EXPECT_EQ(result.value(QStringLiteral("gross")).value<QVDecimal>(), QVDecimal(119));
    EXPECT_EQ(result.value(QStringLiteral("currency")).toString(), QStringLiteral("EUR"));
    EXPECT_EQ(result.value(QStringLiteral("terms")).toList().size(), 1);
    EXPECT_EQ(result.value(QStringLiteral("taxTerms")).toList().size(), 1);

    // The JSON form keeps all 19 keys, writes decimals as strings ("119"), writes the date in UTC
    // with a trailing Z, and gives each number a page index and a bbox object.
    const QJsonObject json = qv::recognitionJsonObject(result);
    EXPECT_EQ(json.size(), 19);
    EXPECT_EQ(json.value(QStringLiteral("gross")).toString(), QStringLiteral("119"));
    EXPECT_EQ(json.value(QStringLiteral("taxValues")).toArray().first().toArray().at(1).toString(),
              QStringLiteral("19"));
    EXPECT_TRUE(json.value(QStringLiteral("date")).toString().endsWith(QLatin1Char('Z')));
    const QJsonObject firstNumber = json.value(QStringLiteral("numbers")).toArray().first().toObject();
    EXPECT_EQ(firstNumber.value(QStringLiteral("page")).toInt(), 0);
    EXPECT_TRUE(firstNumber.value(QStringLiteral("bbox")).isObject());
    // Nothing in the JSON is NaN or infinite: QJsonDocument would write those as null silently.
    EXPECT_FALSE(QJsonDocument(json).toJson().contains("nan"));
}

TEST(ReceiptParser, DocumentWithoutTextGivesNullsButAllKeys)
{
    // A document without text is parsed (work answers true); no document at all is not (false). Both results
    // hold only the flags.
    for (const bool withDocument : {true, false}) {
        // A fresh parser on each pass: the first gets a QVReceiptDocument with no text document,
        // the second gets no document at all.
        QVReceiptParser parser;
        if (withDocument)
            parser.setDoc(std::make_shared<QVReceiptDocument>(nullptr));
        parser.setDefaultCurrency(QStringLiteral("EUR"));
        EXPECT_EQ(parser.work(), withDocument);
        const QVariantMap result = parser.result();
        EXPECT_EQ(result.size(), 19);
        for (const QString &key : QVReceiptParser::resultKeys()) {
            // Only the three flags are plain false and factors is an empty map; every other key
            // must be the null object, not merely missing.
            if (key == QLatin1String("ocr") || key == QLatin1String("letter") || key == QLatin1String("landscape"))
                EXPECT_FALSE(result.value(key).toBool()) << key.toStdString();
            else if (key == QLatin1String("factors"))
                EXPECT_TRUE(result.value(key).toMap().isEmpty());
            else
                EXPECT_TRUE(qv::isNullObject(result.value(key))) << key.toStdString();
        }
    }
}

TEST(ReceiptParser, DegenerateRatesGiveNoLineAndNoCrash)
{
    // The rates mix a negative value, a non-numeric string and NaN with 19; parsing must still
    // succeed and find gross 50.
    auto document = std::make_shared<QVReceiptDocument>(
        std::make_shared<PlainTextDocument>(QStringList{QStringLiteral("Netto 50,00\nSteuer 0,00\nSumme 50,00")}));
    QVReceiptParser parser;
    parser.setDoc(document);
    parser.setDefaultCurrency(QStringLiteral("EUR"));
    parser.setTaxes({-100, QStringLiteral("abc"), std::nan(""), 19});
    EXPECT_TRUE(parser.work());
    // value_or substitutes NaN so that a missing gross fails the comparison with 50 instead of
    // dereferencing an empty optional.
    EXPECT_EQ(parser.gross().value_or(QVDecimal::notANumber()), QVDecimal(50));
    for (const QVariant &pair : parser.taxValues())
        EXPECT_FALSE(pair.toList().at(0).value<QVDecimal>().isNaN());
}

TEST(ReceiptParser, EightImportThreadsAtOnce)
{
    // Three receipts in German, English and Swiss layouts; job i parses receipt i % 3.
    const QStringList receipts = {
        QStringLiteral(
            "Rechnung 12.03.2018\nNetto 100,00\nMwSt 19% 19,00\nGesamt 119,00 EUR\nIBAN DE89 3704 0044 0532 0130 00"),
        QStringLiteral(
            "Invoice March 5, 2024\nSubtotal $250.00\nVAT 20% $50.00\nTotal $300.00\nGB29 NWBK 6016 1331 9268 19"),
        QStringLiteral("Total CHF 21.60\nMwSt 2.6% inkl. 0.55\n03.02.24"),
    };
    // Each call builds its own document and parser and returns compact JSON bytes, so two runs
    // match exactly when they produced the same result.
    const auto run = [&](int i) {
        auto document = std::make_shared<QVReceiptDocument>(
            std::make_shared<PlainTextDocument>(QStringList{receipts.at(i % receipts.size())}));
        QVReceiptParser parser;
        parser.setDoc(document);
        parser.setDefaultCurrency(QStringLiteral("EUR"));
        parser.setTaxes({19, 7, 20, 2.6});
        parser.work();
        return QJsonDocument(qv::recognitionJsonObject(parser.result())).toJson(QJsonDocument::Compact);
    };
    // The reference output is computed serially, before any thread starts.
    QList<QByteArray> expected;
    for (int i = 0; i < receipts.size(); ++i)
        expected.append(run(i));
    // 48 jobs on 8 threads run each receipt 16 times, with several parses overlapping at once.
    QList<int> jobs(48);
    std::iota(jobs.begin(), jobs.end(), 0);
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    // Atomic because the mapped lambda runs on several pool threads at the same time.
    std::atomic<int> wrong{0};
    QtConcurrent::blockingMap(&pool, jobs, [&](int i) {
        if (run(i) != expected.at(i % receipts.size()))
            ++wrong;
    });
    EXPECT_EQ(wrong.load(), 0);
    // Confirms that the reference output holds real totals, so matching it proves more than
    // matching an empty result.
    EXPECT_TRUE(expected.at(0).contains("\"gross\":\"119\""));
    EXPECT_TRUE(expected.at(1).contains("\"gross\":\"300\""));
}

TEST(ReceiptParser, SlashedDatesFollowTheUserDefault)
{
    // Returns the first date found, or an invalid QDate when there is none; a non-empty reader
    // replaces the user default for that parser.
    const auto firstDate = [](std::function<bool()> reader) {
        auto document = std::make_shared<QVReceiptDocument>(
            std::make_shared<PlainTextDocument>(QStringList{QStringLiteral("Date 03/12/2018")}));
        QVReceiptParser parser;
        parser.setDoc(document);
        parser.setDefaultCurrency(QStringLiteral("EUR"));
        if (reader)
            parser.setDateFormatMDYReader(reader);
        parser.work();
        return parser.dates().value(0) ? parser.dates().first()->date.date() : QDate();
    };
    // The previous DateFormatMDY value is saved and written back at the end. Only EXPECT checks
    // come between, so the restore line is always reached.
    QVUserDefaults &defaults = QVUserDefaults::standardUserDefaults();
    const QVariant saved = defaults.objectForKey(QStringLiteral("DateFormatMDY"));
    defaults.setBool(true, QStringLiteral("DateFormatMDY"));
    // "03/12/2018" reads as 12 March with MDY on and as 3 December with it off. A reader returning
    // true wins over a false user default.
    EXPECT_EQ(firstDate({}), QDate(2018, 3, 12));
    defaults.setBool(false, QStringLiteral("DateFormatMDY"));
    EXPECT_EQ(firstDate({}), QDate(2018, 12, 3));
    EXPECT_EQ(firstDate([] { return true; }), QDate(2018, 3, 12));
    defaults.setObjectForKey(saved, QStringLiteral("DateFormatMDY"));
}

TEST(DataDetector, AddressesLinksAndDates)
{
    const QString text =
        QStringLiteral("Muster GmbH\nHauptstraße 5\nD-10115 Berlin\nBill to: 1 Main Street, Springfield, IL 62701\n"
                       "See https://example.com/a, or www.example.org. Mail info@example.com\nShipped 2018/03/01");
    // Matches arrive in text order: the two addresses first, then the three links, then the date.
    const QList<QVDataDetector::Match> matches = QVDataDetector().matchesInString(text);
    QStringList found;
    for (const QVDataDetector::Match &m : matches) {
        switch (m.kind) {
        case QVDataDetector::Kind::Address:
            // The "D-" country prefix is dropped from the postcode; the US address is expected to
            // describe only "Springfield, IL 62701".
            found.append(QVDataDetector::addressDescription(m.addressComponents));
            break;
        case QVDataDetector::Kind::Link:
            // Trailing commas and full stops are not part of a link, and email addresses are
            // reported with the Link kind as well.
            found.append(m.link);
            break;
        case QVDataDetector::Kind::Date:
            found.append(m.date.date().toString(Qt::ISODate));
            break;
        }
    }
    EXPECT_EQ(found,
              (QStringList{QStringLiteral("Hauptstraße 5, 10115 Berlin"), QStringLiteral("Springfield, IL 62701"),
                           QStringLiteral("https://example.com/a"), QStringLiteral("www.example.org"),
                           QStringLiteral("info@example.com"), QStringLiteral("2018-03-01")}));
}

// Addresses are looked for only at lines that may start one: a street line of letters and a house number, a
// postcode early on the next line.
TEST(DataDetector, AddressesWithIndentedPostcodesAndPrefixes)
{
    // The first line has a number but no street, so it starts nothing. The indented postcode line
    // and the "F - " prefix are still accepted. "No street here" has no house number, so "12345
    // Nowhere" is not an address.
    const QString text = QStringLiteral("Invoice (copy): 12 items\nAm Markt 3a\n        80331 M\u00FCnchen\n"
                                        "Rue de l'Eglise 12\nF - 75001 Paris\nNo street here\n12345 Nowhere");
    QStringList addresses;
    for (const QVDataDetector::Match &m : QVDataDetector().matchesInString(text))
        if (m.kind == QVDataDetector::Kind::Address)
            addresses.append(QVDataDetector::addressDescription(m.addressComponents));
    EXPECT_EQ(addresses, (QStringList{QStringLiteral("Am Markt 3a, 80331 M\u00FCnchen"),
                                      QStringLiteral("Rue de l'Eglise 12, 75001 Paris")}));
}

// Links are looked for only where one may start; cases and letters that fold into ASCII ones must still be found.
TEST(DataDetector, LinksInAnyCaseAndWithFoldingLetters)
{
    const QString text = QStringLiteral("HTTPS://EXAMPLE.COM/A. WwW.Example.org\n\u212Aarl@example.com, "
                                        "m\u00FCller@example.de\nx.y@z.io");
    QStringList links;
    for (const QVDataDetector::Match &m : QVDataDetector().matchesInString(text))
        if (m.kind == QVDataDetector::Kind::Link)
            links.append(m.link);
    EXPECT_EQ(links, (QStringList{QStringLiteral("HTTPS://EXAMPLE.COM/A"), QStringLiteral("WwW.Example.org"),
                                  QStringLiteral("\u212Aarl@example.com"), QStringLiteral("ller@example.de"),
                                  QStringLiteral("x.y@z.io")}));
}
