// The value analysis: tax lines deciding the gross, the best amount replacing them, the ranking of candidates,
// currencies by position and the choice of the document date.

#include "recognition/PlainTextDocument.h"
#include "recognition/QVReceiptParser.h"

#include <gtest/gtest.h>

namespace {

// Parses a decimal from Latin-1 text; the table only passes it non-empty expectations.
QVDecimal amount(const char *text)
{
    return QVDecimal::fromString(QString::fromLatin1(text));
}

// A parser that has read `text` (pages separated by form feeds) with rates 19 and 7.
std::unique_ptr<QVReceiptParser> parse(const QString &text, bool ocr = false,
                                       const QString &currency = QStringLiteral("EUR"))
{
    // A form feed separates pages, so each part becomes one page of the source.
    auto source = std::make_shared<PlainTextDocument>(text.split(QLatin1Char('\f')));
    auto document = std::make_shared<QVReceiptDocument>(source);
    document->setOcr(ocr);
    auto parser = std::make_unique<QVReceiptParser>();
    parser->setDoc(document);
    parser->setDefaultCurrency(currency);
    // The parser tests tax lines against rates 19 and 7, and work() runs the whole analysis before
    // the parser is handed back.
    parser->setTaxes({19, 7});
    parser->work();
    return parser;
}

// Writes each tax pair as rate:amount, pairs joined by blanks, as in "19:19 7:3.5"; each pair is
// read as a list holding at least two decimals.
QString taxValuesText(const QVariantList &taxValues)
{
    QStringList pairs;
    for (const QVariant &pair : taxValues) {
        const QVariantList list = pair.toList();
        pairs.append(list.at(0).value<QVDecimal>().toString() + QLatin1Char(':') +
                     list.at(1).value<QVDecimal>().toString());
    }
    return pairs.join(QLatin1Char(' '));
}

// With two places, hundredths are cents: number(1190, 2, …) is 11.90. Every candidate lies on a
// 595 by 842 page, and the text after it is kept under the feature 0-stringAfter.
std::shared_ptr<QVFoundNumber> number(qint64 hundredths, int places, QRectF box, double fontSize = 10,
                                      const QString &after = {}, bool bold = false)
{
    auto n = std::make_shared<QVFoundNumber>(hundredths, places);
    n->bbox = box;
    n->pageBox = QRectF(0, 0, 595, 842);
    n->fontSize = fontSize;
    n->bold = bold;
    n->features = {{QStringLiteral("0-stringAfter"), after}};
    return n;
}

} // namespace

// One receipt: its text and the gross, tax and tax pairs the analysis should reach.
struct ReceiptCase {
    const char *name;
    const char *text;
    const char *gross; // "" for null
    const char *tax;   // "" for null
    const char *taxValues;
};

class ValueAnalysisTable : public testing::TestWithParam<ReceiptCase> {};

TEST_P(ValueAnalysisTable, DecidesGrossAndTax)
{
    const ReceiptCase &c = GetParam();
    const auto parser = parse(QString::fromUtf8(c.text));
    // A missing value falls back to NaN, so it fails the comparison instead of being dereferenced.
    if (*c.gross)
        EXPECT_EQ(parser->gross().value_or(QVDecimal::notANumber()), amount(c.gross))
            << parser->gross().value_or(QVDecimal::notANumber()).toString().toStdString();
    else
        EXPECT_FALSE(parser->gross().has_value());
    if (*c.tax)
        EXPECT_EQ(parser->tax().value_or(QVDecimal::notANumber()), amount(c.tax))
            << parser->tax().value_or(QVDecimal::notANumber()).toString().toStdString();
    else
        EXPECT_FALSE(parser->tax().has_value()) << parser->tax()->toString().toStdString();
    EXPECT_EQ(taxValuesText(parser->taxValues()), QString::fromLatin1(c.taxValues));
}

// In two_rates_with_total the total 172.50 is 119.00 plus 53.50 and the tax 22.5 is 19 plus 3.50;
// without the total the 19 percent line alone decides. The weight-one line Net 100 and Total 119
// gives way to a larger best amount, 200, keeping its tax 19, and to a smaller one, 99, losing the
// tax while the pair stays. Without any two-decimal amount gross and tax come out as zero, not
// missing.
INSTANTIATE_TEST_SUITE_P(
    Receipts, ValueAnalysisTable,
    testing::Values(
        ReceiptCase{"net_tax_gross_printed", "Netto          100.00\nMwSt 19%        19.00\nGesamt         119.00",
                    "119", "19", "19:19"},
        ReceiptCase{"two_rates_with_total",
                    "Net 19%       100.00\nVAT 19%        19.00\nNet 7%         50.00\nVAT 7%          3.50\n"
                    "Gross 19%     119.00\nGross 7%       53.50\nTotal         172.50",
                    "172.5", "22.5", "19:19 7:3.5"},
        ReceiptCase{"two_rates_without_total",
                    "Net 19%       100.00\nVAT 19%        19.00\nNet 7%         50.00\nVAT 7%          3.50\n"
                    "Gross 19%     119.00\nGross 7%       53.50",
                    "119", "19", "19:19"},
        ReceiptCase{"weight_one_line_and_larger_best", "Net   100.00\nTotal 119.00\nPaid             200.00", "200",
                    "19", "19:19"},
        ReceiptCase{"weight_one_line_and_smaller_best", "Net   100.00\nTotal 119.00\nDue               99.00", "99", "",
                    "19:19"},
        ReceiptCase{"no_two_decimal_amount", "Artikel 4711 Menge 3\nBetrag 12,5", "0", "0", ""},
        ReceiptCase{"percent_and_thousands_are_no_numbers", "Rabatt 5,00 %\nMenge 12,345\nKurs 1,2345\nSumme 8,40",
                    "8.4", "0", ""},
        ReceiptCase{"gross_only", "Summe 10,00 EUR", "10", "0", ""}),
    [](const testing::TestParamInfo<ReceiptCase> &info) { return std::string(info.param.name); });

TEST(ValueAnalysis, NumbersKeepTwoDecimalsNonNegativeNonPercent)
{
    const auto parser = parse(QStringLiteral("Rabatt 5,00 %\nMenge 12,345\nKurs 1,2345\nGutschrift -3,00\nSumme 8,40"));
    QStringList kept;
    for (const auto &n : parser->numbers())
        kept.append(n->numberString);
    // The percent amount, 12,345 and the negative credit are dropped, while 1,2345 and 8,40 remain
    // among the numbers.
    EXPECT_EQ(kept, (QStringList{QStringLiteral("1,2345"), QStringLiteral("8,40")}));
}

// Both candidates share font size, width and left edge, so the larger amount, 7.00, wins.
TEST(ValueAnalysis, EqualWeightsLargerAmountWins)
{
    QVReceiptParser parser;
    parser.setDefaultCurrency(QStringLiteral("EUR"));
    parser.setCollectedElements({number(500, 2, {500, 100, 30, 10}), number(700, 2, {500, 200, 30, 10})}, {});
    const auto best = parser.analyzeAmountElements();
    ASSERT_TRUE(best);
    EXPECT_EQ(best->integerValue(), 700);
}

TEST(ValueAnalysis, FontSizeBoldAndRightnessWeigh)
{
    QVReceiptParser parser;
    parser.setCollectedElements({number(90000, 2, {100, 500, 30, 10}, 10),
                                 number(1190, 2, {100, 300, 30, 14}, 14, {}, true),
                                 number(2000, 2, {500, 100, 30, 10}, 10)},
                                {});
    const auto best = parser.analyzeAmountElements();
    ASSERT_TRUE(best);
    EXPECT_EQ(best->integerValue(), 1190);
    // Going by the expected value, a weight is font size, plus 1.1 when bold, plus a tenth of the
    // right edge's share of the rightmost edge rounded up to thirds: 14 + 1.1 +
    // ceil(130/530·3)/3·0.1 is about 15.133. The 900.00 gets 10.033 and 20.00 at the right edge
    // 10.1, so the smaller bold 14-point amount wins.
    EXPECT_DOUBLE_EQ(best->sortWeight, 14 + 1.1 + std::ceil(130.0 / 530 * 3) / 3 * 0.1);
    EXPECT_DOUBLE_EQ(best->features.value(QStringLiteral("1-fontBold-weight")).toDouble(), 1.1);
    EXPECT_DOUBLE_EQ(best->features.value(QStringLiteral("0-sortWeight")).toDouble(), best->sortWeight);
    // The feature 0-number holds the amount as text, 11.9 for 1190 hundredths.
    EXPECT_EQ(best->features.value(QStringLiteral("0-number")).toString(), QStringLiteral("11.9"));
}

TEST(ValueAnalysis, OcrTextWeighsOnlyRightness)
{
    QVReceiptParser parser;
    auto big = number(90000, 2, {50, 500, 30, 10}, 30, {}, true);
    auto right = number(1190, 2, {500, 300, 30, 10}, 8);
    big->ocr = right->ocr = true;
    parser.setCollectedElements({big, right}, {});
    const auto best = parser.analyzeAmountElements();
    ASSERT_TRUE(best);
    EXPECT_EQ(best->integerValue(), 1190);
    EXPECT_FALSE(best->features.contains(QStringLiteral("1-fontSize-weight")));
}

TEST(ValueAnalysis, WithoutBoxesAmountsAloneDecideAndNoNaN)
{
    QVReceiptParser parser;
    // Empty boxes leave no position to weigh, and the font sizes 20, 8 and 10 don't tip it: 9.00,
    // the largest amount, wins.
    parser.setCollectedElements({number(500, 2, {}, 20), number(900, 2, {}, 8), number(700, 2, {}, 10)}, {});
    const auto best = parser.analyzeAmountElements();
    ASSERT_TRUE(best);
    EXPECT_EQ(best->integerValue(), 900);
    // Every weight and every double feature must stay finite even with zero-sized boxes.
    for (const auto &n : parser.numbers()) {
        EXPECT_TRUE(std::isfinite(n->sortWeight));
        for (const QVariant &v : std::as_const(n->features)) {
            if (v.typeId() == QMetaType::Double) {
                EXPECT_TRUE(std::isfinite(v.toDouble()));
            }
        }
    }
}

TEST(ValueAnalysis, CurrencyOnTheCandidatesLineOrColumnOnly)
{
    // A currency after the amount on its line becomes both the number's currency and the
    // document's.
    const auto onLine = parse(QStringLiteral("Summe 10,00 CHF"));
    ASSERT_EQ(onLine->numbers().size(), 1);
    EXPECT_EQ(onLine->numbers().first()->currencyCode, QStringLiteral("CHF"));
    EXPECT_EQ(onLine->currency(), QStringLiteral("CHF"));

    // The only mention stands above-left, sharing neither line nor column: the page's currency still applies.
    const auto apart = parse(QStringLiteral("USD\n          Summe 10,00"));
    ASSERT_EQ(apart->numbers().size(), 1);
    EXPECT_TRUE(apart->numbers().first()->currencyCode.isEmpty());
    EXPECT_EQ(apart->currency(), QStringLiteral("USD"));

    // With no currency in the text, the default given to the parser applies.
    const auto none = parse(QStringLiteral("Summe 10,00"), false, QStringLiteral("GBP"));
    EXPECT_EQ(none->currency(), QStringLiteral("GBP"));
}

TEST(ValueAnalysis, ACrowdedPageRelatesEachAmountAsAWalkThroughEveryFindingWould)
{
    // Amounts with currencies and terms on their lines, above or below them in their columns, at equal distances
    // and nowhere: the indexed search must pick what comparing with every finding picks.
    QStringList lines;
    // A fixed seed and a linear congruential step give the same 600 lines on every run; the upper
    // bits of the state pick each choice.
    quint32 seed = 7;
    const auto next = [&seed](quint32 range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    const QStringList words = {QStringLiteral("EUR"),     QStringLiteral("USD"),    QStringLiteral("CHF"),
                               QStringLiteral("Summe"),   QStringLiteral("Gesamt"), QStringLiteral("Total"),
                               QStringLiteral("Artikel"), QStringLiteral("xx")};
    for (int i = 0; i < 600; ++i) {
        // Each line is indented 0 to 29 blanks and carries 0 to 4 items, each a word or an amount
        // such as 123,45 whose cents run 10 to 99, so every amount has two decimals.
        QString line(int(next(30)), QLatin1Char(' '));
        for (int k = 0, count = int(next(5)); k < count; ++k) {
            if (next(2))
                line += words.at(int(next(words.size()))) + QLatin1Char(' ');
            else
                line += QStringLiteral("%1,%2 ").arg(next(900) + 1).arg(next(90) + 10);
        }
        lines.append(line);
    }
    const auto parser = parse(lines.join(QLatin1Char('\n')));
    // The lower bounds on numbers and on numbers with a currency keep the comparison from passing
    // on a nearly empty page.
    ASSERT_GT(parser->numbers().size(), 300);
    int withCurrency = 0;
    for (const auto &number : parser->numbers()) {
        // Only positive two-decimal amounts are compared.
        if (number->decimalPlaces != 2 || number->integerValue() <= 0)
            continue;
        QString currency;
        double best = 0;
        for (const auto &finding : parser->currencyFindings()) {
            const double distance = finding->normalizedDistanceToRect(number->bbox);
            // Reference for currencies: the nearest finding on the same page with a non-negative
            // distance; only a strictly smaller distance replaces the current one, so the earlier
            // finding keeps a tie.
            if (finding->page == number->page && distance >= 0 && (currency.isNull() || distance < best)) {
                currency = finding->key;
                best = distance;
            }
        }
        std::shared_ptr<QVFoundTerm> term;
        double termSum = 0;
        for (const auto &finding : parser->termFindings()) {
            const double sum = finding->normalizedDistanceToRect(number->bbox) + 0.1;
            // Reference for terms: the smallest positive distance plus 0.1 on the same page; on a
            // tie a later finding replaces the current one unless the current key is longer.
            if (finding->page == number->page && sum > 0 &&
                (!term || sum < termSum || (sum == termSum && !(term->key.size() > finding->key.size())))) {
                term = finding;
                termSum = sum;
            }
        }
        SCOPED_TRACE(number->numberString.toStdString());
        EXPECT_EQ(number->currencyCode, currency.isNull() ? QString() : currency);
        EXPECT_EQ(number->features.value(QStringLiteral("1-term")).toString(), term ? term->string : QString());
        withCurrency += currency.isNull() ? 0 : 1;
    }
    EXPECT_GT(withCurrency, 100);
}

TEST(ValueAnalysis, NearestGrossTermIsRecorded)
{
    // Of the two terms, Gesamtbetrag is the one recorded for 12,00, and that number's gross factor
    // is positive.
    const auto parser = parse(QStringLiteral("Zwischensumme 10,00\nGesamtbetrag  12,00"));
    ASSERT_EQ(parser->numbers().size(), 2);
    EXPECT_EQ(parser->numbers().at(1)->features.value(QStringLiteral("1-term")).toString(),
              QStringLiteral("Gesamtbetrag"));
    EXPECT_GT(parser->numbers().at(1)->grossFactor, 0);
}

TEST(DateAnalysis, FirstDateInPageOrderWithinTwentyYears)
{
    const QDateTime now = QDateTime::currentDateTime();
    const auto make = [](int page, double y, const QDate &day) {
        auto date = std::make_shared<QVFoundDate>();
        date->page = page;
        date->bbox = QRectF(100, y, 40, 10);
        date->date = day.startOfDay();
        return date;
    };
    const QDate today = now.date();
    QVReceiptParser parser;
    parser.setCollectedElements(
        {}, {make(1, 800, today.addDays(-3)), make(0, 100, today.addDays(-2)), make(0, 700, today.addDays(1))});
    // Dates are ordered by page and, within a page, top down with y growing upward, so tomorrow at
    // y 700 comes first; the choice passes over it and takes the date two days back at y 100,
    // ahead of the page-1 date.
    parser.analyzeDateElements(now);
    EXPECT_EQ(parser.date().date(), today.addDays(-2)); // tomorrow is never the document date
    EXPECT_EQ(parser.dates().first()->date.date(), today.addDays(1));

    QVReceiptParser old;
    // 7300 days back already falls outside the accepted span while 7299 days back is inside, so
    // the second date wins though it comes later in page order.
    old.setCollectedElements({}, {make(0, 700, today.addDays(-7300)), make(0, 600, today.addDays(-7299))});
    old.analyzeDateElements(now);
    EXPECT_EQ(old.date().date(), today.addDays(-7299));

    QVReceiptParser none;
    // With only a date 8000 days back, no date is chosen.
    none.setCollectedElements({}, {make(0, 700, today.addDays(-8000))});
    none.analyzeDateElements(now);
    EXPECT_FALSE(none.date().isValid());
}
