/*
 * Checks a decimal number type against fixed cases and an outside oracle. Text is read and written
 * plain, with at most 38 significant digits rounded half away from zero; overflow and unreadable
 * text become NaN, and underflow becomes zero. Further tests cover integers and cents, arithmetic
 * at the limits, ordering with NaN first, the rounding modes, two-decimal texts and the tax
 * helpers, some of which return an empty optional where there is no answer. A Python script writes
 * random operations with their results, and each line is replayed here by operation name.
 * DecimalSum is held to exact sums past 38 digits, read back as a decimal only when it is exactly
 * one.
 */
#include "kit/QVDecimal.h"
#include "kit/DecimalSum.h"
#include "tests/support/TestFiles.h"

#include "tests/support/TestSupport.h"
#include "tests/support/TestValues.h"

#include <QVariant>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Readable failure output for texts.

namespace {

// An empty optional is written as "nil" so that it can be compared as text and shows in failure
// output.
QString textOf(const std::optional<QVDecimal> &value)
{
    return value ? value->toString() : QStringLiteral("nil");
}

} // namespace

TEST(QVDecimal, ReadsAndWritesPlainText)
{
    struct Case {
        const char *name;
        const char *input;
        const char *text;
    } cases[] = {
        {"trailing zeros dropped", "12.50", "12.5"},
        {"integer", "1000", "1000"},
        {"exponent form written plain", "1E3", "1000"},
        {"small fraction written plain", "1e-7", "0.0000001"},
        {"leading point", ".5", "0.5"},
        {"trailing point", "5.", "5"},
        {"plus sign and blanks", "  +3.0 ", "3"},
        {"negative zero is zero", "-0.00", "0"},
        {"negative", "-0.05", "-0.05"},
        {"39 digits rounded half away from zero", "123456789012345678901234567890123456785",
         "123456789012345678901234567890123456790"},
        {"many fraction digits rounded", "0.123456789012345678901234567890123456785",
         "0.12345678901234567890123456789012345679"},
        {"largest value", "99999999999999999999999999999999999999E127",
         "99999999999999999999999999999999999999"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000"},
        {"overflow", "1E166", "NaN"},
        {"underflow to zero", "1E-170", "0"},
        {"empty", "", "NaN"},
        {"word", "abc", "NaN"},
        {"trailing garbage", "12abc", "NaN"},
        {"grouping separator", "1,234.5", "NaN"},
        {"lone point", ".", "NaN"},
        {"two points", "1.2.3", "NaN"},
        {"exponent without digits", "1e", "NaN"},
        {"nan text", "NaN", "NaN"},
        {"infinity text", "inf", "NaN"},
    };
    // Worked cases: a 39th digit of 5 rounds the 38th up, so …785 becomes …790. The largest value,
    // 38 nines with exponent 127, is below 1E165, so 1E166 overflows to NaN, while 1E-170
    // underflows to 0.
    for (const Case &c : cases)
        EXPECT_EQ(dec(c.input).toString(), QString::fromLatin1(c.text)) << c.name;

    // 15E-129 is 1.5E-128, which rounds half away to 2E-128: one "0." and 127 zeros, then the 2.
    EXPECT_EQ(dec("15E-129").toString(), QStringLiteral("0.") + QString(127, u'0') + QStringLiteral("2"))
        << "rounded at the smallest exponent";
    // With a comma as the decimal separator, "12,5" reads as 12.5 and a period is no longer
    // accepted.
    EXPECT_EQ(QVDecimal::fromString(u"12,5", QLatin1Char(',')).toString(), QStringLiteral("12.5"));
    EXPECT_TRUE(QVDecimal::fromString(u"12.5", QLatin1Char(',')).isNaN());
}

TEST(QVDecimal, IntegersAndCents)
{
    // The second argument is a negative power of ten: (1234, 2) is 12.34 and (1000, -2) is 100000.
    // An amount integer is counted in cents, so -5 gives -0.05.
    EXPECT_EQ(QVDecimal::fromInteger(1234, 2).toString(), QStringLiteral("12.34"));
    EXPECT_EQ(QVDecimal::fromAmountInteger(-5).toString(), QStringLiteral("-0.05"));
    EXPECT_EQ(QVDecimal::fromAmountInteger(20).toString(), QStringLiteral("0.2")) << "trailing zero of the integer";
    EXPECT_EQ(QVDecimal::fromInteger(1000, -2).toString(), QStringLiteral("100000"));
    EXPECT_EQ(QVDecimal(std::numeric_limits<qint64>::min()).toString(), QStringLiteral("-9223372036854775808"));
    EXPECT_EQ(QVDecimal(std::numeric_limits<quint64>::max()).toString(), QStringLiteral("18446744073709551615"));

    // Cents are cut toward zero, so 0.995 gives 99 and -12.349 gives -1234.
    EXPECT_EQ(dec("0.995").amountIntegerValue(), 99); // cut off, not rounded
    EXPECT_EQ(dec("12.349").amountIntegerValue(), 1234);
    EXPECT_EQ(dec("-12.349").amountIntegerValue(), -1234);
    EXPECT_EQ(dec("12.99").integerValue(), 12);
    EXPECT_EQ(dec("-12.99").integerValue(), -12);
    // integerValue also cuts toward zero, is clamped to the qint64 range on both sides, and gives
    // 0 for NaN.
    EXPECT_EQ(dec("1E30").integerValue(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(dec("-9223372036854775808").integerValue(), std::numeric_limits<qint64>::min());
    EXPECT_EQ(dec("-9223372036854775809").integerValue(), std::numeric_limits<qint64>::min());
    EXPECT_EQ(dec("9223372036854775808").integerValue(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(QVDecimal::notANumber().integerValue(), 0);
}

TEST(QVDecimal, ArithmeticLimits)
{
    const QVDecimal largest = dec("99999999999999999999999999999999999999E127");
    // Results past the largest value, any division by zero (0/0 included) and any operand that is
    // NaN all give NaN.
    EXPECT_TRUE((largest * 10).isNaN()) << "overflow";
    EXPECT_TRUE((largest + largest).isNaN()) << "overflow by a sum";
    EXPECT_TRUE((QVDecimal(1) / 0).isNaN()) << "division by zero";
    EXPECT_TRUE((QVDecimal(0) / 0).isNaN());
    EXPECT_TRUE((QVDecimal::notANumber() + 1).isNaN());
    // 1E-200 lies below the smallest exponent, so the product underflows to 0.
    EXPECT_EQ((dec("1E-100") * dec("1E-100")).toString(), QStringLiteral("0")) << "underflow";
    EXPECT_EQ((QVDecimal(1) / 3).toString(), QStringLiteral("0.33333333333333333333333333333333333333"));
    // 2/3 keeps 38 sixes and the last one rounds up to 7, as half away from zero requires.
    EXPECT_EQ((QVDecimal(2) / 3).toString(), QStringLiteral("0.66666666666666666666666666666666666667"));
    EXPECT_EQ((dec("0.1") + dec("0.2")).toString(), QStringLiteral("0.3"));
    // multiplyByPowerOf10 shifts the value: 12.3 × 10^-3 = 0.0123, while 10^200 is past the range
    // and gives NaN.
    EXPECT_EQ(dec("12.3").multiplyByPowerOf10(-3).toString(), QStringLiteral("0.0123"));
    EXPECT_TRUE(dec("1").multiplyByPowerOf10(200).isNaN());
}

TEST(QVDecimal, OrderEqualityAndVariants)
{
    // Equality is by value, so trailing zeros don't matter.
    EXPECT_EQ(dec("12.50"), dec("12.5"));
    EXPECT_TRUE(dec("0.00") == 0);
    EXPECT_TRUE(dec("-0.5") < 0);
    EXPECT_LT(dec("-3"), dec("-2.5"));
    EXPECT_GT(dec("0.001"), QVDecimal());
    // NaN equals itself and sorts below every number, so it keeps a place in an ordering.
    EXPECT_LT(QVDecimal::notANumber(), dec("-1E100")) << "NaN sorts first";
    EXPECT_EQ(QVDecimal::notANumber(), QVDecimal::notANumber());
    // Hashes agree wherever values are equal, as QHash keys require.
    EXPECT_EQ(qHash(dec("1.0")), qHash(dec("1")));

    // The two variants compare equal even though they were made from differently written values,
    // and the stored value prints as "19".
    const QVariant a = QVariant::fromValue(dec("19.00"));
    const QVariant b = QVariant::fromValue(dec("19"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.value<QVDecimal>().toString(), QStringLiteral("19"));
}

TEST(QVDecimal, RoundingModes)
{
    using Mode = QVDecimal::RoundingMode;
    struct Case {
        const char *name;
        const char *value;
        int places;
        Mode mode;
        const char *expected;
    } cases[] = {
        {"plain half away from zero", "2.5", 0, Mode::Plain, "3"},
        {"plain negative half", "-2.5", 0, Mode::Plain, "-3"},
        {"down is toward negative infinity", "-2.31", 1, Mode::Down, "-2.4"},
        {"down positive", "2.39", 1, Mode::Down, "2.3"},
        {"up is toward positive infinity", "-2.39", 1, Mode::Up, "-2.3"},
        {"up positive", "2.31", 1, Mode::Up, "2.4"},
        {"up from below the places", "0.0001", 2, Mode::Up, "0.01"},
        {"bankers to even down", "2.5", 0, Mode::Bankers, "2"},
        {"bankers to even up", "3.5", 0, Mode::Bankers, "4"},
        {"bankers above half", "2.3451", 2, Mode::Bankers, "2.35"},
        {"bankers 2.345", "2.345", 2, Mode::Bankers, "2.34"},
        {"carry into a new digit", "99.995", 2, Mode::Plain, "100"},
        {"negative places round to tens", "1234.5", -1, Mode::Plain, "1230"},
        {"fewer places than kept is unchanged", "1.5", 3, Mode::Plain, "1.5"},
    };
    // Plain rounds half away from zero, Down toward negative infinity, Up toward positive infinity
    // and Bankers half to even. So 2.345 at two places gives 2.34 under Bankers, and 99.995
    // carries over into 100.
    for (const Case &c : cases)
        EXPECT_EQ(dec(c.value).roundedToDecimalPlaces(c.places, c.mode).toString(), QString::fromLatin1(c.expected))
            << c.name;
    // twoDigits agrees here with Plain rounding at two places, half away from zero on both signs,
    // and leaves NaN as NaN.
    EXPECT_EQ(dec("2.345").twoDigits().toString(), QStringLiteral("2.35"));
    EXPECT_EQ(dec("-2.345").twoDigits().toString(), QStringLiteral("-2.35"));
    EXPECT_TRUE(QVDecimal::notANumber().twoDigits().isNaN());
}

TEST(QVDecimal, TwoDecimalTexts)
{
    struct Case {
        const char *value;
        const char *period;
    } cases[] = {
        {"1234.5", "1234.50"}, {"0", "0.00"},      {"-7", "-7.00"},    {"0.125", "0.13"},
        {"0.135", "0.14"},     {"-0.001", "0.00"}, {"1E3", "1000.00"}, {"1234567.125", "1234567.13"},
    };
    // Always two decimals, rounded half away from zero: 0.125 becomes 0.13. -0.001 rounds to zero
    // and is written without a sign; NaN is written "0.00" or "0,00".
    for (const Case &c : cases) {
        EXPECT_EQ(dec(c.value).stringValueWithPeriod(), QString::fromLatin1(c.period)) << c.value;
        EXPECT_EQ(dec(c.value).stringValueWithComma(), QString::fromLatin1(c.period).replace(u'.', u',')) << c.value;
    }
    EXPECT_EQ(QVDecimal::notANumber().stringValueWithPeriod(), QStringLiteral("0.00"));
    EXPECT_EQ(QVDecimal::notANumber().stringValueWithComma(), QStringLiteral("0,00"));
}

TEST(QVDecimal, TaxArithmetic)
{
    // These results fit gross × rate / (100 + rate): 100 × 19 / 119 = 15.966…. With rate -100 the
    // divisor is zero and the result is empty ("nil").
    EXPECT_EQ(textOf(dec("100").taxFromGrossWithRate(19)), QStringLiteral("15.966386554621848739495798319327731093"));
    EXPECT_EQ(textOf(dec("119").taxFromGrossWithRate(19)), QStringLiteral("19"));
    EXPECT_EQ(textOf(dec("119").taxFromGrossWithRate(-100)), QStringLiteral("nil"));
    EXPECT_EQ(textOf(dec("119").taxFromGrossWithRate(0)), QStringLiteral("0"));
    EXPECT_EQ(textOf(dec("119").netFromGrossWithRate(19)), QStringLiteral("100"));
    // Tax from net is 100 × 19 / 100 = 19, and gross from net at 5.5 is 100 + 5.5 = 105.5.
    EXPECT_EQ(dec("100").taxFromNetWithRate(19).toString(), QStringLiteral("19"));
    EXPECT_EQ(dec("100").grossFromNetWithRate(dec("5.5")).toString(), QStringLiteral("105.5"));
    // Gross 119 with tax 19 leaves net 100, hence rate 19. A tax equal to the gross, or a NaN tax,
    // gives -1 instead.
    EXPECT_EQ(dec("119").rateFromGrossWithTax(19).toString(), QStringLiteral("19"));
    EXPECT_EQ(dec("10").rateFromGrossWithTax(10).toString(), QStringLiteral("-1"));
    EXPECT_EQ(dec("10").rateFromGrossWithTax(QVDecimal::notANumber()).toString(), QStringLiteral("-1"));
    // 19 of tax at 19 percent means a net of 100; a rate of 0 or NaN has no answer.
    EXPECT_EQ(textOf(dec("19").netFromTaxWithRate(19)), QStringLiteral("100"));
    EXPECT_EQ(textOf(dec("19").netFromTaxWithRate(0)), QStringLiteral("nil"));
    EXPECT_EQ(textOf(dec("19").netFromTaxWithRate(QVDecimal::notANumber())), QStringLiteral("nil"));

    // The key is the rate times 100, written as an integer: 19 gives "1900" and 5.5 gives "550".
    EXPECT_EQ(dec("19").key(), QStringLiteral("1900"));
    EXPECT_EQ(dec("7").key(), QStringLiteral("700"));
    EXPECT_EQ(dec("5.5").key(), QStringLiteral("550"));
    EXPECT_EQ(dec("0").key(), QStringLiteral("0"));
    // 19.004 × 100 = 1900.4, which ends up at the same key as 1900.
    EXPECT_EQ(dec("19.004").key(), dec("19").key()) << "rates closer than a hundredth share a key";

    // Zero and NaN are false; any other value, even 0.01, is true.
    EXPECT_FALSE(dec("0.00").isTrue());
    EXPECT_FALSE(QVDecimal::notANumber().isTrue());
    EXPECT_TRUE(dec("0.01").isTrue());
}

// Python's decimal module (38 digits, ROUND_HALF_UP) is the outside oracle: the script writes random cases with
// its results, and every one must come out the same here.
TEST(QVDecimal, AgreesWithPythonDecimal)
{
    // The seed comes from the environment variable, with a fixed default so that runs repeat; the
    // script is asked for 40000 cases.
    const QString script = testsupport::sourcePath(QStringLiteral("tests/kit/decimal_oracle.py"));
    const QString seed = qEnvironmentVariable("ORDALO_DECIMAL_SEED", QStringLiteral("20261212"));
    int exitCode = -1;
    const QByteArray table = testsupport::runCommand(
        QStringLiteral("python3"),
        {script, QStringLiteral("--seed"), seed, QStringLiteral("--count"), QStringLiteral("40000")}, &exitCode);
    // If the script fails, the test stops here instead of reading an empty table.
    ASSERT_EQ(exitCode, 0) << "python3 must run " << qPrintable(script);

    int cases = 0;
    int failures = 0;
    // A "round" line gives the mode as an integer, which is cast directly, so the script's
    // numbering must follow the enum's order.
    const auto mode = [](const QString &text) { return static_cast<QVDecimal::RoundingMode>(text.toInt()); };
    // Each line holds the operation, its operands and the expected text last, separated by tabs;
    // empty lines, including the one after the final newline, are skipped.
    for (const QByteArray &line : table.split('\n')) {
        if (line.isEmpty())
            continue;
        const QStringList f = QString::fromLatin1(line).split(QLatin1Char('\t'));
        const QString &op = f[0];
        const QVDecimal a = QVDecimal::fromString(f[1]);
        // A second operand is read only when there are more than three fields; a "parse" line has
        // just the operation, the input and the expected text.
        const QVDecimal b = f.size() > 3 ? QVDecimal::fromString(f[2]) : QVDecimal();
        QString actual;
        if (op == u"parse")
            actual = a.toString();
        else if (op == u"add")
            actual = (a + b).toString();
        else if (op == u"sub")
            actual = (a - b).toString();
        else if (op == u"mul")
            actual = (a * b).toString();
        else if (op == u"div")
            actual = (a / b).toString();
        else if (op == u"cmp")
            actual = QString::number(a.compare(b));
        else if (op == u"round")
            actual = a.roundedToDecimalPlaces(f[2].toInt(), mode(f[3])).toString();
        else if (op == u"taxgross")
            actual = textOf(a.taxFromGrossWithRate(b));
        else if (op == u"taxnet")
            actual = a.taxFromNetWithRate(b).toString();
        else if (op == u"netgross")
            actual = textOf(a.netFromGrossWithRate(b));
        else if (op == u"grossnet")
            actual = a.grossFromNetWithRate(b).toString();
        else if (op == u"ratefromgross")
            actual = a.rateFromGrossWithTax(b).toString();
        else if (op == u"netfromtax")
            actual = textOf(a.netFromTaxWithRate(b));
        else if (op == u"key")
            actual = a.key();
        else if (op == u"period")
            actual = a.stringValueWithPeriod();
        else if (op == u"int")
            actual = QString::number(a.integerValue());
        else if (op == u"fromint")
            actual = QVDecimal::fromInteger(f[1].toLongLong(), f[2].toInt()).toString();
        else if (op == u"cents")
            actual = QString::number(a.amountIntegerValue());
        else
            ADD_FAILURE() << "unknown operation " << qPrintable(op);
        ++cases;
        // Only the first 20 mismatches are reported in full so that a wholesale break does not
        // flood the output; the final count includes them all.
        if (actual != f.last()) {
            if (++failures <= 20)
                ADD_FAILURE() << qPrintable(QString::fromLatin1(line)) << "\n  got " << qPrintable(actual);
        }
    }
    EXPECT_EQ(failures, 0) << "of " << cases << " cases";
    // More than 30000 replayed cases shows the script really produced its table.
    EXPECT_GT(cases, 30000);
}

// A sum keeps every digit: the decimal's 38 rounded two grosses of 38 digits (…059 + …059 gave …120, not …118).
// It is read back as a decimal only where it is one exactly.
TEST(DecimalSum, AddsExactlyWhereTheDecimalRounds)
{
    // One hundred twenty-seven zeros make up the written form of the exponent-range case.
    const QString zeros127(127, QLatin1Char('0'));
    struct Case {
        const char *name;
        QStringList terms;
        QString sum;
        QString decimal; // empty: the sum is no decimal
    } cases[] = {
        {"two grosses of 38 digits",
         {u"59999999999999999999999999999999999059"_s, u"60000000000000000000000000000000000059"_s},
         u"119999999999999999999999999999999999118"_s,
         {}},
        {"cents beside 38 whole digits",
         {u"12345678901234567890123456789012345678"_s, u"0.05"_s},
         u"12345678901234567890123456789012345678.05"_s,
         {}},
        {"back within 38 digits",
         {u"59999999999999999999999999999999999059"_s, u"60000000000000000000000000000000000059"_s,
          u"-60000000000000000000000000000000000000"_s},
         u"59999999999999999999999999999999999118"_s,
         u"59999999999999999999999999999999999118"_s},
        {"the ends of the exponent range",
         {u"1e127"_s, u"1e-128"_s},
         u"1"_s + zeros127 + u"."_s + zeros127 + u"1"_s,
         {}},
        {"a sum to zero", {u"0.1"_s, u"0.2"_s, u"-0.3"_s}, u"0"_s, u"0"_s},
        {"trailing zeros go, signs meet", {u"-12.50"_s, u"2.5"_s}, u"-10"_s, u"-10"_s},
        {"few digits, a large exponent", {u"9e127"_s, u"9e127"_s}, u"18"_s + zeros127, u"18"_s + zeros127},
        {"not a number", {u"1"_s, u"NaN"_s, u"2"_s}, u"NaN"_s, u"NaN"_s},
        {"nothing", {}, u"0"_s, u"0"_s},
    };
    // A term of NaN makes the whole sum NaN. 1e127 + 1e-128 needs 256 digits, and 9e127 twice is
    // 18e127, which has only two significant digits and so is still a decimal.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DecimalSum sum;
        for (const QString &term : c.terms)
            sum += QVDecimal::fromString(term);
        EXPECT_EQ(sum.toString(), c.sum);
        const std::optional<QVDecimal> decimal = sum.decimal();
        // A sum that is no decimal reads back as an empty string, which matches the cases that
        // leave the decimal empty.
        EXPECT_EQ(decimal ? decimal->toString() : QString(), c.decimal);
    }

    // Sums subtract, negate and order as decimals do: NaN below every number.
    const DecimalSum big = DecimalSum(QVDecimal::fromString(u"60000000000000000000000000000000000059"_s)) +
                           QVDecimal::fromString(u"60000000000000000000000000000000000059"_s);
    // big is the exact 39-digit …118, and subtracting 0.01 keeps every digit: …117.99.
    EXPECT_EQ((big - QVDecimal::fromString(u"0.01"_s)).toString(), u"120000000000000000000000000000000000117.99"_s);
    EXPECT_EQ((-big).toString(), u"-120000000000000000000000000000000000118"_s);
    EXPECT_GT(big, DecimalSum(QVDecimal::fromString(u"99999999999999999999999999999999999999"_s)));
    EXPECT_LT(-big, DecimalSum(QVDecimal::fromString(u"-0.01"_s)));
    // A NaN sum orders below even the large negative sum, as NaN does among decimals.
    EXPECT_LT(DecimalSum(QVDecimal::notANumber()), -big);
    // Sums compare by value, so 1.50 and 1.5 are equal.
    EXPECT_EQ(DecimalSum(QVDecimal::fromString(u"1.50"_s)), DecimalSum(QVDecimal::fromString(u"1.5"_s)));
}
