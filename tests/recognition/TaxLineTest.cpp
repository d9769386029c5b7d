// Tax lines: the four hypotheses, their weights, equality and degenerate rates.

#include "recognition/TaxLine.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {
// Parses a decimal from Latin-1 text, so every amount and rate in the table below goes through the
// same parsing.
QVDecimal d(const char *text)
{
    return QVDecimal::fromString(QString::fromLatin1(text));
}
// Builds the list of amounts found on a page, in the given order, for the tests that don't use a
// table row.
QList<QVDecimal> values(std::initializer_list<const char *> texts)
{
    QList<QVDecimal> list;
    for (const char *t : texts)
        list.append(d(t));
    return list;
}
} // namespace

// One row of the tax-line table: the line's own value and rate, up to four amounts found around
// it, whether a hypothesis should hold and, when it does, the net, tax, gross and weight expected.
struct TaxLineCase {
    const char *name;
    const char *value;
    const char *rate;
    std::array<const char *, 4> values; // unused slots are null
    bool holds;
    const char *net, *tax, *gross;
    int weight;
};

class TaxLineTable : public testing::TestWithParam<TaxLineCase> {};

TEST_P(TaxLineTable, TestsTheHypotheses)
{
    const TaxLineCase &c = GetParam();
    TaxLine line;
    line.value = d(c.value);
    QList<QVDecimal> found;
    for (const char *v : c.values)
        if (v)
            found.append(d(v));
    // testAgainstValues tells whether some hypothesis for value and rate is borne out by the found
    // amounts. In gross_with_tax_rounded, 10.00 taken as gross at 19 gives net 8.40 and tax 1.60
    // once rounded to cents, and 1.60 is among the found amounts.
    const bool holds = line.testAgainstValues(found, d(c.rate));
    ASSERT_EQ(holds, c.holds);
    // Rows that don't hold give empty net, tax and gross, so nothing of the line is compared for
    // them.
    if (!holds)
        return;
    // The description is streamed only to explain a failing comparison.
    EXPECT_EQ(*line.net, d(c.net)) << line.description().toStdString();
    EXPECT_EQ(*line.amount, d(c.tax)) << line.description().toStdString();
    EXPECT_EQ(*line.gross, d(c.gross)) << line.description().toStdString();
    EXPECT_EQ(*line.percentage, d(c.rate));
    EXPECT_EQ(line.weight, c.weight);
}

INSTANTIATE_TEST_SUITE_P(
    TaxLines, TaxLineTable,
    testing::Values(
        TaxLineCase{"net_with_gross_printed", "100.00", "19", {"100.00", "119.00"}, true, "100", "19", "119", 1},
        TaxLineCase{
            "gross_with_net_and_tax", "119.00", "19", {"100.00", "19.00", "119.00"}, true, "100", "19", "119", 2},
        TaxLineCase{"net_with_tax_printed", "100.00", "7", {"100.00", "7.00"}, true, "100", "7", "107", 2},
        TaxLineCase{"gross_with_tax_rounded", "10.00", "19", {"10.00", "1.60"}, true, "8.40", "1.60", "10", 1},
        TaxLineCase{"zero_value_is_no_line", "0.00", "19", {"0.00", "5.00"}, false, "", "", "", 0},
        TaxLineCase{"rate_zero_always_holds", "12.00", "0", {"12.00"}, true, "12", "0", "12", 1},
        TaxLineCase{"rate_zero_with_zero_printed", "12.00", "0", {"12.00", "0.00"}, true, "12", "0", "12", 2},
        TaxLineCase{"nothing_matches", "12.34", "19", {"12.34", "99.99"}, false, "", "", "", 0},
        // 100 + rate is 0: the gross and net forms divide by it; no line, and no division by zero.
        TaxLineCase{"rate_minus_hundred", "50.00", "-100", {"50.00", "0.00", "25.00"}, false, "", "", "", 0},
        TaxLineCase{"rate_minus_hundred_alone", "50.00", "-100", {"50.00"}, false, "", "", "", 0}),
    [](const testing::TestParamInfo<TaxLineCase> &info) { return std::string(info.param.name); });

// A line built from the net 100 and one built from the gross 119 at 19 percent compare equal once
// net, tax and gross agree, while mode still tells which way each was found.
TEST(TaxLine, EqualWhenNetGrossAndTaxAgree)
{
    const QList<QVDecimal> found = values({"100.00", "19.00", "119.00"});
    TaxLine fromNet, fromGross;
    fromNet.value = d("100.00");
    fromGross.value = d("119.00");
    ASSERT_TRUE(fromNet.testAgainstValues(found, d("19")));
    ASSERT_TRUE(fromGross.testAgainstValues(found, d("19")));
    EXPECT_TRUE(fromNet == fromGross);
    EXPECT_TRUE(fromNet.mode);
    EXPECT_FALSE(fromGross.mode);
    EXPECT_EQ(fromNet.description(), QStringLiteral("100 + 19 = 119"));
}

TEST(TaxLine, RatesOfAnyNumberKind)
{
    EXPECT_EQ(TaxLine::decimalNumber(19), QVDecimal(19));
    EXPECT_EQ(TaxLine::decimalNumber(19.0), QVDecimal(19));
    EXPECT_EQ(TaxLine::decimalNumber(QVariant::fromValue(d("7.7"))), d("7.7"));
    EXPECT_EQ(TaxLine::decimalNumber(7.7), d("7.7"));
    EXPECT_EQ(TaxLine::decimalNumber(QStringLiteral("5.5")), d("5.5"));
    EXPECT_TRUE(TaxLine::decimalNumber(std::nan("")).isNaN());
    EXPECT_TRUE(TaxLine::decimalNumber(QStringLiteral("abc")).isNaN());
    TaxLine line;
    line.value = d("10.00");
    // A NaN rate makes no line, even though the found amounts hold the value itself.
    EXPECT_FALSE(line.testAgainstValues(values({"10.00"}), TaxLine::decimalNumber(QStringLiteral("abc"))));
}
