// The recognition result as the import takes it: each value read from the info by its key, a null object or a
// missing key read as no value, tax lines without both parts and the info itself kept whole.
#include "recognition/RecognitionResult.h"

#include "kit/Coercion.h"

#include <gtest/gtest.h>

namespace {

QVariant decimal(const char *text)
{
    return QVariant::fromValue(QVDecimal::fromString(QString::fromLatin1(text)));
}

TEST(RecognitionResult, EachValueIsReadFromItsKey)
{
    const QDateTime date(QDate(2024, 3, 5), QTime(0, 0), Qt::UTC);
    const QVariantMap info{
        {QStringLiteral("ocr"), true},
        {QStringLiteral("text"), QStringLiteral("Rechnung 119,00")},
        {QStringLiteral("date"), date},
        {QStringLiteral("currency"), QStringLiteral("EUR")},
        {QStringLiteral("gross"), decimal("119")},
        {QStringLiteral("net"), qv::nullObject()},
        {QStringLiteral("tax"), decimal("19")},
        {QStringLiteral("taxValues"),
         QVariantList{QVariantList{decimal("19"), decimal("19")}, QVariantList{decimal("7")},
                      QVariantList{decimal("7"), qv::nullObject()}}},
        {QStringLiteral("banks"),
         QVariantList{QVariantMap{{QStringLiteral("iban"), QStringLiteral("DE02120300000000202051")}}, QVariantMap{}}},
        {QStringLiteral("numbers"), QVariantList{1, 2}},
    };
    const RecognitionResult result = RecognitionResult::fromInfo(info);
    EXPECT_TRUE(result.ocr);
    EXPECT_EQ(result.text, QStringLiteral("Rechnung 119,00"));
    EXPECT_EQ(result.date, date);
    EXPECT_EQ(result.currency, QStringLiteral("EUR"));
    EXPECT_EQ(result.gross, QVDecimal(119));
    EXPECT_FALSE(result.net);
    EXPECT_EQ(result.tax, QVDecimal(19));
    // A line needs a rate and an amount place; a missing amount stays missing.
    ASSERT_EQ(result.taxLines.size(), 2);
    EXPECT_EQ(result.taxLines[0].percent, QVDecimal(19));
    EXPECT_EQ(result.taxLines[0].amount, QVDecimal(19));
    EXPECT_EQ(result.taxLines[1].percent, QVDecimal(7));
    EXPECT_FALSE(result.taxLines[1].amount);
    // A bank without an IBAN still counts as one.
    EXPECT_EQ(result.ibans, (QStringList{QStringLiteral("DE02120300000000202051"), QString()}));
    // The info is stored as it came, the keys the import does not read too.
    EXPECT_EQ(result.info, info);
}

TEST(RecognitionResult, NullObjectsAndMissingKeysAreNoValues)
{
    const QVariantMap info{{QStringLiteral("ocr"), qv::nullObject()},   {QStringLiteral("text"), qv::nullObject()},
                           {QStringLiteral("date"), qv::nullObject()},  {QStringLiteral("currency"), qv::nullObject()},
                           {QStringLiteral("gross"), qv::nullObject()}, {QStringLiteral("banks"), qv::nullObject()}};
    for (const QVariantMap &given : {info, QVariantMap()}) {
        const RecognitionResult result = RecognitionResult::fromInfo(given);
        EXPECT_FALSE(result.ocr);
        EXPECT_TRUE(result.text.isNull());
        EXPECT_FALSE(result.date.isValid());
        EXPECT_TRUE(result.currency.isEmpty());
        EXPECT_FALSE(result.gross || result.net || result.tax);
        EXPECT_TRUE(result.taxLines.isEmpty());
        EXPECT_TRUE(result.ibans.isEmpty());
    }
}

} // namespace
