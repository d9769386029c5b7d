/*
 * Tests the registry of named value transformers and the transformers for decimals, amounts,
 * percentages, tax rates, IBANs, integers, upper case and tags. Cases cover lenient reading of
 * typed amounts, exact formatting and round trips per locale, formatting from several threads, and
 * tag look-up through a replaceable provider. Every helper fetches the shared transformer by class
 * name, and the same instance answers every call. A test that changes process-wide state (the
 * locale through LocaleScope, the log sink, the library settings access, the tag lookup provider)
 * puts it back at its end.
 */
#include "values/QVAmountMagicTransformer.h"
#include "values/QVTagsTransformer.h"
#include "values/QVValueTransformer.h"
#include "values/TagLookup.h"

#include "kit/Coercion.h"
#include "kit/LibrarySettingsAccess.h"
#include "kit/Log.h"

#include "tests/support/LocaleScope.h"

#include <QLocale>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

namespace {

using testsupport::LocaleScope;

// Wraps a QVDecimal in a QVariant, the form the transformers take and give.
QVariant dec(const char *text)
{
    return QVariant::fromValue(QVDecimal::fromString(QString::fromUtf8(text)));
}

// Looks up the shared transformer by name on each call, so every case goes through the registry.
QVariant forward(const char *className, const QVariant &value)
{
    return QVValueTransformer::valueTransformerForName(QString::fromLatin1(className))->transformedValue(value);
}

QVariant reverse(const char *className, const QString &text)
{
    return QVValueTransformer::valueTransformerForName(QString::fromLatin1(className))->reverseTransformedValue(text);
}

struct LenientCase {
    const char *name;
    const char *text;
    const char *expected; // nullptr: nil
};

class LenientDecimalTest : public testing::TestWithParam<LenientCase> {};

TEST_P(LenientDecimalTest, ReadsTypedAmounts)
{
    const LenientCase &c = GetParam();
    // The cases read a point or comma as the grouping of a locale that groups with commas.
    const LocaleScope locale("en_US");
    // An empty optional means no number was found in the text.
    const std::optional<QVDecimal> read = QVDecimalTransformer::decimalFromText(QString::fromUtf8(c.text));
    if (!c.expected) {
        // GoogleTest builds the message only when the expectation fails, that is when read holds a
        // value, so the dereference is reached only then.
        EXPECT_FALSE(read.has_value()) << read->toString().toStdString();
        return;
    }
    ASSERT_TRUE(read.has_value());
    // Compared as the decimal's text, where trailing zeros are gone: "1234,50" is expected as
    // "1234.5".
    EXPECT_EQ(read->toString(), QString::fromLatin1(c.expected));
}

// Traced: in "1.234,56" the last separator, the comma, is the decimal mark and the points group.
// "1.234" has only a point, which en_US reads as decimal. The point in "Fr. 12" has no digit
// before it, so it is no decimal mark. Currency words and blanks of any kind around the number are
// skipped, and text with no digit gives no value.
INSTANTIATE_TEST_SUITE_P(
    Cases, LenientDecimalTest,
    testing::Values(
        LenientCase{"empty", "", nullptr}, LenientCase{"blanks_only", "  \u00a0 ", nullptr},
        LenientCase{"german_grouping", "1.234,56", "1234.56"}, LenientCase{"english_grouping", "1,234.56", "1234.56"},
        LenientCase{"swiss_apostrophe", "1'234.56", "1234.56"},
        LenientCase{"swiss_right_quote", "1\u2019234.56", "1234.56"},
        LenientCase{"french_narrow_space", "1\u202f234,56", "1234.56"},
        LenientCase{"no_break_space", "1\u00a0234,50", "1234.5"},
        LenientCase{"blanks_and_currency", "1 234,50 EUR", "1234.5"}, LenientCase{"comma_decimal", "12,5", "12.5"},
        LenientCase{"negative", "-3", "-3"}, LenientCase{"minus_sign", "\u221212,30", "-12.3"},
        LenientCase{"plus", "+5", "5"}, LenientCase{"last_separator_is_point", "1.234", "1.234"},
        LenientCase{"many_groups", "1.234.567,89", "1234567.89"}, LenientCase{"no_digit", "EUR", nullptr},
        LenientCase{"only_points", "...", nullptr}, LenientCase{"abbreviation_point_is_no_decimal", "Fr. 12", "12"},
        LenientCase{"leading_point", ".5", "0.5"},
        LenientCase{"arabic_indic_digits", "\u0661\u066c\u0662\u0663\u0664\u066b\u0665", "1234.5"},
        LenientCase{"currency_first", "EUR -12,30", "-12.3"}),
    [](const testing::TestParamInfo<LenientCase> &info) { return std::string(info.param.name); });

// A text with one kind of separator is read as grouping only when the locale groups with that
// separator and it fits the grouping. de_DE "1.234" is 1234, but "12.50" is 12.5. en_US "1,234" is
// 1234, but "1,5", "12,3456" and "0,125" are decimals. de_CH and fr_FR do not group with that
// mark, so they read "1.234" and "1,234" as 1.234.
TEST(DecimalTransformer, ReadsTheLocalesGroupingWhereItIsTheOnlySeparator)
{
    struct Case {
        const char *locale;
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        {"de_DE", "1.234", "1234"},  {"de_DE", "1.234.567", "1234567"}, {"de_DE", "12.50", "12.5"},
        {"de_DE", "1,234", "1.234"}, {"de_DE", "-1.500", "-1500"},      {"en_US", "1,234", "1234"},
        {"en_US", "1.234", "1.234"}, {"en_US", "1,5", "1.5"},           {"en_US", "12,3456", "12.3456"},
        {"de_CH", "1.234", "1.234"}, {"fr_FR", "1,234", "1.234"},       {"en_US", "0,125", "0.125"},
    };
    for (const Case &c : cases) {
        // Scoped inside the loop, so each case's locale is undone before the next one.
        LocaleScope locale(c.locale);
        const std::optional<QVDecimal> read = QVDecimalTransformer::decimalFromText(QString::fromLatin1(c.text));
        ASSERT_TRUE(read.has_value()) << c.locale << " " << c.text;
        EXPECT_EQ(read->toString(), QString::fromLatin1(c.expected)) << c.locale << " " << c.text;
    }
}

TEST(DecimalTransformer, FormatsExactlyInTheLocale)
{
    {
        LocaleScope locale("de_CH");
        // de_CH groups with the right single quote and writes two decimals for an amount.
        EXPECT_EQ(forward("QVAmountTransformer", dec("1234.5")).toString(), QString::fromUtf8("1\u2019234.50"));
    }
    {
        LocaleScope locale("en_US");
        // The formatter works on the decimal's digits, rounding half up as money is booked, never through a double.
        EXPECT_EQ(forward("QVDecimalTransformer", dec("1234567.125")).toString(), QStringLiteral("1,234,567.13"));
        // Twenty integer digits are more than a double keeps exactly, so only exact decimal
        // formatting writes them all.
        EXPECT_EQ(forward("QVDecimalTransformer", dec("12345678901234567890.13")).toString(),
                  QStringLiteral("12,345,678,901,234,567,890.13"));
        // The exchange transformer writes five decimals, and the percent one multiplies by 100
        // with two decimals: 0.07 is "7.00%".
        EXPECT_EQ(forward("QVExchangeTransformer", dec("1.0823")).toString(), QStringLiteral("1.08230"));
        EXPECT_EQ(forward("QVPercentTransformer", dec("0.07")).toString(), QStringLiteral("7.00%"));
        // An empty amount gives a valid empty text, not an invalid value.
        const QVariant empty = forward("QVAmountTransformer", QVariant());
        EXPECT_TRUE(empty.isValid());
        EXPECT_EQ(empty.toString(), QString());
    }
    {
        LocaleScope locale("de_DE");
        // de_DE puts the minus first, groups with points and writes a decimal comma.
        EXPECT_EQ(forward("QVAmountTransformer", dec("-1234.5")).toString(), QStringLiteral("-1.234,50"));
    }
}

TEST(DecimalTransformer, NonDecimalIsLoggedAndFormatted)
{
    // Static so the capture-less sink can reach it. It is cleared first because a repeated run
    // keeps the earlier lines.
    static QStringList s_lines;
    s_lines.clear();
    qv::log::setSink([](qv::log::Level, const char *, const QString &message) { s_lines.append(message); });
    LocaleScope locale("en_US");
    // A plain int is still formatted as an amount, and a log line is written about it.
    EXPECT_EQ(forward("QVAmountTransformer", 5).toString(), QStringLiteral("5.00"));
    // The sink is removed before the assertions, so a failing one does not leave it pointing at
    // this test.
    qv::log::setSink(nullptr);
    ASSERT_FALSE(s_lines.isEmpty());
    EXPECT_TRUE(s_lines.first().contains(QStringLiteral("Only decimals supported")));
}

TEST(DecimalTransformer, EveryLocaleReadsItsOwnOutputBack)
{
    const char *locales[] = {"en_US", "de_DE", "de_CH", "fr_FR"};
    const char *values[] = {"1234.5", "-1234567.89", "0.05", "1000000", "-0.5", "999.99"};
    for (const char *name : locales) {
        LocaleScope locale(name);
        for (const char *value : values) {
            for (const char *className : {"QVAmountTransformer", "QVExchangeTransformer"}) {
                // Formatted and then read back with the same transformer under the same locale.
                // The value must equal the one it started from.
                const QString text = forward(className, dec(value)).toString();
                const QVariant back = reverse(className, text);
                ASSERT_TRUE(back.isValid()) << name << " " << text.toStdString();
                EXPECT_EQ(back.value<QVDecimal>(), QVDecimal::fromString(QString::fromLatin1(value)))
                    << name << " " << className << " " << text.toStdString();
            }
            // The percent transformer is checked separately: it formats 0.05 as five percent and
            // reads that back as the fraction.
            const QString percent = forward("QVPercentTransformer", dec(value)).toString();
            EXPECT_EQ(reverse("QVPercentTransformer", percent).value<QVDecimal>(),
                      QVDecimal::fromString(QString::fromLatin1(value)))
                << name << " " << percent.toStdString();
        }
    }
}

// The ICU formatters are shared and not safe for concurrent use by themselves.
TEST(DecimalTransformer, FormatsFromSeveralThreadsAtOnce)
{
    LocaleScope locale("de_CH");
    std::atomic<int> wrong{0};
    QList<QThread *> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread formats values of its own, so state leaking from another thread shows up as
        // a wrong number. Threads alternate between the amount and exchange transformers.
        threads.append(QThread::create([&wrong, t] {
            for (int i = 0; i < 500; ++i) {
                const QVDecimal value = QVDecimal::fromInteger(qint64(t) * 100000 + i, 2);
                const QVariant text =
                    forward(t % 2 ? "QVAmountTransformer" : "QVExchangeTransformer", QVariant::fromValue(value));
                // Mismatches are counted in an atomic because four threads add to it at once.
                if (QVDecimalTransformer::decimalFromText(text) != value)
                    ++wrong;
            }
        }));
        threads.last()->start();
    }
    // Each thread is joined before it is deleted, and the count is read only after all have
    // finished.
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST(PercentTransformer, ReadsPercentagesAsFractions)
{
    // The reader divides by 100: "7" is 0.07, and "19,5%" is 0.195. A lone "%" has no digit and
    // gives an invalid value.
    EXPECT_EQ(reverse("QVPercentTransformer", QStringLiteral("7")).value<QVDecimal>(), QVDecimal::fromString(u"0.07"));
    EXPECT_EQ(reverse("QVPercentTransformer", QStringLiteral("19,5%")).value<QVDecimal>(),
              QVDecimal::fromString(u"0.195"));
    EXPECT_FALSE(reverse("QVPercentTransformer", QStringLiteral("%")).isValid());
}

TEST(ValueTransformer, FoundByClassNameOnceEach)
{
    // Each listed name finds a transformer whose className is that name, and a second look-up
    // answers the same pointer.
    for (const QString &name : QVValueTransformer::classNames()) {
        QVValueTransformer *shared = QVValueTransformer::valueTransformerForName(name);
        ASSERT_NE(shared, nullptr) << name.toStdString();
        EXPECT_EQ(shared->className(), name);
        EXPECT_EQ(QVValueTransformer::valueTransformerForName(name), shared);
    }
    EXPECT_EQ(QVValueTransformer::classNames().size(), 20);
    // The scanner's image transformer is registered under a second name too.
    EXPECT_EQ(QVValueTransformer::valueTransformerForName(QStringLiteral("NSImageFromCGImage")),
              QVValueTransformer::valueTransformerForName(QStringLiteral("CGImageRefToNSImageTransformer")));
    // An unknown name answers nullptr. The upper-case and string transformers work one way only,
    // while the tags transformer reads back.
    EXPECT_EQ(QVValueTransformer::valueTransformerForName(QStringLiteral("NoSuchTransformer")), nullptr);
    EXPECT_FALSE(QVValueTransformer::valueTransformerForName(QStringLiteral("QVUppercaseTransformer"))
                     ->allowsReverseTransformation());
    EXPECT_FALSE(QVValueTransformer::valueTransformerForName(QStringLiteral("QVStringTransformer"))
                     ->allowsReverseTransformation());
    EXPECT_TRUE(QVValueTransformer::valueTransformerForName(QStringLiteral("QVTagsTransformer"))
                    ->allowsReverseTransformation());
    LocaleScope locale("en_US");
    EXPECT_EQ(QVValueTransformer::transformedValueOfClass(QStringLiteral("QVAmountTransformer"), dec("3")).toString(),
              QStringLiteral("3.00"));
}

TEST(AmountTransformer, DefaultCurrencyBeforeOrAfter)
{
    LocaleScope locale("en_US");
    // The installed reader answers "CHF" for every key and the writer does nothing, so both
    // currency transformers take CHF as the default.
    LibrarySettingsAccess::install([](const QString &) { return QVariant(QStringLiteral("CHF")); },
                                   [](const QString &, const QVariant &) {});
    const QChar nbsp(0x00a0);
    EXPECT_EQ(forward("QVAmountDefaultCurrencyTransformer", dec("1234.5")).toString(),
              QStringLiteral("CHF") + nbsp + QStringLiteral("1,234.50"));
    EXPECT_EQ(forward("QVAmountDefaultCurrencyAfterTransformer", dec("1234.5")).toString(),
              QStringLiteral("1,234.50") + nbsp + QStringLiteral("CHF"));
    // With no value, the code and its no-break space are still written.
    EXPECT_EQ(forward("QVAmountDefaultCurrencyTransformer", QVariant()).toString(), QStringLiteral("CHF") + nbsp);
    // Once the settings access is removed, no default currency is known, and the amount is written
    // bare.
    LibrarySettingsAccess::remove();
    EXPECT_EQ(forward("QVAmountDefaultCurrencyTransformer", dec("2")).toString(), QStringLiteral("2.00"));
}

TEST(AmountMagicTransformer, CurrencyInTheTextComesBackWithTheValue)
{
    LocaleScope locale("en_US");
    // Under en_US, "12,50" is a decimal comma because two digits follow it, not three. A currency
    // code in the text makes the answer a map of code and value.
    const QVariantMap withCurrency = reverse("QVAmountMagicTransformer", QStringLiteral("12,50 USD")).toMap();
    EXPECT_EQ(withCurrency.value(QStringLiteral("currencyCode")).toString(), QStringLiteral("USD"));
    EXPECT_EQ(withCurrency.value(QStringLiteral("value")).value<QVDecimal>(), QVDecimal::fromString(u"12.5"));
    const QVariant plain = reverse("QVAmountMagicTransformer", QStringLiteral("12,50"));
    EXPECT_EQ(plain.value<QVDecimal>(), QVDecimal::fromString(u"12.5"));
    // A currency alone has no number and gives an invalid value. Formatting the map writes only
    // its value.
    EXPECT_FALSE(reverse("QVAmountMagicTransformer", QStringLiteral("USD")).isValid());
    EXPECT_EQ(forward("QVAmountMagicTransformer", withCurrency).toString(), QStringLiteral("12.50"));
}

TEST(TextTransformers, IbanRatesAndIntegers)
{
    // Both directions upper-case the text and drop the blanks.
    EXPECT_EQ(forward("QVIBANTransformer", QStringLiteral("de89 3704 0044 0532 0130 00")).toString(),
              QStringLiteral("DE89370400440532013000"));
    EXPECT_EQ(reverse("QVIBANTransformer", QStringLiteral("de89 3704 0044 0532 0130 00")).toString(),
              QStringLiteral("DE89370400440532013000"));
    // A changed last digit fails the IBAN check, and the answer is then an empty text, not an
    // invalid value.
    const QVariant refused = reverse("QVIBANTransformer", QStringLiteral("DE89 3704 0044 0532 0130 01"));
    EXPECT_TRUE(refused.isValid());
    EXPECT_EQ(refused.toString(), QString());

    // Rates are joined with ", ", each followed by "%". An empty list and no value both give an
    // empty text.
    EXPECT_EQ(forward("QVTaxRatesTransformer", QVariantList{dec("19"), dec("7")}).toString(),
              QStringLiteral("19%, 7%"));
    EXPECT_EQ(forward("QVTaxRatesTransformer", QVariantList{}).toString(), QString());
    EXPECT_EQ(forward("QVTaxRatesTransformer", QVariant()).toString(), QString());
    // Reading accepts ";" between rates, a blank before "%", and a decimal comma: "7,5" is 7.5.
    const QVariantList rates = reverse("QVTaxRatesTransformer", QStringLiteral("19 %; 7,5")).toList();
    ASSERT_EQ(rates.size(), 2);
    EXPECT_EQ(rates.at(0).value<QVDecimal>(), QVDecimal(19));
    EXPECT_EQ(rates.at(1).value<QVDecimal>(), QVDecimal::fromString(u"7.5"));
    EXPECT_FALSE(reverse("QVTaxRatesTransformer", QString()).isValid());
    // Written as the user's locale writes numbers, stored rates as decimals or texts alike, and read back.
    for (const auto &[locale, shown] :
         {std::pair{"en_US", "19%, 7.5%, 1000%"}, std::pair{"de_DE", "19%, 7,5%, 1000%"}}) {
        SCOPED_TRACE(locale);
        testsupport::LocaleScope scope(locale);
        // A rate stored as the text "7.5" is written like the decimals, and reading the shown text
        // answers decimals only.
        const QVariantList stored{dec("19"), QStringLiteral("7.5"), dec("1000")};
        EXPECT_EQ(forward("QVTaxRatesTransformer", stored).toString(), QString::fromLatin1(shown));
        EXPECT_EQ(reverse("QVTaxRatesTransformer", QString::fromLatin1(shown)).toList(),
                  (QVariantList{QVariant::fromValue(dec("19")), QVariant::fromValue(dec("7.5")),
                                QVariant::fromValue(dec("1000"))}));
    }

    // The integer reader takes the leading digits, so "42 pages" is 42, and a text without digits
    // reads as 0.
    EXPECT_EQ(reverse("QVIntegerNumberTransformer", QStringLiteral("42 pages")).toLongLong(), 42);
    EXPECT_EQ(reverse("QVIntegerNumberTransformer", QStringLiteral("none")).toLongLong(), 0);
    // Upper-casing uses the full mapping, so "ß" becomes "SS".
    EXPECT_EQ(forward("QVUppercaseTransformer", QStringLiteral("straße")).toString(), QStringLiteral("STRASSE"));
}

// Tags found like the documents' find-or-create does: without regard to case and diacritics.
class FakeTagLookup : public TagLookup {
public:
    // A tag is its index in this list. created counts only the titles appended by findOrCreateTag.
    QStringList tags{QStringLiteral("Office"), QStringLiteral("Café")};
    int created = 0;

    // Decomposition splits "é" into "e" and a combining mark, the mark is dropped, and the rest is
    // case-folded, so "Café" and "cafe" match.
    static QString folded(const QString &text)
    {
        QString plain;
        for (const QChar c : text.normalized(QString::NormalizationForm_D))
            if (c.category() != QChar::Mark_NonSpacing)
                plain.append(c);
        return plain.toCaseFolded();
    }
    QVariant findOrCreateTag(const QString &title) override
    {
        // The first folded match wins. Otherwise the title is appended as it was given, and its
        // new index is the tag.
        for (qsizetype i = 0; i < tags.size(); ++i)
            if (folded(tags.at(i)) == folded(title))
                return i;
        tags.append(title);
        ++created;
        return tags.size() - 1;
    }
    // value() answers an empty title for an index outside the list.
    QString titleOfTag(const QVariant &tag) const override { return tags.value(tag.toInt()); }
};

TEST(TagsTransformer, FindsExistingTagsAndMakesOnlyMissingOnes)
{
    FakeTagLookup lookup;
    // The provider hands out a local object, so it is cleared at the end of the test.
    QVTagsTransformer::setLookupProvider([&lookup] { return &lookup; });
    // A plain string is not a list of titles, so no tags come back.
    const QVariant tags = reverse("QVTagsTransformer", QString()); // not a list
    EXPECT_FALSE(tags.isValid());
    // "office" and "OFFICE" both find Office, and "cafe" finds Café. Only "New" is created, and
    // the blank title is dropped, which leaves three tags.
    const QVariantList found = QVValueTransformer::valueTransformerForName(QStringLiteral("QVTagsTransformer"))
                                   ->reverseTransformedValue(QStringList{
                                       QStringLiteral("office"), QStringLiteral("cafe"), QStringLiteral("New"),
                                       QStringLiteral("OFFICE"), QStringLiteral("  ")})
                                   .toList();
    EXPECT_EQ(lookup.created, 1);
    ASSERT_EQ(found.size(), 3);
    // Forward gives the stored titles in their stored spelling, not as they were typed.
    EXPECT_EQ(forward("QVTagsTransformer", found).toStringList(),
              (QStringList{QStringLiteral("Office"), QStringLiteral("Café"), QStringLiteral("New")}));
    // An empty list gives an invalid value, and so does a plain string given forward.
    EXPECT_FALSE(QVTagsTransformer::tagNamesToSet(QVariantList{}, &lookup).isValid());
    EXPECT_FALSE(forward("QVTagsTransformer", QStringLiteral("Office")).isValid());
    QVTagsTransformer::setLookupProvider({});
}

} // namespace
