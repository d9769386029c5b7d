/*
 * Tests the bridge between Qt and ICU: string conversion both ways, mapping Qt locale names to ICU
 * locales, currency symbols, names and fraction digits, and a local zone that follows TZ. The
 * tests change process-wide state, namely the default QLocale and the TZ variable, and set them
 * back before leaving.
 */
#include "kit/IcuBridge.h"
#include "kit/IcuTypes.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

TEST(IcuBridge, TextSurvivesTheRoundTrip)
{
    for (const QString &text :
         {QString(), QStringLiteral("Grüße"), QStringLiteral("a\U0001F600b"), QStringLiteral("1 234,50 €")}) {
        // Tests both the owning conversion and the view; each must give back the exact text,
        // including a null QString.
        EXPECT_EQ(qv::fromIcu(qv::toIcu(text)), text);
        EXPECT_EQ(qv::fromIcu(qv::icuView(text)), text);
    }
    // U+1F600 takes a surrogate pair, so "a" plus the emoji is three units.
    EXPECT_EQ(qv::toIcu(QStringLiteral("a\U0001F600")).length(), 3); // UTF-16 units, as Qt counts them
}

TEST(IcuBridge, QtLocaleNamesMapToIcu)
{
    const struct {
        const char *qtName;
        const char *icuName;
    } cases[] = {{"", "en_US_POSIX"}, {"C", "en_US_POSIX"}, {"POSIX", "en_US_POSIX"}, {"de_CH", "de_CH"}};
    for (const auto &c : cases)
        EXPECT_STREQ(qv::icuLocale(QString::fromLatin1(c.qtName)).getName(), c.icuName) << c.qtName;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(qv::currentIcuLocaleName(), QStringLiteral("de_DE"));
    // Indexes start at zero, so value(2) is the third month.
    EXPECT_EQ(qv::monthNames().value(2), QStringLiteral("März"));
    EXPECT_EQ(qv::quarterNames().size(), 4);
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(qv::currentIcuLocaleName(), QStringLiteral("en_US_POSIX"));
    EXPECT_EQ(qv::monthNames().size(), 12);
}

TEST(IcuBridge, CurrencyFacts)
{
    QLocale::setDefault(QLocale::c());
    const struct {
        const char *code;
        const char *symbol; // "" when the bridge names none
        const char *longName;
        int digits; // with 9 as the fallback
    } cases[] = {
        {"EUR", "€", "Euro", 2},
        {"eur", "€", "Euro", 2},
        {"JPY", "¥", "Japanese Yen", 0},
        {"KWD", "KWD", "Kuwaiti Dinar", 3},
        {"EU", "", "", 9},
        {"EURO", "", "", 9},
    };
    for (const auto &c : cases) {
        const QString code = QString::fromLatin1(c.code);
        EXPECT_EQ(qv::currencyName(code, qv::CurrencyNameStyle::Symbol), QString::fromUtf8(c.symbol)) << c.code;
        EXPECT_EQ(qv::currencyName(code, qv::CurrencyNameStyle::Long), QString::fromUtf8(c.longName)) << c.code;
        // Codes that are not three letters, such as EU or EURO, get no symbol, no name and the
        // fallback 9. Lowercase codes are accepted like uppercase ones.
        EXPECT_EQ(qv::currencyFractionDigits(code, 9), c.digits) << c.code;
    }
    const QStringList codes = qv::isoCurrencyCodes();
    EXPECT_TRUE(codes.contains(QStringLiteral("CHF")));
    EXPECT_TRUE(codes.contains(QStringLiteral("DEM"))); // historic codes too
}

TEST(IcuBridge, LocalZoneFollowsQtAfterTheZoneChanges)
{
    // ICU reads the zone once; the bridge asks Qt each time, so a changed TZ reaches ICU's formatters.
    const QByteArray before = qgetenv("TZ");
    for (const char *zone : {"America/New_York", "Asia/Tokyo"}) {
        qputenv("TZ", zone);
        // tzset makes the C library re-read TZ before localIcuZone is asked.
        tzset();
        icu::UnicodeString id;
        // getID writes the zone's identifier into id, which must match the TZ value just set.
        qv::localIcuZone()->getID(id);
        EXPECT_EQ(qv::fromIcu(id), QString::fromLatin1(zone));
    }
    // TZ is set to the value saved at the start and re-read, so later tests see the earlier zone.
    qputenv("TZ", before);
    tzset();
}
