/*
 * Tests the date value transformers. It checks QVShortDateTransformer's lenient reading of typed
 * dates against a fixed today, its round trip through each locale's short format, and the short,
 * long and relative formatters. Cases that change QLocale's default or the DateFormatMDY user
 * default set them back at the end, because later tests in the same executable read them.
 * LocaleDateTest does this in TearDown, which GoogleTest runs even after a failed ASSERT.
 */
#include "values/QVShortDateTransformer.h"
#include "values/QVValueTransformer.h"

#include "platform/defaults/QVUserDefaults.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// QDateTime from a date and time alone is in local time. Hour 0 gives the start of the day, which
// is what every read date is compared with.
QDateTime local(int year, int month, int day, int hour = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0));
}

struct DateCase {
    const char *name;
    const char *text;
    // True reads the first number as the month, so "4 3" is 3 April.
    bool monthFirst;
    QDate expected; // invalid: no date
};

// Today is Monday 2024-05-20 in every case.
class LenientDateTest : public testing::TestWithParam<DateCase> {};

TEST_P(LenientDateTest, ReadsTypedDates)
{
    const DateCase &c = GetParam();
    // Today is passed in as 9:00 on 2024-05-20, so no result depends on the clock. The year of a
    // date typed without one, and the window of a week ahead, are reckoned from it.
    const QDateTime read =
        QVShortDateTransformer::dateFromText(QString::fromUtf8(c.text), c.monthFirst, local(2024, 5, 20, 9));
    // When no date is expected, any valid result fails and is printed in ISO form.
    if (!c.expected.isValid()) {
        EXPECT_FALSE(read.isValid()) << read.toString(Qt::ISODate).toStdString();
        return;
    }
    ASSERT_TRUE(read.isValid());
    // The expected value is midnight, not today's 9:00, so this also checks that only the day is
    // taken from the text.
    EXPECT_EQ(read, local(c.expected.year(), c.expected.month(), c.expected.day()))
        << read.toLocalTime().toString(Qt::ISODate).toStdString();
}

// Traced from today 2024-05-20: "27.5." is seven days ahead and stays in 2024, while "28.5." is
// eight ahead and falls back to 2023. "15" takes today's month and year. "19" as a year is 2019,
// while a three-digit year is refused. Impossible days such as 31 February give no date, instead
// of rolling into March.
INSTANTIATE_TEST_SUITE_P(
    Cases, LenientDateTest,
    testing::Values(DateCase{"day_and_month", "3.4.", false, QDate(2024, 4, 3)},
                    DateCase{"two_digit_year", "3.4.19", false, QDate(2019, 4, 3)},
                    DateCase{"four_digit_year", "3.4.2019", false, QDate(2019, 4, 3)},
                    DateCase{"day_only", "15", false, QDate(2024, 5, 15)},
                    DateCase{"a_week_ahead_stays", "27.5.", false, QDate(2024, 5, 27)},
                    DateCase{"more_than_a_week_ahead_is_last_year", "28.5.", false, QDate(2023, 5, 28)},
                    DateCase{"month_first_without_year", "4 3", true, QDate(2024, 4, 3)},
                    DateCase{"blank_separators", "3 4 2019", false, QDate(2019, 4, 3)},
                    DateCase{"day_zero", "0.4.", false, QDate()},
                    DateCase{"no_such_day_does_not_roll_over", "31.2.", false, QDate()},
                    DateCase{"no_such_day_with_a_year", "31.2.2024", false, QDate()},
                    DateCase{"no_leap_day_in_2023", "29.2.2023", false, QDate()},
                    DateCase{"no_such_day_inside_a_text", "am 31.04.2024 bezahlt", false, QDate()},
                    DateCase{"leap_day_in_2024", "29.2.2024", false, QDate(2024, 2, 29)},
                    DateCase{"no_such_month", "3.13.", false, QDate()},
                    DateCase{"day_beyond_month", "32", false, QDate()}, DateCase{"no_digits", "soon", false, QDate()},
                    // Typed on into a date already there: a date can be found in it, but it is none.
                    DateCase{"typed_on_into_a_date", "6/10/256/12/25", false, QDate()},
                    DateCase{"two_dates_run_together", "6/10/25/6/12/25", false, QDate()},
                    DateCase{"three_digit_year", "3.4.201", false, QDate()}),
    [](const testing::TestParamInfo<DateCase> &info) { return std::string(info.param.name); });

// The time after the date is dropped, so "2024-03-05 17:45" reads as midnight of that day. The
// transformer found through the registry answers the same start of the day, and it turns an
// invalid QVariant into an invalid one.
TEST(ShortDateTransformer, AnswersTheStartOfTheDay)
{
    const QDateTime read =
        QVShortDateTransformer::dateFromText(QStringLiteral("2024-03-05 17:45"), false, local(2024, 5, 20, 9));
    EXPECT_EQ(read, local(2024, 3, 5));
    const QVariant typed = QVValueTransformer::valueTransformerForName(QStringLiteral("QVShortDateTransformer"))
                               ->reverseTransformedValue(QStringLiteral("3.4.2019"));
    EXPECT_EQ(typed.toDateTime(), local(2019, 4, 3));
    EXPECT_FALSE(QVValueTransformer::valueTransformerForName(QStringLiteral("QVShortDateTransformer"))
                     ->reverseTransformedValue(QVariant())
                     .isValid());
}

TEST(ShortDateTransformer, MonthFirstFollowsTheUserDefault)
{
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    // With DateFormatMDY on, "4/3/19" reads month first as 3 April 2019. The key is removed at the
    // end, not set to false, so later tests see it unset.
    QVUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("DateFormatMDY"));
    const QVariant typed = QVValueTransformer::valueTransformerForName(QStringLiteral("QVShortDateTransformer"))
                               ->reverseTransformedValue(QStringLiteral("4/3/19"));
    EXPECT_EQ(typed.toDateTime(), local(2019, 4, 3));
    QVUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("DateFormatMDY"));
    QLocale::setDefault(QLocale::c());
}

// What a user of each locale sees in a date field reads back as the same day, and a slashed date typed in the
// order the locale writes is read in that order (the month first only where the locale writes it first);
// dotted dates stay day first and a date valid in one order only is read in that order everywhere.
struct LocaleCase {
    // A QLocale name, including "C".
    const char *locale;
    const char *typed;
    QDate expected;
};

class LocaleDateTest : public testing::TestWithParam<LocaleCase> {
protected:
    // Runs even when an assertion ends the case early, so the next case starts from the C locale.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_P(LocaleDateTest, ReadsWhatTheLocaleWrites)
{
    const LocaleCase &c = GetParam();
    // The default locale is set after the shared transformer may already exist, so the transformer
    // has to follow the locale at each call.
    QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
    const QVValueTransformer *transformer =
        QVValueTransformer::valueTransformerForName(QStringLiteral("QVShortDateTransformer"));
    // 2 January tells the two orders apart, because 1 and 2 are both valid months. 31 December is
    // valid in one order only. In 2031, a two-digit "31" must come back as 2031.
    for (const QDate &day : {QDate(2024, 1, 2), QDate(2024, 12, 31), QDate(2031, 7, 4)}) {
        // Formatted at 14:00 but expected back at midnight: only the day survives the round trip.
        const QString shown = transformer->transformedValue(local(day.year(), day.month(), day.day(), 14)).toString();
        EXPECT_EQ(transformer->reverseTransformedValue(shown).toDateTime(), local(day.year(), day.month(), day.day()))
            << c.locale << " shows " << shown.toStdString();
    }
    const QDateTime typed = transformer->reverseTransformedValue(QString::fromUtf8(c.typed)).toDateTime();
    EXPECT_EQ(typed, local(c.expected.year(), c.expected.month(), c.expected.day()))
        << c.locale << " typed " << c.typed << " read " << typed.toString(Qt::ISODate).toStdString();
}

// Traced: "1/2/24" is 2 January under C and en_US but 1 February under en_GB and de_DE. en_US
// "13/2/2024" has no month 13, so it reads day first. en_GB "12/31/2024" has no month 31, so it
// reads month first. Dotted "1.2.2024" stays day first even in en_US.
INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleDateTest,
    testing::Values(
        LocaleCase{"C", "1/2/24", QDate(2024, 1, 2)}, LocaleCase{"en_US", "1/2/24", QDate(2024, 1, 2)},
        LocaleCase{"en_US", "13/2/2024", QDate(2024, 2, 13)}, LocaleCase{"en_US", "1.2.2024", QDate(2024, 2, 1)},
        LocaleCase{"en_GB", "1/2/24", QDate(2024, 2, 1)}, LocaleCase{"en_GB", "12/31/2024", QDate(2024, 12, 31)},
        LocaleCase{"de_DE", "1/2/24", QDate(2024, 2, 1)}, LocaleCase{"de_DE", "1.2.24", QDate(2024, 2, 1)},
        LocaleCase{"fr_FR", "04/03/2019", QDate(2019, 3, 4)}, LocaleCase{"nl_NL", "4-3-2019", QDate(2019, 3, 4)},
        LocaleCase{"ja_JP", "2019/03/04", QDate(2019, 3, 4)}, LocaleCase{"hu_HU", "2019. 03. 04.", QDate(2019, 3, 4)}),
    [](const testing::TestParamInfo<LocaleCase> &info) {
        // The index is appended because a locale appears in several cases, and GoogleTest needs
        // unique names such as "en_US_1".
        return std::string(info.param.locale) + "_" + std::to_string(info.index);
    });

TEST(DateTransformers, FormatInTheLocale)
{
    const QVariant date = local(2024, 5, 20, 14);
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(QVValueTransformer::transformedValueOfClass(QStringLiteral("QVShortDateTransformer"), date).toString(),
              QStringLiteral("5/20/24"));
    // Only the start is compared, so whatever the long format writes after the seconds is left
    // open.
    EXPECT_TRUE(QVValueTransformer::transformedValueOfClass(QStringLiteral("QVLongDateTransformer"), date)
                    .toString()
                    .startsWith(QStringLiteral("Monday, May 20, 2024 at 2:00:00")));
    // The relative formatter is given the current time and compared in lower case, so it must
    // answer today whatever the capitalization.
    EXPECT_EQ(QVValueTransformer::transformedValueOfClass(QStringLiteral("QVRelativeDateTransformer"),
                                                          QDateTime::currentDateTime())
                  .toString()
                  .toLower(),
              QStringLiteral("today"));
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(QVValueTransformer::transformedValueOfClass(QStringLiteral("QVShortDateTransformer"), date).toString(),
              QStringLiteral("20.05.24"));
    // With no value, the short formatter answers an empty text, while the relative one answers an
    // invalid value.
    EXPECT_EQ(
        QVValueTransformer::transformedValueOfClass(QStringLiteral("QVShortDateTransformer"), QVariant()).toString(),
        QString());
    EXPECT_FALSE(
        QVValueTransformer::transformedValueOfClass(QStringLiteral("QVRelativeDateTransformer"), QVariant()).isValid());
    // Set back to C so later tests are not read under de_DE.
    QLocale::setDefault(QLocale::c());
}

} // namespace
