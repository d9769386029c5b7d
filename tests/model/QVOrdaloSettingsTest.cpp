/*
 * Checks how QVOrdaloSettings reads tax rates and how it picks defaults from the locale. Rates can
 * be stored as texts or numbers and always read back as QVDecimal lists. Each way of writing the
 * rates key must show up in the next taxRates() read. Locale defaults are checked inside
 * LocaleScope blocks, and the accepted currency codes are compared with the ISO 4217 table on
 * disk.
 */
#include "model/QVOrdaloSettings.h"

#include "tests/support/LocaleScope.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::LocaleScope;

// Builds the expected list by parsing each UTF-16 literal with QVDecimal::fromString, so
// comparisons are decimal against decimal; {u"8.1"} gives one decimal parsed from "8.1".
QList<QVDecimal> decimals(std::initializer_list<const char16_t *> texts)
{
    QList<QVDecimal> list;
    for (const char16_t *text : texts)
        list.append(QVDecimal::fromString(QString::fromUtf16(text)));
    return list;
}

TEST(OrdaloSettings, RatesFromNumbersAndTexts)
{
    QVOrdaloSettings settings;
    // A new settings object holds no rates, so taxRates() is an empty optional rather than an
    // empty list.
    EXPECT_FALSE(settings.taxRates().has_value());
    // A mixed list is accepted: the string "19" and the int 7 both read back as the decimals 19
    // and 7.
    settings.setObjectForKey(QVariantList{QStringLiteral("19"), 7}, QVOrdaloSettings::kRatesKey);
    ASSERT_TRUE(settings.taxRates().has_value());
    EXPECT_EQ(*settings.taxRates(), decimals({u"19", u"7"}));
    // Once rates are stored, the analyze list returns them as they are.
    EXPECT_EQ(settings.taxRatesForAnalyze(), decimals({u"19", u"7"}));
}

TEST(OrdaloSettings, EveryChangeOfTheRatesDropsTheCache)
{
    QVOrdaloSettings settings;
    settings.setTaxRates(
        {QVariant::fromValue(QVDecimal::fromString(u"8.1")), QVariant::fromValue(QVDecimal::fromString(u"2.6"))});
    EXPECT_EQ(*settings.taxRates(), decimals({u"8.1", u"2.6"}));
    // Kept exact in the file as texts, not as binary reals.
    EXPECT_EQ(settings.objectForKey(QVOrdaloSettings::kRatesKey).toList().value(0), QVariant(QStringLiteral("8.1")));
    // The settings pane writes the key through its bound controls.
    settings.setValueForUndefinedKey(QVariantList{20, 10}, QVOrdaloSettings::kRatesKey);
    EXPECT_EQ(*settings.taxRates(), decimals({u"20", u"10"}));
    settings.setObjectForKey(QVariant(), QVOrdaloSettings::kRatesKey);
    // Storing a null QVariant removes the rates, so the optional is empty again.
    EXPECT_FALSE(settings.taxRates().has_value());
}

TEST(OrdaloSettings, LocaleDefaults)
{
    {
        // Each block sets its own locale through LocaleScope, so the three blocks are checked
        // independently.
        LocaleScope locale("de_DE");
        EXPECT_EQ(QVOrdaloSettings::defaultCountryCode(), QStringLiteral("DE"));
        EXPECT_EQ(QVOrdaloSettings::defaultTaxRates(), decimals({u"19", u"7"}));
        // With nothing stored, the analyze list falls back to the locale's default rates.
        EXPECT_EQ(QVOrdaloSettings().taxRatesForAnalyze(), decimals({u"19", u"7"}));
        EXPECT_EQ(QVOrdaloSettings::defaultCurrencyCode(), QStringLiteral("EUR"));
    }
    {
        LocaleScope locale("de_CH");
        EXPECT_EQ(QVOrdaloSettings::defaultCurrencyCode(), QStringLiteral("CHF"));
        // Switzerland yields three rates, in this order.
        EXPECT_EQ(QVOrdaloSettings::defaultTaxRates(), decimals({u"8.1", u"3.8", u"2.6"}));
    }
    {
        // The C locale has no country: no rates, and the currency falls back to EUR.
        LocaleScope locale("C");
        EXPECT_EQ(QVOrdaloSettings::defaultCountryCode(), QString());
        EXPECT_TRUE(QVOrdaloSettings::defaultTaxRates().isEmpty());
        EXPECT_EQ(QVOrdaloSettings::defaultCurrencyCode(), QStringLiteral("EUR"));
    }
    // Country codes resolve to a currency without a locale scope.
    EXPECT_EQ(QVOrdaloSettings::currencyForCountryCode(QStringLiteral("JP")), QStringLiteral("JPY"));
    // A lower-case country code is accepted here.
    EXPECT_EQ(QVOrdaloSettings::currencyForCountryCode(QStringLiteral("ch")), QStringLiteral("CHF"));
    EXPECT_FALSE(QVOrdaloSettings::findLocaleByCountryCode(QString()).has_value());
    // An unknown code yields no locale at all rather than a fallback.
    EXPECT_FALSE(QVOrdaloSettings::findLocaleByCountryCode(QStringLiteral("QQ")).has_value());
    // The table holds only a "de" entry, so asking for "AT" yields no rates rather than another
    // country's.
    EXPECT_TRUE(QVOrdaloSettings::taxRatesFromTable({{QStringLiteral("de"), QVariantList{19}}}, QStringLiteral("AT"))
                    .isEmpty());
}

// Every current code of Debian's ISO 4217 table is one the program accepts.
TEST(OrdaloSettings, CurrencyCodesCoverIso4217)
{
    // The table comes from the system's iso-codes package, and the test stops here if that file is
    // absent.
    QFile file(QStringLiteral("/usr/share/iso-codes/json/iso_4217.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray table = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("4217")).toArray();
    // A minimum size keeps an empty or misparsed table from passing without checking anything.
    ASSERT_GT(table.size(), 150);
    for (const QJsonValue &entry : table) {
        const QString code = entry.toObject().value(QStringLiteral("alpha_3")).toString();
        // Each rejected code is printed with its failure.
        EXPECT_TRUE(QVOrdaloSettings::isISOCurrencyCode(code)) << code.toStdString();
    }
    EXPECT_FALSE(QVOrdaloSettings::isISOCurrencyCode(QStringLiteral("XYZ")));
    EXPECT_FALSE(QVOrdaloSettings::isISOCurrencyCode(QStringLiteral("eur")));
}

} // namespace
