// The finders' tables: amounts, dates, terms, currencies, IBANs and the OCR look-alikes.

#include "recognition/LookAlikes.h"
#include "recognition/QVReceiptParserAmount.h"
#include "recognition/QVReceiptParserBank.h"
#include "recognition/QVReceiptParserCurrency.h"
#include "recognition/QVReceiptParserDate.h"
#include "recognition/QVReceiptParserTerm.h"

#include "kit/QVRegex.h"
#include "kit/String.h"

#include <QThread>
#include <QtConcurrent/QtConcurrent>

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>

namespace {

// One hit as the callback reports it: the matched substring, the value in hundredths and the
// number of decimal places the amount was written with.
struct AmountHit {
    QString text;
    qint64 hundredths;
    int places;
};

// Runs the finder in its callback form and keeps every hit in order. The feature map each hit also
// gets is ignored here.
QList<AmountHit> amounts(const QString &text)
{
    QList<AmountHit> hits;
    QVReceiptParserAmount().findAmountInText(
        text, [&](const QString &t, const TextRange &r, qint64 h, int p, const QVariantMap &) {
            // The slice is cut from the callback's own text `t`, so the hit text is taken from the
            // same string the range was measured in.
            hits.append({t.mid(r.location, r.length), h, p});
        });
    return hits;
}

} // namespace

// One table row. Its `name` becomes the gtest instance name, so it may hold only letters, digits
// and underscores.
struct AmountCase {
    const char *name;
    const char *text;
    qint64 hundredths; // of the only hit; ignored when `found` is false
    int places;
    bool found;
};

class AmountTable : public testing::TestWithParam<AmountCase> {};

// A row that expects a hit needs exactly one, and both value and places are compared. For example,
// "12,3456" must give 1235 hundredths with places 4, so the value is rounded to hundredths while
// places keeps the digits as written.
TEST_P(AmountTable, ReadsOneAmount)
{
    const AmountCase &c = GetParam();
    const QList<AmountHit> hits = amounts(QString::fromUtf8(c.text));
    // Rows without a hit check only that nothing was found; their hundredths and places stay
    // unchecked.
    if (!c.found) {
        EXPECT_TRUE(hits.isEmpty()) << hits.size();
        return;
    }
    // ASSERT stops the test here, so `first()` below is never reached on an empty list.
    ASSERT_EQ(hits.size(), 1) << c.text;
    EXPECT_EQ(hits.first().hundredths, c.hundredths);
    EXPECT_EQ(hits.first().places, c.places);
}

// Worked rows: "12,-" reads the dash as zero decimals (1200). "2018" is a whole number, 201800
// with places 0. "92233720368547758,07" is exactly the largest qint64 counted in hundredths, so
// the biggest value that fits is still kept. A 24-digit run is dropped. "05,00" and "00,50" are
// dropped for their leading zero, while "0,99" is kept. The last argument names each instance
// after its row.
INSTANTIATE_TEST_SUITE_P(
    Amounts, AmountTable,
    testing::Values(
        AmountCase{"german_thousands", "1.234,56", 123456, 2, true},
        AmountCase{"english_thousands", "1,234.56", 123456, 2, true},
        AmountCase{"swiss_apostrophe", "1'234.56", 123456, 2, true},
        AmountCase{"typographic_apostrophe", "1\u2019234.56", 123456, 2, true},
        AmountCase{"comma_decimals", "12,50", 1250, 2, true},
        AmountCase{"blanks_around_comma", "12 , 50", 1250, 2, true}, AmountCase{"dash_decimals", "12,-", 1200, 2, true},
        AmountCase{"en_dash_decimals", "12,\u2013", 1200, 2, true},
        AmountCase{"thousands_group_only", "12.345", 1234500, 0, true},
        AmountCase{"four_decimals_rounded", "12,3456", 1235, 4, true},
        AmountCase{"one_decimal_is_none", "12,5", 0, 0, false}, AmountCase{"below_one", "0,99", 99, 2, true},
        AmountCase{"leading_zero_dropped", "05,00", 0, 0, false},
        AmountCase{"double_zero_dropped", "00,50", 0, 0, false},
        AmountCase{"negative_below_one", "-0,50", -50, 2, true},
        AmountCase{"minus_sign", "\u221212.50", -1250, 2, true}, AmountCase{"hyphen_minus", "-12.50", -1250, 2, true},
        AmountCase{"year_like", "2018", 201800, 0, true},
        AmountCase{"longest_whole_hundredths", "92233720368547758,07", 9223372036854775807LL, 2, true},
        AmountCase{"too_long_digit_run_dropped", "123456789012345678901234", 0, 0, false},
        AmountCase{"glued_to_letters", "EUR12,50", 1250, 2, true},
        AmountCase{"glued_to_digit_period", "1.12,50.", 0, 0, false},
        AmountCase{"date_is_no_amount", "1.2.2018", 0, 0, false},
        AmountCase{"long_date_is_no_amount", "12.03.2018", 0, 0, false}),
    [](const testing::TestParamInfo<AmountCase> &info) { return std::string(info.param.name); });

// The map form of the finder. "0-stringBefore" and "0-stringAfter" hold only the amount's own line
// around it, so "Head" and "Tail" on the neighbouring lines stay out.
TEST(AmountFinder, FeaturesHoldTheLineAroundTheAmount)
{
    // Without a callback, the finder returns one feature map per amount.
    QVariantList features = QVReceiptParserAmount().findAmountInText(QStringLiteral("Head\nTotal 12,50 EUR\nTail"));
    ASSERT_EQ(features.size(), 1);
    const QVariantMap f = features.first().toMap();
    EXPECT_EQ(f.value(QStringLiteral("0-stringBefore")).toString(), QStringLiteral("Total "));
    EXPECT_EQ(f.value(QStringLiteral("0-stringAfter")).toString(), QStringLiteral(" EUR"));
    EXPECT_EQ(f.value(QStringLiteral("0-stringOriginal")).toString(), QStringLiteral("12,50"));
}

// A text on one long line: 171 KB took 3.3 GB and 345 KB aborted, as each amount copied the rest of its line.
TEST(AmountFinder, OneLongLineKeepsABoundedPieceOfItAroundEachAmount)
{
    // 60000 copies of "1,23 " build one line of 300000 characters with no line break.
    QString line;
    for (int i = 0; i < 60000; ++i)
        line += QStringLiteral("1,23 ");
    const QVariantList features = QVReceiptParserAmount().findAmountInText(line);
    // Each "1,23" must count, giving 60000 features.
    ASSERT_EQ(features.size(), 60000);
    // The first, middle and last amount are checked; the 80-character bound holds on each side
    // separately.
    for (const int i : {0, 30000, 59999}) {
        const QVariantMap f = features.at(i).toMap();
        EXPECT_LE(f.value(QStringLiteral("0-stringBefore")).toString().size(), 80);
        EXPECT_LE(f.value(QStringLiteral("0-stringAfter")).toString().size(), 80);
    }
    // The second amount's before-text is exactly the first amount and its blank. A short piece (5
    // characters) still reaches back to the line start, so the bound cuts only long stretches.
    EXPECT_EQ(features.at(1).toMap().value(QStringLiteral("0-stringBefore")).toString(), QStringLiteral("1,23 "));
}

// ---- dates

struct DateCase {
    // One row. `usa` selects month-first reading of slashed dates: "03/12/2018" gives 3 December
    // without it and 12 March with it.
    const char *name;
    const char *text;
    bool usa;
    int year, month, day; // year 0: no date
};

class DateTable : public testing::TestWithParam<DateCase> {};

// A row with year 0 expects no date. Any other row expects exactly one date, at midnight.
TEST_P(DateTable, ReadsOneDate)
{
    const DateCase &c = GetParam();
    const QList<QDateTime> dates = QVReceiptParserDate().findDatesInText(QString::fromUtf8(c.text), c.usa);
    if (c.year == 0) {
        // `value(0)` yields a default QDateTime when the list is empty, so the message can be
        // built in either case.
        EXPECT_TRUE(dates.isEmpty()) << c.text << " gave " << dates.value(0).toString().toStdString();
        return;
    }
    ASSERT_EQ(dates.size(), 1) << c.text;
    EXPECT_EQ(dates.first().date(), QDate(c.year, c.month, c.day)) << dates.first().toString().toStdString();
    EXPECT_EQ(dates.first().time(), QTime(0, 0));
}

// Read once from the system clock when the tests start. The rows and tests built on it therefore
// follow the current year.
const int kThisYear = QDate::currentDate().year();
const int kTwoDigit = kThisYear % 100; // a two-digit year equal to this year's reads as this year

// Worked rows: "31.04.2018" rolls over to 1 May, since April has 30 days. A dotted date stays
// day-first even with `usa`. "12-03-18" (dashed, short year) gives none, while ISO "2018-03-12"
// gives one. An extra digit before ("112.03.2018") or after ("12.03.20189") gives none. The zero
// in "0kt" is read as the letter O of the month name.
INSTANTIATE_TEST_SUITE_P(Dates, DateTable,
                         testing::Values(DateCase{"dotted", "12.03.2018", false, 2018, 3, 12},
                                         DateCase{"dotted_blanks", "12. 03. 2018", false, 2018, 3, 12},
                                         DateCase{"dotted_usa", "12.03.2018", true, 2018, 3, 12},
                                         DateCase{"two_digit_year", "12.03.18", false, 2018, 3, 12},
                                         DateCase{"slashed_day_first", "03/12/2018", false, 2018, 12, 3},
                                         DateCase{"slashed_month_first", "03/12/2018", true, 2018, 3, 12},
                                         DateCase{"iso", "2018-03-12", false, 2018, 3, 12},
                                         DateCase{"dashed_short_year_no_date", "12-03-18", false, 0, 0, 0},
                                         DateCase{"german_month_name", "12. März 2018", false, 2018, 3, 12},
                                         DateCase{"upper_case_month", "12. MÄRZ 2018", false, 2018, 3, 12},
                                         DateCase{"english_short_month", "12 Mar 2018", false, 2018, 3, 12},
                                         DateCase{"glued_month", "12March2018", false, 2018, 3, 12},
                                         DateCase{"apostrophe_year", "12 Mär '18", false, 2018, 3, 12},
                                         DateCase{"us_written", "March 12th, 2018", false, 2018, 3, 12},
                                         DateCase{"ocr_umlaut_lost", "12. Marz 2018", false, 2018, 3, 12},
                                         DateCase{"ocr_zero_for_o", "12 0kt 2018", false, 2018, 10, 12},
                                         DateCase{"us_written_without_comma", "March 12 2018", false, 0, 0, 0},
                                         DateCase{"digit_before", "112.03.2018", false, 0, 0, 0},
                                         DateCase{"digit_after", "12.03.20189", false, 0, 0, 0},
                                         DateCase{"roll_over", "31.04.2018", false, 2018, 5, 1},
                                         // A letter that folds into a name's ASCII letter (the Kelvin sign).
                                         DateCase{"kelvin_sign_in_name", "12 0\u212At 2018", false, 2018, 10, 12},
                                         DateCase{"upper_case_name_first", "SEPT 5, 2018", false, 2018, 9, 5},
                                         DateCase{"version_number", "see 1.2.3 and 10. 11 x", false, 0, 0, 0},
                                         DateCase{"blanks_before_dash", "2018 - 3 - 12", false, 2018, 3, 12}),
                         [](const testing::TestParamInfo<DateCase> &info) { return std::string(info.param.name); });

// With 2018 as the current year, 19 completes to 2019, 20 to 1920 and 0 to 2000; the pivot lies
// just past the current two-digit year.
TEST(DateFinder, TwoDigitYearsPivotOnTheCurrentYear)
{
    EXPECT_EQ(QVReceiptParserDate::completeTwoDigitYear(19, 2018), 2019);
    EXPECT_EQ(QVReceiptParserDate::completeTwoDigitYear(20, 2018), 1920);
    EXPECT_EQ(QVReceiptParserDate::completeTwoDigitYear(0, 2018), 2000);
    // The argument pads to two digits, so for example a year ending in 5 writes "05".
    const QString text = QStringLiteral("12.03.%1").arg(kTwoDigit, 2, 10, QLatin1Char('0'));
    const QList<QDateTime> dates = QVReceiptParserDate().findDatesInText(text, false);
    ASSERT_EQ(dates.size(), 1);
    EXPECT_EQ(dates.first().date().year(), kThisYear);
}

// "12.03 18" has a blank before its short year. The expected year goes through
// completeTwoDigitYear with the current year, so this test follows the clock as well.
TEST(DateFinder, ShortYearAfterBlankAndRangesInText)
{
    QList<TextRange> ranges;
    const QString text = QStringLiteral("Datum: 12.03 18 und 1. Januar 2019");
    const QList<QDateTime> dates = QVReceiptParserDate().findDatesInText(
        text, false, [&](const QString &, const TextRange &r, const QDateTime &) { ranges.append(r); });
    ASSERT_EQ(dates.size(), 2);
    EXPECT_EQ(dates.at(0).date(), QDate(QVReceiptParserDate::completeTwoDigitYear(18, kThisYear), 3, 12));
    EXPECT_EQ(dates.at(1).date(), QDate(2019, 1, 1));
    // The range spans the whole written date, month name included.
    EXPECT_EQ(text.mid(ranges.at(1).location, ranges.at(1).length), QStringLiteral("1. Januar 2019"));
}

// ---- terms

namespace {
// Returns the "key" of each found term in order, from the tax finder or the gross finder as `tax`
// selects.
QStringList termKeys(const QString &text, bool tax)
{
    QStringList keys;
    const QVariantList infos =
        tax ? QVReceiptParserTerm().findTaxTermsInText(text, false) : QVReceiptParserTerm().findInText(text, false);
    for (const QVariant &info : infos)
        keys.append(info.toMap().value(QStringLiteral("key")).toString());
    return keys;
}
} // namespace

// "Zwischensumme" is no gross term; only "gesamtsumme" is found. "GRAND    TOTAL" gives "grand
// total" plus "total" twice, since "Total" is both an English and a German term. Several blanks or
// a line break between the words still match.
TEST(TermFinder, GrossTermsInGermanAndEnglish)
{
    EXPECT_EQ(termKeys(QStringLiteral("Zwischensumme 10,00 Gesamtsumme 12,00"), false),
              QStringList{QStringLiteral("gesamtsumme")});
    EXPECT_EQ(termKeys(QStringLiteral("GRAND    TOTAL"), false),
              (QStringList{QStringLiteral("grand total"), QStringLiteral("total"), QStringLiteral("total")}));
    EXPECT_EQ(termKeys(QStringLiteral("Grand\nTotal"), false).first(), QStringLiteral("grand total"));
    EXPECT_EQ(termKeys(QStringLiteral("zu zahlender\nBetrag"), false),
              (QStringList{QStringLiteral("zu zahlender betrag"), QStringLiteral("betrag")}));
    // Change and tendered words give no gross term at all.
    EXPECT_TRUE(termKeys(QStringLiteral("Rückgeld Bar Gegeben"), false).isEmpty());

    // Only the first callback's map is kept, which here is the one for "grand total".
    QVariantMap info;
    QVReceiptParserTerm().findInText(QStringLiteral("Grand Total"), false,
                                     [&](const QString &, const TextRange &, const QVariantMap &i) {
                                         if (info.isEmpty())
                                             info = i;
                                     });
    EXPECT_EQ(info.value(QStringLiteral("lang")).toString(), QStringLiteral("en"));
    // The weight is a float, so it is compared within a few units in the last place.
    EXPECT_FLOAT_EQ(info.value(QStringLiteral("weight")).toFloat(), 1.2f);
    EXPECT_EQ(info.value(QStringLiteral("type")).toString(), QStringLiteral("gross"));
    // The map handed out carries no "rx" entry.
    EXPECT_FALSE(info.contains(QStringLiteral("rx")));
}

TEST(TermFinder, TaxTermsInGermanAndEnglish)
{
    // "MwSt." with a dot and "MwSt" without both give the key "mwst".
    EXPECT_EQ(termKeys(QStringLiteral("zzgl. MwSt. 19%"), true), QStringList{QStringLiteral("mwst")});
    EXPECT_EQ(termKeys(QStringLiteral("MwSt 7%"), true), QStringList{QStringLiteral("mwst")});
    // "Sales Tax" is reported under the key "tax".
    EXPECT_EQ(termKeys(QStringLiteral("VAT 20% and Sales Tax"), true),
              (QStringList{QStringLiteral("vat"), QStringLiteral("tax")}));
    EXPECT_EQ(termKeys(QStringLiteral("Umsatzsteuer"), true), QStringList{QStringLiteral("umsatzsteuer")});
    EXPECT_TRUE(termKeys(QStringLiteral("Versand Rabatt"), true).isEmpty());
}

// Terms are tried only where their first word may stand; a letter that folds into an ASCII one still counts, one
// right before the term still keeps it from standing free.
TEST(TermFinder, FoldingLettersAndNeighbours)
{
    // The long s (U+017F) folds into "s", so "ſumme" counts as "summe".
    EXPECT_EQ(termKeys(QStringLiteral("\u017Fumme 12,00"), false), QStringList{QStringLiteral("summe")});
    // A letter glued before ("äSumme", "xTotal") or after ("Totals") keeps each term from standing
    // free, so nothing is found.
    EXPECT_TRUE(termKeys(QStringLiteral("\u00E4Summe xTotal Totals"), false).isEmpty());
    // "Total" is an English and a German term.
    EXPECT_EQ(termKeys(QStringLiteral("1Total:Brutto"), false),
              (QStringList{QStringLiteral("total"), QStringLiteral("brutto"), QStringLiteral("total")}));
}

// ---- currencies

struct CurrencyCase {
    // One row. `ocr` marks OCR text, and `defaultCurrency` decides a bare "$". `mentions` is the
    // number of mentions returned.
    const char *name;
    const char *text;
    bool ocr;
    const char *defaultCurrency;
    const char *code; // "" for none
    int mentions;
};

class CurrencyTable : public testing::TestWithParam<CurrencyCase> {};

// `currencyCode()` is read from the finder after `findInText`, so the code is state the finder
// keeps from that call.
TEST_P(CurrencyTable, CountsMentions)
{
    const CurrencyCase &c = GetParam();
    QVReceiptParserCurrency finder;
    const QVariantList found =
        finder.findInText(QString::fromUtf8(c.text), c.ocr, QString::fromLatin1(c.defaultCurrency));
    EXPECT_EQ(finder.currencyCode(), QString::fromLatin1(c.code));
    EXPECT_EQ(found.size(), c.mentions);
}

// Worked rows: with `ocr` set, the € sign is not counted and only "EUR" remains. A bare "$" takes
// the default when that is CAD but gives USD when the default is EUR. "CHF 1.00 EUR 2.00" counts
// both mentions and settles on CHF, the first one.
INSTANTIATE_TEST_SUITE_P(
    Currencies, CurrencyTable,
    testing::Values(CurrencyCase{"euro_sign", "12,50 €", false, "EUR", "EUR", 1},
                    CurrencyCase{"euro_sign_ignored_in_ocr", "EUR 10,00 and 12,50 €", true, "EUR", "EUR", 1},
                    CurrencyCase{"code_and_sign", "EUR 10,00 and 12,50 €", false, "USD", "EUR", 2},
                    CurrencyCase{"us_dollar", "US$ 12.50", false, "EUR", "USD", 1},
                    CurrencyCase{"dollar_default_cad", "$ 12.50", false, "CAD", "CAD", 1},
                    CurrencyCase{"dollar_default_eur", "$ 12.50", false, "EUR", "USD", 1},
                    CurrencyCase{"swiss_code", "CHF 12.50", false, "EUR", "CHF", 1},
                    CurrencyCase{"swiss_sfr", "SFr. 12.50", false, "EUR", "CHF", 1},
                    // "Fr." also abbreviates "Frau": it is no currency mention.
                    CurrencyCase{"fr_abbreviation_is_none", "Fr. Meier, Fr. 12.50", false, "EUR", "", 0},
                    CurrencyCase{"euro_word", "Euro", false, "USD", "EUR", 1},
                    CurrencyCase{"europa_is_none", "Europa", false, "USD", "", 0},
                    CurrencyCase{"first_to_count_wins", "CHF 1.00 EUR 2.00", false, "EUR", "CHF", 2},
                    CurrencyCase{"pound", "\u00A312.50 GBP", false, "EUR", "GBP", 2},
                    CurrencyCase{"none", "12,50", false, "EUR", "", 0},
                    CurrencyCase{"after_a_letter_is_none", "xEUR \u00E4CHF", false, "USD", "", 0}),
    [](const testing::TestParamInfo<CurrencyCase> &info) { return std::string(info.param.name); });

// ---- IBANs

struct IbanCase {
    // One row; the existing field comments give the empty-string conventions.
    const char *name;
    const char *text;
    const char *iban;    // "" when none is kept
    const char *written; // the range's text; "" to skip the check
};

class IbanTable : public testing::TestWithParam<IbanCase> {};

// A kept IBAN must come as a single bank map with "valid" 1 and an empty "account". Its range is
// stored as a string and parsed back with TextRange::fromString.
TEST_P(IbanTable, KeepsValidIbans)
{
    const IbanCase &c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    const QVariantList banks = QVReceiptParserBank().findBankInfoInText(text);
    if (!*c.iban) {
        EXPECT_TRUE(banks.isEmpty()) << banks.value(0).toMap().value(QStringLiteral("iban")).toString().toStdString();
        return;
    }
    ASSERT_EQ(banks.size(), 1);
    const QVariantMap bank = banks.first().toMap();
    EXPECT_EQ(bank.value(QStringLiteral("iban")).toString(), QString::fromLatin1(c.iban));
    EXPECT_EQ(bank.value(QStringLiteral("valid")).toInt(), 1);
    EXPECT_EQ(bank.value(QStringLiteral("account")).toString(), QString());
    if (*c.written) {
        const TextRange range = TextRange::fromString(bank.value(QStringLiteral("range")).toString());
        EXPECT_EQ(text.mid(range.location, range.length), QString::fromUtf8(c.written));
    }
}

// Worked rows: an IBAN split over two lines is joined, and its range spans the line break. Lower
// case is kept as written, not upper-cased. Changing the last digit breaks the check digits, so
// nothing is kept. A letter glued before the country code is left out of the IBAN.
INSTANTIATE_TEST_SUITE_P(
    Ibans, IbanTable,
    testing::Values(IbanCase{"grouped", "IBAN: DE89 3704 0044 0532 0130 00 BIC", "DE89370400440532013000",
                             "DE89 3704 0044 0532 0130 00"},
                    IbanCase{"split_over_two_lines", "IBAN DE89 3704 0044\n0532 0130 00", "DE89370400440532013000",
                             "DE89 3704 0044\n0532 0130 00"},
                    IbanCase{"lower_case", "de89370400440532013000", "de89370400440532013000", ""},
                    IbanCase{"one_digit_wrong", "DE89 3704 0044 0532 0130 01", "", ""},
                    IbanCase{"after_letters", "XDE89370400440532013000", "DE89370400440532013000", ""},
                    IbanCase{"british", "GB29 NWBK 6016 1331 9268 19", "GB29NWBK60161331926819", ""},
                    IbanCase{"swiss", "CH93 0076 2011 6238 5295 7", "CH9300762011623852957", ""},
                    IbanCase{"costa_rica_registry_length", "CR05 0152 0200 1026 2840 66", "CR05015202001026284066", ""},
                    IbanCase{"none", "Telefon 0221 123456", "", ""}),
    [](const testing::TestParamInfo<IbanCase> &info) { return std::string(info.param.name); });

// Blanks inside an IBAN are accepted. Texts with quotes, parentheses or a trailing backslash are
// rejected, as are an empty QString and the 21-character Costa Rica form.
TEST(IbanCheck, TakesTheTextAsAnArgumentNeverAsScript)
{
    EXPECT_TRUE(QVReceiptParserBank::validateIBAN(QStringLiteral("DE89 3704 0044 0532 0130 00")));
    EXPECT_FALSE(QVReceiptParserBank::validateIBAN(QStringLiteral("x'); 1+('")));
    EXPECT_FALSE(QVReceiptParserBank::validateIBAN(QStringLiteral("DE89370400440532013000\\")));
    EXPECT_FALSE(QVReceiptParserBank::validateIBAN(QString()));
    EXPECT_FALSE(QVReceiptParserBank::validateIBAN(QStringLiteral("CR0515202001026284066"))); // old 21-character form
}

// `run(i)` builds a text that varies only in its trailing number (i % 7). It joins each finder's
// count and the currency code with "/".
TEST(Finders, EightThreadsAtOnceAgreeWithOne)
{
    const auto run = [](int i) {
        const QString text =
            QStringLiteral("Betrag 12,50 EUR am 01.02.2019 an DE89 3704 0044 0532 0130 00 Nr %1,00").arg(i % 7);
        // The currency finder is a local object so that `currencyCode()` reads the state of this
        // call. All other finders are fresh temporaries per call, so only state shared inside the
        // classes can clash between threads.
        QVReceiptParserCurrency currency;
        currency.findInText(text, false, QStringLiteral("EUR"));
        return QStringList{QString::number(QVReceiptParserBank().findBankInfoInText(text).size()),
                           QString::number(QVReceiptParserAmount().findAmountInText(text).size()),
                           QString::number(QVReceiptParserDate().findDatesInText(text, false).size()),
                           QString::number(QVReceiptParserTerm().findInText(text, false).size()),
                           currency.currencyCode()}
            .join(QLatin1Char('/'));
    };
    // The seven reference results are computed serially before any thread starts.
    QStringList expected;
    for (int i = 0; i < 7; ++i)
        expected.append(run(i));
    // 12,50 and 0,00; 89 and 3704 inside the IBAN (the parser drops those, the finder does not).
    EXPECT_EQ(expected.first(), QStringLiteral("1/4/1/1/EUR"));

    // 200 jobs with the indices 0 to 199; each is checked against the reference at i % 7.
    QList<int> jobs(200);
    std::iota(jobs.begin(), jobs.end(), 0);
    // A private pool capped at 8 threads fixes the concurrency, whatever the size of the global
    // pool.
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    // The counter is atomic because the lambda runs on several threads at once.
    std::atomic<int> wrong{0};
    // blockingMap returns only after every job has run.
    QtConcurrent::blockingMap(&pool, jobs, [&](int i) {
        if (run(i) != expected.at(i % 7))
            ++wrong;
    });
    EXPECT_EQ(wrong.load(), 0);
}

// ---- look-alikes

TEST(LookAlikes, ReplaceInPlaceKeepingTheLength)
{
    // `text` is taken by value and changed in place by normalizeLike; the changed copy is
    // returned.
    const auto normalized = [](QString text, const QString &c) {
        qv::normalizeLike(text, c);
        return text;
    };
    // Each look-alike is replaced one character for one, so the length never changes. Commas
    // become "."; an en dash, a tilde and a bullet become "-"; "D", "O", "o" and "Q" all become
    // "0". Non-breaking space becomes a blank, and curly quotes become straight ones. "x" has no
    // look-alikes, and a two-character target leaves the text as it is.
    EXPECT_EQ(normalized(QStringLiteral("12,03,2018 a,b"), QStringLiteral(".")), QStringLiteral("12.03.2018 a.b"));
    EXPECT_EQ(normalized(QStringLiteral("12,\u2013 ~5 \u20223"), QStringLiteral("-")), QStringLiteral("12,- -5 -3"));
    EXPECT_EQ(normalized(QStringLiteral("1\u2019234"), QStringLiteral("'")), QStringLiteral("1'234"));
    EXPECT_EQ(normalized(QStringLiteral("DOoQ"), QStringLiteral("0")), QStringLiteral("0000"));
    EXPECT_EQ(normalized(QStringLiteral("x-x"), QStringLiteral("x")), QStringLiteral("x-x"));
    EXPECT_EQ(normalized(QStringLiteral("a\u00A0b"), QStringLiteral(" ")), QStringLiteral("a b"));
    EXPECT_EQ(normalized(QStringLiteral("\u201Cq\u201D"), QStringLiteral("\"")), QStringLiteral("\"q\""));
    EXPECT_EQ(normalized(QStringLiteral("a.b"), QStringLiteral("..")), QStringLiteral("a.b")); // logged, unchanged
}

// The text holds blank-split, glued and lower-case IBANs, a near-miss VAT number and an invalid
// "XX" code. It also has a line without digits.
TEST(Finders, FastScansFindWhatTheWholePatternsFind)
{
    // The IBAN scan asks one country's pattern where a code stands; the date search skips lines without
    // digits. Both must agree with one search of the whole pattern over the whole text.
    const QString text = QStringLiteral(
        "Konto D E89 3704 0044 0532 0130 00 und de89370400440532013000x\nGB29 NWBK 6016 1331 9268 19, "
        "NL91ABNA0417164300 AT61 1904 3002 3457 3201\nKein Datum hier\nvom 12. März 2018 bis 03/04/19, "
        "MwSt DE123456789 FR76 3000 6000 0112 3456 7890 189 XX12 3456\nMarch 5th, 2024 und 2024-02-29 CH93 0076 "
        "2011 6238 5295 7");
    // The fast ranges come from the "range" strings of the finder's bank maps.
    QList<TextRange> fast;
    const QVariantList banks = QVReceiptParserBank().findBankInfoInText(text);
    for (const QVariant &bank : banks)
        fast.append(TextRange::fromString(bank.toMap().value(QStringLiteral("range")).toString()));
    QList<TextRange> whole;
    // The reference runs the whole IBAN pattern over the whole text, strips blanks from each
    // match, and keeps the ranges that pass validateIBAN.
    QVRegex(QVReceiptParserBank::ibanPattern()).enumerateMatchesInString(text, [&](const QVRegexMatch &m, bool *) {
        if (QVReceiptParserBank::validateIBAN(qv::stripAllBlanks(m.stringValue())))
            whole.append({m.rangeAt(0).start, m.rangeAt(0).length});
    });
    // Both lists must agree in order and in every range, and seven IBANs are expected.
    EXPECT_EQ(fast, whole);
    EXPECT_EQ(fast.size(), 7);

    // Expected: "12. März 2018", "03/04/19", "March 5th, 2024" and the leap day "2024-02-29". The
    // digitless line "Kein Datum hier" gives nothing.
    QList<TextRange> dateRanges;
    QVReceiptParserDate().findDatesInText(
        text, false, [&](const QString &, const TextRange &r, const QDateTime &) { dateRanges.append(r); });
    QStringList dateTexts;
    for (const TextRange &r : std::as_const(dateRanges))
        dateTexts.append(text.mid(r.location, r.length));
    EXPECT_EQ(dateTexts, (QStringList{QStringLiteral("12. März 2018"), QStringLiteral("03/04/19"),
                                      QStringLiteral("March 5th, 2024"), QStringLiteral("2024-02-29")}));
}

TEST(Finders, CurrencyMentionsOnAMixedText)
{
    const QString text = QStringLiteral("EUR12,50 Euro euros EUROPA €5 US$3 $4 AU$1 A$2 aud3 \u00A5$a7 Sfr. CHF/GBP "
                                        "£9 XEUR usd, CHFx (eur) AUD$");
    // Each mention is recorded as its text, "=", and the code it was read as, in the order
    // reported.
    QStringList mentions;
    QVReceiptParserCurrency finder;
    finder.findInText(text, false, QStringLiteral("EUR"),
                      [&](const QString &t, const TextRange &r, const QString &code) {
                          mentions.append(t.mid(r.location, r.length) + QLatin1Char('=') + code);
                      });
    // "EUROPA", "XEUR" and "CHFx" give no mention, while "(eur)" and the glued "EUR12,50" do.
    // "AUD$" gives two mentions, "AUD" and "$".
    EXPECT_EQ(mentions,
              (QStringList{QStringLiteral("EUR=EUR"), QStringLiteral("Euro=EUR"), QStringLiteral("euros=EUR"),
                           QStringLiteral("€=EUR"), QStringLiteral("US$=USD"), QStringLiteral("$=USD"),
                           QStringLiteral("AU$=AUD"), QStringLiteral("A$=AUD"), QStringLiteral("aud=AUD"),
                           QStringLiteral("\u00A5$a=AUD"), QStringLiteral("Sfr=CHF"), QStringLiteral("CHF=CHF"),
                           QStringLiteral("GBP=GBP"), QStringLiteral("£=GBP"), QStringLiteral("usd=USD"),
                           QStringLiteral("eur=EUR"), QStringLiteral("AUD=AUD"), QStringLiteral("$=USD")}));
    EXPECT_EQ(finder.currencyCode(), QStringLiteral("EUR"));
}
