// Whole receipts and invoices in different layouts and languages, made into PDFs here, recognised as the
// import does (and as `ordalo-tool recognize` prints them).

#include "FixturePdf.h"
#include "tests/support/TestSupport.h"

#include "kit/Coercion.h"
#include "kit/QVDecimal.h"
#include "recognition/PlainTextDocument.h"
#include "recognition/QVFoundNumber.h"
#include "recognition/Recognizer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each FixtureCase row names a fixture source, the tax rates and default currency handed to the
// recogniser, whether to take the OCR route, and the expected result, all as text where "" stands
// for a missing value. The parameterised test renders every source that is not a .txt file into a
// PDF inside a temporary directory. It then recognises that PDF with Recognizer::recognizeFile, or
// for OCR rows wraps the file in a PlainTextDocument flagged as OCR and calls recognizeSource.
// Each result key is reduced to a string and compared with the row. Finally it checks that every
// found number and date lies within its page box.
struct FixtureCase {
    const char *name;
    const char *source; // below tests/fixtures/recognition/
    const char *taxes;
    const char *currency; // library default
    bool ocr;
    const char *gross;
    const char *tax; // "" for null
    const char *taxValues;
    const char *expectedCurrency;
    const char *date; // yyyy-MM-dd, "" for none
    const char *iban; // "" for none
    const char *link; // "" for none
    bool letter;
    bool landscape;
};

// Turns a null result value into "" so table cells can say "none" with an empty string; any other
// value goes through QVDecimal::toString, so 232 prints as "232" and 28.5 as "28.5".
QString decimalText(const QVariant &value)
{
    return qv::isNullObject(value) ? QString() : value.value<QVDecimal>().toString();
}

} // namespace

// Fixture class for the parameterised suite; each instance receives one FixtureCase through
// GetParam.
class ReceiptFixtures : public testing::TestWithParam<FixtureCase> {};

TEST_P(ReceiptFixtures, Recognised)
{
    const FixtureCase &c = GetParam();
    const QString source = testsupport::fixturePath(QStringLiteral("recognition/") + QString::fromLatin1(c.source));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString path = source;
    // Plain .txt fixtures are recognised as they are; every other source is rendered first. The
    // PDF is written into dir, which lives until the end of the test, so the file exists
    // throughout recognition.
    if (!source.endsWith(QLatin1String(".txt"))) {
        path = dir.filePath(QStringLiteral("fixture.pdf"));
        QString error;
        ASSERT_TRUE(fixturepdf::render(source, path, &error)) << error.toStdString();
    }

    Recognizer::Options options;
    options.defaultCurrency = QString::fromLatin1(c.currency);
    // The result of parseTaxes is dereferenced directly, so every row's taxes string must be one
    // it accepts; "19,7" gives the two rates 19 and 7, "8.1,2.6" the rates 8.1 and 2.6.
    options.taxes = *Recognizer::parseTaxes(QString::fromLatin1(c.taxes));
    QVariantMap result;
    // The OCR route skips file recognition and sets the OCR flag on the text document itself; the
    // result's "ocr" key must then echo the row's ocr value.
    if (c.ocr) {
        auto text = PlainTextDocument::fromFile(path);
        ASSERT_TRUE(text);
        text->setOCRDocument(true);
        result = Recognizer::recognizeSource(text, options);
    } else {
        QVError error;
        const auto recognised = Recognizer::recognizeFile(path, options, &error);
        ASSERT_TRUE(recognised) << error.localizedDescription().toStdString();
        result = *recognised;
    }

    EXPECT_EQ(result.value(QStringLiteral("ocr")).toBool(), c.ocr);
    EXPECT_EQ(decimalText(result.value(QStringLiteral("gross"))), QString::fromLatin1(c.gross));
    EXPECT_EQ(decimalText(result.value(QStringLiteral("tax"))), QString::fromLatin1(c.tax));
    // Each taxValues entry is a [rate, amount] list, flattened to "rate:amount" and joined by
    // spaces, e.g. rates 19 and 7 become "19:28.5 7:3.5".
    QStringList pairs;
    for (const QVariant &pair : result.value(QStringLiteral("taxValues")).toList())
        pairs.append(decimalText(pair.toList().at(0)) + QLatin1Char(':') + decimalText(pair.toList().at(1)));
    EXPECT_EQ(pairs.join(QLatin1Char(' ')), QString::fromLatin1(c.taxValues));
    EXPECT_EQ(result.value(QStringLiteral("currency")).toString(), QString::fromLatin1(c.expectedCurrency));
    // The date is compared as a local calendar date in yyyy-MM-dd form; an invalid or missing date
    // compares as "".
    const QDateTime date = result.value(QStringLiteral("date")).toDateTime();
    EXPECT_EQ(date.isValid() ? date.toLocalTime().date().toString(Qt::ISODate) : QString(),
              QString::fromLatin1(c.date));
    // Only the IBAN of the first bank entry is checked; no banks compares as "".
    const QVariantList banks = result.value(QStringLiteral("banks")).toList();
    EXPECT_EQ(banks.isEmpty() ? QString() : banks.first().toMap().value(QStringLiteral("iban")).toString(),
              QString::fromLatin1(c.iban));
    const QStringList links = result.value(QStringLiteral("links")).toStringList();
    // links.value(0) yields "" for an empty list; the whole list is printed on failure to show
    // what was found instead.
    EXPECT_EQ(links.value(0), QString::fromLatin1(c.link)) << links.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(result.value(QStringLiteral("letter")).toBool(), c.letter);
    EXPECT_EQ(result.value(QStringLiteral("landscape")).toBool(), c.landscape);

    // Every found amount and date has a page and a box inside its page.
    for (const QString &key : {QStringLiteral("numbers"), QStringLiteral("dates")}) {
        for (const QVariant &value : result.value(key).toList()) {
            const QVFoundElementPtr element = qv::foundElement(value);
            ASSERT_TRUE(element);
            EXPECT_FALSE(element->bbox.isEmpty()) << element->string.toStdString();
            // The page box is widened by one unit on each side before the containment check, so a
            // box touching the page edge still passes.
            EXPECT_TRUE(element->pageBox.adjusted(-1, -1, 1, 1).contains(element->bbox))
                << element->string.toStdString();
        }
    }
}

// Each row runs as its own test named by its name field. Rows with the default EUR can still
// expect USD, so the currency found in the text takes precedence over the default; rows expecting
// a single pair, such as "2.6:0.55" with two rates given, show that only rates actually present
// yield a tax line.
INSTANTIATE_TEST_SUITE_P(
    Invoices, ReceiptFixtures,
    testing::Values(FixtureCase{"german_two_rates_two_pages", "invoice-de-two-rates.layout", "19,7", "EUR", false,
                                "232", "32", "19:28.5 7:3.5", "EUR", "2024-02-05", "DE89370400440532013000",
                                "www.muster-beratung.de", true, false},
                    FixtureCase{"us_letter_dollars", "invoice-en-us.layout", "8.875", "EUR", false, "108.88", "8.88",
                                "8.875:8.88", "USD", "2024-03-05", "", "https://billing.example.com/help", false,
                                false},
                    FixtureCase{"swiss_till_receipt", "receipt-ch.layout", "8.1,2.6", "CHF", false, "21.6", "0.55",
                                "2.6:0.55", "CHF", "2024-02-03", "", "", false, false},
                    FixtureCase{"british_landscape", "invoice-gb-landscape.layout", "20", "EUR", false, "300", "50",
                                "20:50", "GBP", "2024-03-05", "GB29NWBK60161331926819", "", true, true},
                    FixtureCase{"groff_german_letter", "invoice-groff.ms", "19,7", "EUR", false, "238", "38", "19:38",
                                "EUR", "2023-06-15", "", "", false, false},
                    FixtureCase{"german_shop_vat_included", "invoice-de-shop.html", "19,7", "EUR", false, "62.79",
                                "10.03", "19:10.03", "EUR", "2023-12-28", "DE02120300000000202051", "", true, false},
                    FixtureCase{"english_subscription_receipt", "receipt-en-saas.html", "20", "USD", false, "24", "4",
                                "20:4", "USD", "2024-01-15", "", "https://support.example.com", true, false},
                    FixtureCase{"ocr_till_receipt", "receipt-ocr.txt", "19,7", "EUR", true, "12.5", "0.82", "7:0.82",
                                "EUR", "2024-03-12", "", "", true, false}),
    [](const testing::TestParamInfo<FixtureCase> &info) { return std::string(info.param.name); });
