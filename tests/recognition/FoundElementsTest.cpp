// Found elements: values, distances, the date order, features and the archive form.

#include "recognition/FoundElementArchive.h"
#include "recognition/QVFoundDate.h"
#include "recognition/QVFoundNumber.h"
#include "recognition/QVFoundTerm.h"

#include "platform/plist/QVKeyedArchiver.h"
#include "platform/plist/QVKeyedUnarchiver.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

// The constructor takes an integer count of hundredths and a number of places: 1250 with 2 places
// is 12.50, and description() writes it without the trailing zero as "12.5".
TEST(FoundNumber, HundredthsAsDecimal)
{
    QVFoundNumber number(1250, 2);
    EXPECT_EQ(number.decimalNumber(), QVDecimal::fromString(u"12.50"));
    EXPECT_EQ(number.description(), QStringLiteral("12.5"));
    EXPECT_EQ(number.value().value<QVDecimal>(), number.decimalNumber());
    EXPECT_EQ(QVFoundNumber().integerValue(), 0);
}

TEST(FoundNumber, ArchiveKeepsPageBoxesTextAndAmountOnly)
{
    QVFoundNumber number(1250, 2);
    number.page = 2;
    number.bbox = QRectF(10, 20, 30, 8);
    number.pageBox = QRectF(0, 0, 595, 842);
    number.string = QStringLiteral("12,50");
    number.numberString = QStringLiteral("12,50");
    number.currencyCode = QStringLiteral("EUR");
    number.sortWeight = 3.5;
    number.features.insert(QStringLiteral("x"), 1);
    number.fontSize = 12;

    // The key set must match these six exactly, so a key added to or dropped from encodeWithCoder
    // fails here until this list changes with it.
    const QVariantMap coder = number.encodeWithCoder();
    EXPECT_EQ(QSet<QString>(coder.keyBegin(), coder.keyEnd()),
              (QSet<QString>{QStringLiteral("page"), QStringLiteral("pageBox"), QStringLiteral("bbox"),
                             QStringLiteral("string"), QStringLiteral("value"), QStringLiteral("numberString")}));
    // initWithCoder chooses the subclass from the class name; if that name gives no QVFoundNumber
    // the cast is empty and the ASSERT ends the test.
    const auto read =
        std::dynamic_pointer_cast<QVFoundNumber>(QVFoundElement::initWithCoder(number.className(), coder));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->page, 2);
    EXPECT_EQ(read->bbox, number.bbox);
    EXPECT_EQ(read->pageBox, number.pageBox);
    EXPECT_EQ(read->string, number.string);
    EXPECT_EQ(read->numberString, number.numberString);
    // The amount comes back as 1250 but the places read 0, since no key carries them; every field
    // outside the six keys returns at its default.
    EXPECT_EQ(read->integerValue(), 1250);
    EXPECT_EQ(read->decimalPlaces, 0);
    EXPECT_TRUE(read->currencyCode.isEmpty());
    EXPECT_TRUE(read->features.isEmpty());
    EXPECT_EQ(read->sortWeight, 0);
    EXPECT_EQ(read->fontSize, 0);
}

// A term keeps only its key (termInfo comes back empty); a date keeps its date and date string.
TEST(FoundElement, ArchivesOfDatesTermsAndUnknownClasses)
{
    QVFoundTerm term;
    term.key = QStringLiteral("total");
    term.termInfo = {{QStringLiteral("weight"), 1.0}};
    const auto readTerm = std::dynamic_pointer_cast<QVFoundTerm>(
        QVFoundElement::initWithCoder(QStringLiteral("QVFoundTerm"), term.encodeWithCoder()));
    ASSERT_TRUE(readTerm);
    EXPECT_EQ(readTerm->key, QStringLiteral("total"));
    EXPECT_TRUE(readTerm->termInfo.isEmpty());

    QVFoundDate date;
    date.date = QDateTime(QDate(2018, 3, 12), QTime(0, 0));
    date.dateString = QStringLiteral("12.03.2018");
    const auto readDate = std::dynamic_pointer_cast<QVFoundDate>(
        QVFoundElement::initWithCoder(QStringLiteral("QVFoundDate"), date.encodeWithCoder()));
    ASSERT_TRUE(readDate);
    EXPECT_EQ(readDate->date, date.date);
    EXPECT_EQ(readDate->dateString, date.dateString);

    // A class name with no element type behind it gives an empty pointer rather than a base
    // element.
    EXPECT_FALSE(QVFoundElement::initWithCoder(QStringLiteral("NSObject"), {}));
}

// One row of the distance table: the element's box, the other rect, the page box, and the expected
// normalized distance, where -1 means the two boxes share neither a line nor a column.
struct DistanceCase {
    const char *name;
    QRectF element, other, pageBox;
    double distance;
};

class DistanceTable : public testing::TestWithParam<DistanceCase> {};

TEST_P(DistanceTable, Measures)
{
    const DistanceCase &c = GetParam();
    QVFoundElement element;
    element.bbox = c.element;
    element.pageBox = c.pageBox;
    EXPECT_NEAR(element.normalizedDistanceToRect(c.other), c.distance, 1e-9);
}

// The rows fit a gap divided by the page size. On a line, 199.5 − 140 = 59.5 and 59.5 / 595 = 0.1.
// In a column, 194.2 − 110 = 84.2 and 84.2 / 842 = 0.1. Touching or overlapping boxes give 0. A
// gap of 4990 is capped at 1, a page width of 0 gives 1, and a diagonal offset gives -1.
INSTANTIATE_TEST_SUITE_P(
    Distances, DistanceTable,
    testing::Values(
        DistanceCase{"one_line_tenth_of_page", {100, 700, 40, 10}, {199.5, 700, 40, 10}, {0, 0, 595, 842}, 0.1},
        DistanceCase{"touching", {100, 700, 40, 10}, {140, 700, 40, 10}, {0, 0, 595, 842}, 0},
        DistanceCase{"overlapping", {100, 700, 40, 10}, {120, 702, 40, 10}, {0, 0, 595, 842}, 0},
        DistanceCase{"page_width_zero", {100, 700, 40, 10}, {300, 700, 40, 10}, {0, 0, 0, 842}, 1},
        DistanceCase{"one_column", {100, 100, 40, 10}, {100, 194.2, 40, 10}, {0, 0, 595, 842}, 0.1},
        DistanceCase{"far_apart_capped", {0, 700, 10, 10}, {5000, 700, 10, 10}, {0, 0, 595, 842}, 1},
        DistanceCase{"neither_line_nor_column", {100, 100, 40, 10}, {300, 300, 40, 10}, {0, 0, 595, 842}, -1}),
    [](const testing::TestParamInfo<DistanceCase> &info) { return std::string(info.param.name); });

TEST(FoundDate, SortWeightOrdersPagesThenTopDownThenRightToLeft)
{
    // Each date gets a 50 × 10 box and only its page and position differ, so the weights compare
    // position alone.
    const auto weight = [](int page, double x, double y) {
        QVFoundDate date;
        date.page = page;
        date.bbox = QRectF(x, y, 50, 10);
        return date.sortWeight();
    };
    // A box lower on the page (y 700) outweighs one higher up (y 100). Any box on page 0 outweighs
    // one on page 1. On the same line, the right box (x 300) outweighs the left one.
    EXPECT_GT(weight(0, 100, 700), weight(0, 100, 100));
    EXPECT_GT(weight(0, 100, 100), weight(1, 100, 800));
    EXPECT_GT(weight(0, 300, 500), weight(0, 100, 500));
}

TEST(FoundNumber, ValidateFeatureRecordsValueFactorAndWeight)
{
    QVFoundNumber number;
    // validateFeature returns value × factor and records the value, the factor and the product
    // under keys built as "1-<name>-value", "1-<name>-factor" and "1-<name>-weight".
    const double weight = number.validateFeature(QStringLiteral("rightness"), 2.0 / 3.0, 0.1);
    EXPECT_DOUBLE_EQ(weight, 2.0 / 3.0 * 0.1);
    EXPECT_DOUBLE_EQ(number.features.value(QStringLiteral("1-rightness-value")).toDouble(), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(number.features.value(QStringLiteral("1-rightness-factor")).toDouble(), 0.1);
    EXPECT_DOUBLE_EQ(number.features.value(QStringLiteral("1-rightness-weight")).toDouble(), 2.0 / 3.0 * 0.1);
    // A NaN value gives a weight of 0.0, not NaN, so one NaN cannot spread through a sum of
    // weights.
    EXPECT_EQ(number.validateFeature(QStringLiteral("nan"), std::nan(""), 1.0), 0.0);
}

TEST(FoundNumber, JsonFormHasNoNaNAndNullForMissingCurrency)
{
    QVFoundNumber number(1999, 2);
    number.sortWeight = std::nan("");
    // The JSON form writes the amount as the string "19.99" alongside its places. A NaN sort
    // weight is written as 0, since JSON has no NaN. A missing currency is written as null.
    const QJsonObject json = number.jsonObject();
    EXPECT_EQ(json.value(QStringLiteral("number")).toString(), QStringLiteral("19.99"));
    EXPECT_EQ(json.value(QStringLiteral("places")).toInt(), 2);
    EXPECT_EQ(json.value(QStringLiteral("sortWeight")).toDouble(), 0);
    EXPECT_TRUE(json.value(QStringLiteral("currencyCode")).isNull());
    // QJsonObject lists its keys in sorted order, so the bbox object must hold exactly h, w, x and
    // y.
    EXPECT_EQ(json.value(QStringLiteral("bbox")).toObject().keys(),
              (QStringList{QStringLiteral("h"), QStringLiteral("w"), QStringLiteral("x"), QStringLiteral("y")}));
}

TEST(FoundElementArchive, ResultElementsRoundTripThroughAKeyedArchive)
{
    // Registration comes before the archiving. The elements travel inside the map as variants made
    // by variantWithFoundElement, next to a plain decimal under "gross", and come out again
    // through foundElement.
    qv::registerFoundElementArchiveClasses();
    auto number = std::make_shared<QVFoundNumber>(11900, 2);
    number->page = 1;
    number->bbox = QRectF(400.5, 120.25, 40, 12);
    number->pageBox = QRectF(0, 0, 595, 842);
    number->string = QStringLiteral("119,00");
    number->numberString = QStringLiteral("119,00");
    number->currencyCode = QStringLiteral("EUR");
    auto date = std::make_shared<QVFoundDate>();
    date->date = QDateTime(QDate(2024, 2, 5), QTime(0, 0));
    date->dateString = QStringLiteral("05.02.2024");
    date->bbox = QRectF(380, 580, 60, 10);
    auto term = std::make_shared<QVFoundTerm>();
    term->key = QStringLiteral("gesamtbetrag");
    term->termInfo = {{QStringLiteral("weight"), 1.0}};
    const QVariantMap info{{QStringLiteral("numbers"), QVariantList{qv::variantWithFoundElement(number)}},
                           {QStringLiteral("dates"), QVariantList{qv::variantWithFoundElement(date)}},
                           {QStringLiteral("terms"), QVariantList{qv::variantWithFoundElement(term)}},
                           {QStringLiteral("gross"), QVariant::fromValue(QVDecimal(119))}};
    QVError error;
    const QByteArray archive = QVKeyedArchiver::archivedData(info, &error);
    // On failure the archiver's error text is printed with the assertion.
    ASSERT_FALSE(archive.isEmpty()) << error.toString().toStdString();
    const QVariantMap read = QVKeyedUnarchiver::unarchivedObject(archive, &error).toMap();
    ASSERT_FALSE(read.isEmpty()) << error.toString().toStdString();

    const auto readNumber = std::dynamic_pointer_cast<QVFoundNumber>(
        qv::foundElement(read.value(QStringLiteral("numbers")).toList().value(0)));
    ASSERT_TRUE(readNumber);
    EXPECT_EQ(readNumber->integerValue(), 11900);
    EXPECT_EQ(readNumber->page, 1);
    EXPECT_EQ(readNumber->bbox, number->bbox);
    EXPECT_EQ(readNumber->pageBox, number->pageBox);
    EXPECT_EQ(readNumber->numberString, number->numberString);
    // The currency is dropped here as it is in the coder form, while the page, the boxes and the
    // number string survive the whole keyed archive.
    EXPECT_TRUE(readNumber->currencyCode.isEmpty());
    const auto readDate =
        std::dynamic_pointer_cast<QVFoundDate>(qv::foundElement(read.value(QStringLiteral("dates")).toList().value(0)));
    ASSERT_TRUE(readDate);
    EXPECT_EQ(readDate->date, date->date);
    EXPECT_EQ(readDate->dateString, date->dateString);
    const auto readTerm =
        std::dynamic_pointer_cast<QVFoundTerm>(qv::foundElement(read.value(QStringLiteral("terms")).toList().value(0)));
    ASSERT_TRUE(readTerm);
    EXPECT_EQ(readTerm->key, QStringLiteral("gesamtbetrag"));
    EXPECT_TRUE(readTerm->termInfo.isEmpty());
}
