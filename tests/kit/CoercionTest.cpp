/*
 * Checks the qv coercion helpers that turn loosely typed QVariant values into booleans, integers,
 * doubles, text, decimals and dates. Most tests use tables of named rows, and SCOPED_TRACE makes a
 * failing row report its name. Two empty states run through every test: an invalid QVariant (nil)
 * and qv::nullObject(). The helpers keep these apart in some places and treat them alike in
 * others. Later tests cover map access, null stripping, counters, copying QObject properties
 * through the meta-object system, and the key table that handleIBKey matches. The file ends by
 * including its own moc output, which the Q_OBJECT class Sample needs to build.
 */
#include "kit/Coercion.h"

#include <QDateTime>
#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// A row label for SCOPED_TRACE plus one input, for tests where every row in a table shares the
// same expected outcome.
struct Case {
    const char *name;
    QVariant value;
};

// Wraps a QVDecimal parsed from the text, so rows can hold decimal values such as "0.1" or "12.9"
// exactly rather than as rounded doubles.
QVariant decimal(const char *text)
{
    return QVariant::fromValue(QVDecimal::fromString(QString::fromLatin1(text)));
}

// Turns a UTF-8 literal into a QString variant, so text rows such as "42abc" take the text path of
// each helper rather than the number path.
QVariant text(const char *value)
{
    return QString::fromUtf8(value);
}

const QDateTime kDate = QDateTime::fromMSecsSinceEpoch(1900, Qt::UTC);

// A small object with declared properties of its own and one inherited from QObject.
class Sample : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title MEMBER m_title)
    Q_PROPERTY(int count MEMBER m_count)
    Q_PROPERTY(QObject *peer MEMBER m_peer)
public:
    // The MEMBER properties read and write these fields directly. ObjectProperties expects only
    // title and count back from dictionaryWithValuesOfObject, so peer is left out even though it
    // is set there.
    QString m_title;
    int m_count = 0;
    QObject *m_peer = nullptr;
};

} // namespace

// Nil is an invalid QVariant, while the null object is a valid marker value. Each of isNil and
// isNullObject accepts exactly one of them. isNotNull rejects both but accepts 0. nilOrObject
// turns the null object into nil and passes 5 through unchanged.
TEST(QVCoercion, NilAndNullObjectStayApart)
{
    const QVariant nil;
    const QVariant null = qv::nullObject();
    EXPECT_TRUE(qv::isNil(nil));
    EXPECT_FALSE(qv::isNil(null));
    EXPECT_TRUE(qv::isNullObject(null));
    EXPECT_FALSE(qv::isNullObject(nil));
    EXPECT_FALSE(qv::isNotNull(null));
    EXPECT_FALSE(qv::isNotNull(nil));
    EXPECT_TRUE(qv::isNotNull(0));
    EXPECT_FALSE(qv::nilOrObject(null).isValid());
    EXPECT_EQ(qv::nilOrObject(5), 5);
}

TEST(QVCoercion, ToBool)
{
    // Text is judged by its leading content after blanks. The words YES and true count, and so
    // does any nonzero digit run, even behind a sign and zeros as in "-007". Numbers and decimals
    // count when they are nonzero.
    const std::vector<Case> yes = {
        {"YES", text("YES")},
        {"true after blanks", text("  true")},
        {"one", text("1")},
        {"seven", text("7")},
        {"zeros then digit", text("-007")},
        {"number 2", 2},
        {"decimal", decimal("0.1")},
        {"boolean", true},
    };
    for (const Case &row : yes) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(qv::toBool(row.value));
    }
    // "on" is false even though it is a common switch word. The date is false here although isTrue
    // accepts the same date. "0.00" is false because the decimal is compared by value, not by its
    // text.
    const std::vector<Case> no = {
        {"no", text("no")},
        {"zero", text("0")},
        {"on", text("on")},
        {"empty", text("")},
        {"null object", qv::nullObject()},
        {"nil", QVariant()},
        {"date", kDate},
        {"number 0", 0},
        {"decimal zero", decimal("0.00")},
    };
    for (const Case &row : no) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(qv::toBool(row.value));
    }
}

TEST(QVCoercion, ToInt)
{
    struct Row {
        const char *name;
        QVariant value;
        qint64 expected;
    };
    // Leading digits are read until the first non-digit. Decimals and doubles are cut toward zero,
    // so -12.9 gives -12. Values outside 64 bits clamp to the limits: twenty nines exceed
    // 9223372036854775807 and give the maximum. "-9223372036854775808" must reach the minimum
    // exactly, without overflowing on its magnitude.
    const std::vector<Row> rows = {
        {"digits then letters", text("42abc"), 42},
        {"blank and sign", text(" -7"), -7},
        {"letters", text("abc"), 0},
        {"decimal cut toward zero", decimal("12.9"), 12},
        {"negative decimal", decimal("-12.9"), -12},
        {"double", 12.9, 12},
        {"above 64 bits", text("99999999999999999999"), std::numeric_limits<qint64>::max()},
        {"below 64 bits", text("-99999999999999999999"), std::numeric_limits<qint64>::min()},
        {"smallest 64-bit", text("-9223372036854775808"), std::numeric_limits<qint64>::min()},
        {"null object", qv::nullObject(), 0},
        {"date", kDate, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(qv::toInt(row.value), row.expected);
    }
    // Leading blanks and trailing letters are skipped, so the full unsigned 64-bit maximum still
    // reads. Negative text gives 0 instead of wrapping around to the maximum.
    EXPECT_EQ(qv::toUnsignedLongLong(text(" 18446744073709551615x")), std::numeric_limits<quint64>::max());
    EXPECT_EQ(qv::toUnsignedLongLong(text("-1")), 0u);
}

TEST(QVCoercion, ToDouble)
{
    struct Row {
        const char *name;
        QVariant value;
        double expected;
    };
    // The longest leading number is taken. " -1.5e2kg" gives -150. "2e" drops the dangling
    // exponent and gives 2. A comma ends the number, so "1,5" gives 1. A date gives seconds since
    // the epoch with a fraction, so 1900 ms gives 1.9.
    const std::vector<Row> rows = {
        {"plain", text("3.25"), 3.25},
        {"exponent", text(" -1.5e2kg"), -150.0},
        {"dangling exponent", text("2e"), 2.0},
        {"leading point", text(".5"), 0.5},
        {"no number", text("x1"), 0.0},
        {"comma is no decimal point", text("1,5"), 1.0},
        {"date", kDate, 1.9},
        {"decimal", decimal("0.1"), 0.1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(qv::toDouble(row.value), row.expected);
    }
}

TEST(QVCoercion, ToString)
{
    struct Row {
        const char *name;
        QVariant value;
        QString expected;
    };
    // Nil and the null object both become empty text. Doubles print in their shortest form without
    // ".0", and 0.1f prints as "0.1" rather than its widened double digits. A boolean prints as
    // "1". Decimals print without an exponent. Dates print whole seconds rounded down, so -1500 ms
    // gives "-2", not "-1". Bytes are decoded as UTF-8.
    const std::vector<Row> rows = {
        {"null object", qv::nullObject(), QStringLiteral("")},
        {"nil", QVariant(), QStringLiteral("")},
        {"double", 3.5, QStringLiteral("3.5")},
        {"whole double", 3.0, QStringLiteral("3")},
        {"float", 0.1f, QStringLiteral("0.1")},
        {"integer", -12, QStringLiteral("-12")},
        {"boolean", true, QStringLiteral("1")},
        {"decimal plain text", decimal("1e-7"), QStringLiteral("0.0000001")},
        {"date whole seconds", kDate, QStringLiteral("1")},
        {"date before 1970 rounds down", QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC), QStringLiteral("-2")},
        {"bytes", QByteArray("Caf\xc3\xa9"), QStringLiteral("Café")},
        {"url", QUrl(QStringLiteral("https://example.com/a")), QStringLiteral("https://example.com/a")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString result = qv::toString(row.value);
        EXPECT_EQ(result, row.expected);
        // Every row must return a non-null QString. This lets callers tell a real result apart
        // from the null string returned for undecodable bytes just below.
        EXPECT_FALSE(result.isNull());
    }
    // Invalid UTF-8 is nil, not the empty text.
    EXPECT_TRUE(qv::toString(QByteArray("\xff\xfe", 2)).isNull());
    // toStringNotEmpty gives a null string for the null object. stringDefault falls back to its
    // default for nil. toData gives an empty byte array for the null object and the text bytes "7"
    // for the number 7.
    EXPECT_TRUE(qv::toStringNotEmpty(qv::nullObject()).isNull());
    EXPECT_EQ(qv::stringDefault(QVariant(), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(qv::toData(qv::nullObject()), QByteArray());
    EXPECT_EQ(qv::toData(7), QByteArray("7"));
}

TEST(QVCoercion, ToDecimalNumber)
{
    // Trailing zeros do not matter, so "12.50" equals 12.5. Unreadable text and the null object
    // both give NaN, not zero.
    EXPECT_EQ(qv::toDecimalNumber(text("12.50")), QVDecimal::fromString(u"12.5"));
    EXPECT_TRUE(qv::toDecimalNumber(text("abc")).isNaN());
    EXPECT_TRUE(qv::toDecimalNumber(qv::nullObject()).isNaN());
    EXPECT_EQ(qv::toDecimalNumber(42).toString(), QStringLiteral("42"));
    // A double goes through its shortest text, so 0.1 stays 0.1.
    EXPECT_EQ(qv::toDecimalNumber(0.1).toString(), QStringLiteral("0.1"));
    // A 29-digit decimal must come back equal. This shows the value is passed through without a
    // round trip through double.
    const QVDecimal exact = QVDecimal::fromString(u"12345678901234567890.123456789");
    EXPECT_EQ(qv::toDecimalNumber(QVariant::fromValue(exact)), exact);
}

TEST(QVCoercion, ToDate)
{
    struct Row {
        const char *name;
        QVariant value;
        // Negative marks a row where no valid date is wanted. Every expected instant in this table
        // is positive.
        qint64 expectedMs; // -1: no date
    };
    // A day without a time is read as local noon, as the human reader gives it.
    const QDateTime localNoon(QDate(2024, 3, 5), QTime(12, 0));
    // ISO text with or without milliseconds, and with either offset form, reaches the same
    // instant: 11:11:12+01:00 equals 10:11:12Z. Number text "1.5" and the number 86400 are read as
    // seconds, so they are multiplied by 1000. "2024-02-30" is rejected rather than rolled over
    // into March.
    const std::vector<Row> rows = {
        {"json form", text("2024-03-05T10:11:12.345Z"), 1709633472345},
        {"without milliseconds", text("2024-03-05T10:11:12Z"), 1709633472000},
        {"with offset", text("2024-03-05T11:11:12+01:00"), 1709633472000},
        {"compact offset", text("2024-03-05T11:11:12.000+0100"), 1709633472000},
        {"bare day", text("2024-03-05"), localNoon.toMSecsSinceEpoch()},
        {"seconds text", text("1.5"), 1500},
        {"number", 86400, 86400000},
        {"date itself", kDate, 1900},
        {"impossible day", text("2024-02-30"), -1},
        // Texts with "-" or ":" are read as free text: the first date in them counts.
        {"date inside text", text("Paid: 2024-03-05T10:11:12Z (card)"), 1709633472000},
        {"day and month name", text("Rechnung vom 5. März 2024 - bezahlt"), localNoon.toMSecsSinceEpoch()},
        {"mail date", text("Tue, 05 Mar 2024 11:11:12 +0100"), 1709633472000},
        {"dashes without a date", text("A-B-C"), -1},
        {"no number", text("abc"), -1},
        {"null object", qv::nullObject(), -1},
        {"nil", QVariant(), -1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QDateTime date = qv::toDate(row.value);
        if (row.expectedMs < 0) {
            EXPECT_FALSE(date.isValid());
        } else {
            // ASSERT stops this row before toMSecsSinceEpoch is compared on an invalid date.
            ASSERT_TRUE(date.isValid());
            EXPECT_EQ(date.toMSecsSinceEpoch(), row.expectedMs);
        }
    }
}

TEST(QVCoercion, IsTrue)
{
    Sample window;
    // isTrue tests for emptiness and zero, not for text meaning. Nil, the null object, empty
    // containers, empty text, empty bytes, an empty URL, zero, false, decimal zero and decimal NaN
    // are all false.
    const std::vector<Case> falses = {
        {"nil", QVariant()},
        {"null object", qv::nullObject()},
        {"empty list", QVariantList()},
        {"empty text", text("")},
        {"decimal zero", decimal("0.00")},
        {"decimal NaN", decimal("x")},
        {"zero", 0},
        {"false", false},
        {"empty map", QVariantMap()},
        {"empty bytes", QByteArray()},
        {"empty url", QUrl()},
    };
    for (const Case &row : falses) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(qv::isTrue(row.value));
    }
    // Text "0" is true here because it is not empty, unlike with toBool. A list holding a single 0
    // is true, and so are any object pointer and the date.
    const std::vector<Case> trues = {
        {"url with text", QUrl(QStringLiteral("https://x.org"))},
        {"object", QVariant::fromValue<QObject *>(&window)},
        {"date", kDate},
        {"text", text("0")},
        {"decimal", decimal("-0.01")},
        {"list", QVariantList{0}},
    };
    for (const Case &row : trues) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(qv::isTrue(row.value));
    }
    EXPECT_TRUE(qv::isNotEmpty(text("a")));
    EXPECT_FALSE(qv::isNotEmpty(qv::nullObject()));
    // The name comes from the object's runtime meta-object, so it is "Sample" even though the
    // variant was stored as a QObject pointer.
    EXPECT_EQ(qv::className(QVariant::fromValue<QObject *>(&window)), QStringLiteral("Sample"));
}

TEST(QVCoercion, DictionaryAccess)
{
    // key returns nil for an entry holding the null object, while has still reports that key as
    // present. The default 9 replaces the null value. keys tries the listed keys in order and gets
    // 2 from "b" after the null and missing keys yield nothing.
    const QVariantMap map{{QStringLiteral("null"), qv::nullObject()}, {QStringLiteral("b"), 2}};
    EXPECT_FALSE(qv::key(map, QStringLiteral("null")).isValid());
    EXPECT_TRUE(qv::has(map, QStringLiteral("null")));
    EXPECT_FALSE(qv::has(map, QStringLiteral("missing")));
    EXPECT_EQ(qv::key(map, QStringLiteral("null"), 9), 9);
    EXPECT_EQ(qv::keys(map, {QStringLiteral("null"), QStringLiteral("missing"), QStringLiteral("b")}), 2);
    // On a shared key, the second map's value wins. In qvFlatten, the callback returns nil for the
    // null entry and nil results are left out, so only "b" remains.
    EXPECT_EQ(qv::mergeDict(map, {{QStringLiteral("b"), 3}}).value(QStringLiteral("b")), 3);
    EXPECT_EQ(qv::qvFlatten(
                  map, [](const QString &k, const QVariant &v) { return qv::isNotNull(v) ? QVariant(k) : QVariant(); }),
              QVariantList{QStringLiteral("b")});
}

TEST(QVCoercion, NullsStrippedAndCopies)
{
    const QVariantMap nested{{QStringLiteral("gone"), qv::nullObject()}, {QStringLiteral("kept"), 1}};
    const QVariantMap map{{QStringLiteral("gone"), qv::nullObject()},
                          {QStringLiteral("nested"), nested},
                          {QStringLiteral("list"), QVariantList{qv::nullObject()}}};
    // Null-object entries are removed from maps, including nested maps. The null object inside a
    // list stays, as the check on the list element shows.
    const QVariantMap stripped = qv::copyWithNullsStripped(map);
    EXPECT_FALSE(stripped.contains(QStringLiteral("gone")));
    EXPECT_EQ(stripped.value(QStringLiteral("nested")).toMap(), (QVariantMap{{QStringLiteral("kept"), 1}}));
    EXPECT_TRUE(qv::isNullObject(stripped.value(QStringLiteral("list")).toList().value(0)));

    // A deep copy yields no value while any null object remains inside. The stripped nested map
    // copies to an equal map.
    EXPECT_FALSE(qv::deepMutableCopy(map).has_value());
    EXPECT_EQ(qv::deepMutableCopy(stripped.value(QStringLiteral("nested")).toMap()),
              (QVariantMap{{QStringLiteral("kept"), 1}}));
}

TEST(QVCoercion, CountersAndSetters)
{
    QVariantMap counters;
    // A missing key starts counting at 1. The stored count reads back through toInt.
    EXPECT_EQ(qv::incrementCounterForKey(counters, QStringLiteral("n")), 1);
    EXPECT_EQ(qv::incrementCounterForKey(counters, QStringLiteral("n")), 2);
    EXPECT_EQ(qv::toInt(counters.value(QStringLiteral("n"))), 2);
    counters.insert(QStringLiteral("null"), qv::nullObject());
    // An entry holding the null object counts as zero, so incrementing it gives 1.
    EXPECT_EQ(qv::incrementCounterForKey(counters, QStringLiteral("null")), 1);

    // keySet ignores a nil value and an empty key, so neither call adds an entry. The size of 2 is
    // "n" and "null".
    qv::keySet(counters, QStringLiteral("x"), QVariant());
    qv::keySet(counters, QString(), 1);
    EXPECT_FALSE(counters.contains(QStringLiteral("x")));
    EXPECT_EQ(counters.size(), 2);
    EXPECT_EQ(qv::plus(41, 1), 42);
}

TEST(QVCoercion, ObjectProperties)
{
    Sample sample;
    QObject peer;
    sample.m_peer = &peer;
    // Only properties declared by the object's own class are set. objectName, which is inherited
    // from QObject, is left empty even though the map names it.
    qv::mapValuesToObject({{QStringLiteral("title"), QStringLiteral("T")},
                           {QStringLiteral("count"), 3},
                           {QStringLiteral("objectName"), QStringLiteral("not own")}},
                          &sample);
    EXPECT_EQ(sample.m_title, QStringLiteral("T"));
    EXPECT_EQ(sample.m_count, 3);
    EXPECT_TRUE(sample.objectName().isEmpty());

    const QVariantMap values = qv::dictionaryWithValuesOfObject(&sample);
    EXPECT_EQ(values, (QVariantMap{{QStringLiteral("title"), QStringLiteral("T")}, {QStringLiteral("count"), 3}}));
}

TEST(QVCoercion, WindowLayoutKeys)
{
    QStringList called;
    // Each entry pairs lowercase key names with a callback. The second entry answers to two names,
    // "color" and "tint".
    const QList<qv::IBKeyEntry> table = {
        {{QStringLiteral("mintop")}, [&] { called.append(QStringLiteral("mintop")); }},
        {{QStringLiteral("color"), QStringLiteral("tint")}, [&] { called.append(QStringLiteral("color")); }},
    };
    struct Row {
        const char *key;
        const char *callback; // nullptr: nothing called
    };
    // Keys match without regard to case after an optional uppercase "IB" prefix followed by an
    // optional "$". So "IB$Color" and "Tint" reach color. "$IBminTop" has the prefixes in the
    // wrong order, and "ibmintop" has a lowercase prefix, so neither matches. "colour" is no name
    // in the table.
    const Row rows[] = {
        {"minTop", "mintop"}, {"IBminTop", "mintop"}, {"$minTop", "mintop"},  {"IB$Color", "color"},
        {"Tint", "color"},    {"colour", nullptr},    {"$IBminTop", nullptr}, {"ibmintop", nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        called.clear();
        const bool matched = qv::handleIBKey(QString::fromLatin1(row.key), table);
        // The return value tells whether an entry matched, and a match runs exactly one callback.
        EXPECT_EQ(matched, row.callback != nullptr);
        if (row.callback)
            EXPECT_EQ(called, QStringList{QString::fromLatin1(row.callback)});
        else
            EXPECT_TRUE(called.isEmpty());
    }
}

#include "CoercionTest.moc"
