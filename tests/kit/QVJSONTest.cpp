/*
 * Exercises the JSON helpers in qv and the QVEJSON coder against Qt variant trees. qv::fromJSON
 * reads text into maps and lists. qv::jsonObject turns dates, decimals, booleans and integers into
 * JSON-ready forms, and qv::toJSON/toJSONData write that tree. The streaming appendJSONData is
 * checked byte for byte against that tree path on the same inputs. QVEJSON wraps dates, decimals
 * and bytes in single-member maps keyed "$dt", "$dn" and "$by", reads them back, and shares the
 * sample values built by the helpers in the anonymous namespace.
 */
#include "kit/QVJSON.h"
#include "kit/Coercion.h"
#include "kit/QVDecimal.h"
#include "kit/QVEJSON.h"

#include <QSet>
#include <QTimeZone>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A QVariant holding nullptr, the form JSON null takes here; it differs from an invalid QVariant,
// which the writers reject and the readers return on failure.
QVariant nullObject()
{
    return QVariant::fromValue(nullptr);
}

// Checks the type id because an invalid QVariant also reports isNull; only the nullptr form counts
// as JSON null.
bool isNullObject(const QVariant &value)
{
    return value.typeId() == QMetaType::Nullptr;
}

QDateTime sampleDate()
{
    return QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 678), QTimeZone::utc());
}

// One member of each kind that needs handling when written: a date, a decimal with a trailing zero
// (QVEJSON writes it as 12.5), raw bytes, non-ASCII text, a plain integer and a null. QVariantMap
// keeps keys sorted, which fixes the order in the expected JSON text.
QVariantMap edgeCaseObject()
{
    return QVariantMap{{QStringLiteral("date"), sampleDate()},
                       {QStringLiteral("decimal"), QVariant::fromValue(QVDecimal::fromString(u"12.50"))},
                       {QStringLiteral("bytes"), QByteArray("\x01\x02\x03", 3)},
                       {QStringLiteral("text"), QStringLiteral("Grüße")},
                       {QStringLiteral("number"), 7},
                       {QStringLiteral("nothing"), nullObject()}};
}

} // namespace

TEST(QVJSON, ReadsObjectsAndArraysOnly)
{
    // Only an object or array is accepted at the top level; inside it numbers, strings, null,
    // booleans and nested objects are all read.
    const QVariant object = qv::fromJSON(QStringLiteral(R"({"a":[1,2.5,"x",null,true],"b":{"c":"ü"}})"));
    ASSERT_EQ(object.typeId(), QMetaType::QVariantMap);
    const QVariantList a = object.toMap().value(QStringLiteral("a")).toList();
    ASSERT_EQ(a.size(), 5);
    // An integral JSON number must convert losslessly to qint64, while 2.5 stays a double.
    EXPECT_EQ(a.at(0).toLongLong(), 1);
    EXPECT_DOUBLE_EQ(a.at(1).toDouble(), 2.5);
    // JSON null comes back as the nullptr variant, not as an invalid QVariant.
    EXPECT_TRUE(isNullObject(a.at(3)));
    EXPECT_EQ(a.at(4).typeId(), QMetaType::Bool);
    EXPECT_EQ(object.toMap().value(QStringLiteral("b")).toMap().value(QStringLiteral("c")), QStringLiteral("ü"));
    // The byte-array overload reads the same grammar from UTF-8 data. The loop after it covers a
    // bare number and a bare string, which are valid JSON but not objects or arrays, plus empty,
    // truncated, trailing-comma, trailing-text and non-UTF-8 input.
    EXPECT_EQ(qv::fromJSON(QByteArray("[1]")).toList().size(), 1);

    // Nil, never a crash or a partial value.
    for (const char *bad : {"42", "\"text\"", "", "{", "[1,]", "{\"a\":1} x", "\xff\xfe"})
        EXPECT_FALSE(qv::fromJSON(QByteArray(bad)).isValid()) << bad;
}

TEST(QVJSON, JsonObjectForms)
{
    // Dates become ISO 8601 text in UTC with three fractional digits and a Z suffix.
    EXPECT_EQ(qv::jsonObject(sampleDate()), QStringLiteral("2024-01-02T03:04:05.678Z"));
    // A date in another zone is written in UTC.
    const QDateTime berlin(QDate(2024, 7, 1), QTime(12, 0), QTimeZone("Europe/Berlin"));
    // Berlin is UTC+2 in July, so 12:00 local time is written as 10:00:00.000Z.
    EXPECT_EQ(qv::jsonObject(berlin), QStringLiteral("2024-07-01T10:00:00.000Z"));
    // A decimal becomes its exact text rather than a double, so -0.07 keeps its digits.
    EXPECT_EQ(qv::jsonObject(QVariant::fromValue(QVDecimal::fromString(u"-0.07"))), QStringLiteral("-0.07"));
    // Booleans and integers both become doubles; true maps to 1.0, which is why the written array
    // at the end of this test reads [1,3].
    EXPECT_EQ(qv::jsonObject(true).typeId(), QMetaType::Double);
    EXPECT_EQ(qv::jsonObject(true).toDouble(), 1.0);
    EXPECT_EQ(qv::jsonObject(3).typeId(), QMetaType::Double);
    EXPECT_TRUE(isNullObject(qv::jsonObject(nullObject())));
    // A type with no JSON form, such as a set or raw bytes, is not rejected: it becomes a string
    // beginning with ERROR:.
    EXPECT_TRUE(qv::jsonObject(QVariant::fromValue(QSet<QString>{QStringLiteral("a")}))
                    .toString()
                    .startsWith(QStringLiteral("ERROR:")));
    EXPECT_TRUE(qv::jsonObject(QByteArray("x")).toString().startsWith(QStringLiteral("ERROR:")));

    // Conversion recurses through maps and lists, so a date two levels down is turned into text as
    // well.
    const QVariantMap nested =
        qv::jsonObject(QVariantMap{{QStringLiteral("list"), QVariantList{sampleDate(), true}}}).toMap();
    EXPECT_EQ(nested.value(QStringLiteral("list")).toList().at(0), QStringLiteral("2024-01-02T03:04:05.678Z"));
    // YES is written as 1, not true.
    EXPECT_EQ(qv::toJSON(qv::jsonObject(QVariantList{true, 3})), QStringLiteral("[1,3]"));
}

TEST(QVJSON, WritesCompactAndPretty)
{
    const QVariantMap value{{QStringLiteral("b"), QVariantList{1, QStringLiteral("x y")}},
                            {QStringLiteral("a"), nullObject()}};
    // Keys come out in sorted order and there is no whitespace between tokens.
    EXPECT_EQ(qv::toJSON(value), QStringLiteral(R"({"a":null,"b":[1,"x y"]})"));
    // The pretty writer returns nullopt on failure like the compact one; here it must succeed and
    // span several lines.
    const std::optional<QString> pretty = qv::toJSONPretty(value);
    ASSERT_TRUE(pretty);
    EXPECT_TRUE(pretty->contains(u'\n'));
    // Reading the pretty text back and writing it compactly must reproduce the compact form, so
    // the two differ only in layout.
    EXPECT_EQ(qv::toJSON(qv::fromJSON(*pretty)), qv::toJSON(value));
    EXPECT_EQ(qv::toJSONData(QStringLiteral("Grüße")), QByteArray("\"Grüße\""));
}

TEST(QVJSON, RefusesWhatJsonCannotCarry)
{
    // QJsonDocument would write these as null without a word.
    EXPECT_FALSE(qv::toJSONData(QVariantList{std::nan("")}));
    // An infinity inside a map fails the whole call just as a NaN in a list does.
    EXPECT_FALSE(qv::toJSONData(QVariantMap{{QStringLiteral("x"), HUGE_VAL}}));
    // A QDateTime has no JSON form of its own; unless qv::jsonObject converts it first, the writer
    // refuses it.
    EXPECT_FALSE(qv::toJSONData(QVariantList{sampleDate()}));
    // An invalid QVariant at the top level gives no document at all.
    EXPECT_FALSE(qv::toJSONData(QVariant()));
}

// The streaming writer against the tree writer it stands in for: the same bytes, and failing where it fails.
TEST(QVJSON, AppendsWhatTheTreeWriterWrites)
{
    // Every UTF-16 code unit is written once with a trailing a. That includes controls, quote,
    // backslash and unpaired surrogates, so both writers must escape or pass through each unit the
    // same way.
    QVariantList texts;
    for (char32_t unit = 0; unit <= 0xffff; ++unit)
        texts.append(QString(QChar(char16_t(unit))) + QStringLiteral("a"));
    const QChar high(char16_t(0xd83d)), low(char16_t(0xde00));
    // Surrogate pairs in order, reversed, with an extra high surrogate and alone, then the
    // characters JSON must escape plus U+2028, and an empty string.
    for (const QString &text : {QString(high) + low, QString(low) + high, QString(high) + high + low, QString(high),
                                QStringLiteral("Grüße \"ok\"\\ \u2028 tab\there"), QString()})
        texts.append(text);

    QVariantList numbers;
    // Doubles around 2^53 (9007199254740992), where integers stop being exact, plus signed zero,
    // the smallest subnormal 5e-324 and large exponents. They check that number formatting agrees
    // to the last digit.
    for (const double number : {0.0, -0.0, 1.0, -1.0, 1e6, 1e15, 9007199254740992.0, 9007199254740994.0, 1e16, -1e16,
                                1e20, 0.1, 1e-7, 5e-324, 123.456, -2.5, 1e300})
        numbers.append(number);
    // Integer extremes, unsigned values, booleans and a float go through whatever conversion
    // jsonObject applies, and the streamed bytes must match its result.
    numbers << std::numeric_limits<qint64>::max() << std::numeric_limits<qint64>::min()
            << std::numeric_limits<quint64>::max() << 7 << 7u << true << false << 1.5f;

    QVariantHash hash{{QStringLiteral("b"), 1}, {QStringLiteral("a"), QVariantList{}}};
    // A tree mixing a hash, a string list, an empty map, awkward values (an invalid date, a NaN
    // decimal, a set, a URL) and a key that needs escaping; both writers must agree on every one.
    const QVariantMap nested{
        {QStringLiteral("object"), edgeCaseObject()},
        {QStringLiteral("hash"), hash},
        {QStringLiteral("strings"), QStringList{QStringLiteral("x"), QStringLiteral("é")}},
        {QStringLiteral("empty"), QVariantMap{}},
        {QStringLiteral("invalidDate"), QDateTime()},
        {QStringLiteral("nan decimal"), QVariant::fromValue(QVDecimal::notANumber())},
        {QStringLiteral("unknown"), QVariant::fromValue(QSet<QString>{QStringLiteral("a")})},
        {QStringLiteral("url"), QUrl(QStringLiteral("https://example.com/a b"))},
        {QStringLiteral("k\u00e9y \"q\""), QVariantList{nullObject(), sampleDate(), QVariantList{}}}};

    for (const QVariant &value : {QVariant(texts), QVariant(numbers), QVariant(nested), QVariant(QStringLiteral("x")),
                                  QVariant(42), QVariant(nullObject())}) {
        // The buffer starts non-empty to show that appendJSONData appends after existing bytes
        // instead of replacing them.
        QByteArray streamed("prefix");
        ASSERT_TRUE(qv::appendJSONData(streamed, value));
        // The reference is the two-step tree path: convert with jsonObject, then write.
        const std::optional<QByteArray> tree = qv::toJSONData(qv::jsonObject(value));
        ASSERT_TRUE(tree);
        EXPECT_EQ(streamed, "prefix" + *tree);
    }
    // Values neither path can write: NaN, infinity, and an invalid QVariant nested or at the top;
    // both must report failure.
    for (const QVariant &value :
         {QVariant(QVariantList{std::nan("")}), QVariant(QVariantMap{{QStringLiteral("x"), HUGE_VAL}}),
          QVariant(QVariantList{1, QVariant()}), QVariant()}) {
        QByteArray streamed;
        EXPECT_FALSE(qv::appendJSONData(streamed, value));
        EXPECT_FALSE(qv::toJSONData(qv::jsonObject(value)));
    }
}

TEST(QVJSON, AppendsWithNullsStrippedAsTheCopyWithout)
{
    const QVariantMap inner{{QStringLiteral("kept"), 1}, {QStringLiteral("gone"), nullObject()}};
    const QVariantHash hash{{QStringLiteral("stays"), nullObject()}};
    const QVariantMap map{{QStringLiteral("a"), nullObject()},
                          {QStringLiteral("inner"),
                           QVariantMap{{QStringLiteral("deeper"), inner}, {QStringLiteral("nothing"), nullObject()}}},
                          {QStringLiteral("list"), QVariantList{inner, nullObject()}},
                          {QStringLiteral("hash"), hash},
                          {QStringLiteral("onlyNull"), QVariantMap{{QStringLiteral("x"), nullObject()}}},
                          {QStringLiteral("z"), sampleDate()}};
    QByteArray streamed;
    // Nulls are dropped while the map is streamed, and the bytes must equal stripping a copy first
    // and then writing it.
    ASSERT_TRUE(qv::appendJSONDataWithNullsStripped(streamed, map));
    EXPECT_EQ(streamed, qv::toJSONData(qv::jsonObject(qv::copyWithNullsStripped(map))));
    // Stripping reaches into maps nested in maps, so gone disappears from inner under deeper.
    EXPECT_TRUE(streamed.contains(R"("deeper":{"kept":1})")) << streamed.constData();
    EXPECT_TRUE(streamed.contains(R"("list":[{"gone":null,"kept":1},null])")) << "maps inside lists keep theirs";
    EXPECT_TRUE(streamed.contains(R"("hash":{"stays":null})")) << "and so do hashes";
}

TEST(QVEJSON, WrapsDatesDecimalsAndBytes)
{
    // serializableObject returns a tree ready for plain JSON: wrapped values become single-member
    // maps, and null members of a map are dropped.
    const QVariantMap wrapped = QVEJSON::ejson().serializableObject(edgeCaseObject()).toMap();
    const QString date = wrapped.value(QStringLiteral("date")).toMap().value(QStringLiteral("$dt")).toString();
    EXPECT_EQ(date, QStringLiteral("2024-01-02T03:04:05.678Z"));
    // 24 characters: ten for the date, T, eight for the time, a dot, three digits of milliseconds
    // and Z.
    EXPECT_EQ(date.size(), 24);
    // The decimal's text is normalised, so 12.50 is written as 12.5.
    EXPECT_EQ(wrapped.value(QStringLiteral("decimal")).toMap().value(QStringLiteral("$dn")), QStringLiteral("12.5"));
    // The bytes 01 02 03 are Base64 encoded as AQID.
    EXPECT_EQ(wrapped.value(QStringLiteral("bytes")).toMap().value(QStringLiteral("$by")), QStringLiteral("AQID"));
    EXPECT_EQ(wrapped.value(QStringLiteral("text")), QStringLiteral("Grüße"));
    EXPECT_EQ(wrapped.value(QStringLiteral("number")), 7);
    EXPECT_FALSE(wrapped.contains(QStringLiteral("nothing")));

    const std::optional<QString> text = QVEJSON::toJSONShared(edgeCaseObject());
    ASSERT_TRUE(text);
    // toJSONShared writes compact text with sorted keys and without the null member.
    EXPECT_EQ(*text, QStringLiteral(R"({"bytes":{"$by":"AQID"},"date":{"$dt":"2024-01-02T03:04:05.678Z"},)"
                                    R"("decimal":{"$dn":"12.5"},"number":7,"text":"Grüße"})"));
}

TEST(QVEJSON, RoundTrip)
{
    // The shared coder writes bytes that its own reader turns back into the original types.
    const std::optional<QByteArray> data = QVEJSON::toJSONDataShared(edgeCaseObject());
    ASSERT_TRUE(data);
    const QVariantMap back = QVEJSON::fromJSONShared(*data).toMap();
    EXPECT_EQ(back.value(QStringLiteral("date")).toDateTime(), sampleDate());
    EXPECT_EQ(back.value(QStringLiteral("decimal")).value<QVDecimal>(), QVDecimal::fromString(u"12.5"));
    EXPECT_EQ(back.value(QStringLiteral("bytes")).toByteArray(), QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(back.value(QStringLiteral("text")), QStringLiteral("Grüße"));
    EXPECT_EQ(back.value(QStringLiteral("number")).toLongLong(), 7);
    // NaN decimals survive as "NaN".
    const QVariant nan = QVEJSON::fromJSONShared(*QVEJSON::toJSONShared(QVariant::fromValue(QVDecimal::notANumber())));
    EXPECT_TRUE(nan.value<QVDecimal>().isNaN());
}

TEST(QVEJSON, NotANumberUrlsAndFragments)
{
    const QVEJSON &coder = QVEJSON::ejson();
    // A NaN double as a map member is dropped like a null, leaving an empty map.
    const QVariantMap map = coder.serializableObject(QVariantMap{{QStringLiteral("x"), std::nan("")}}).toMap();
    EXPECT_TRUE(map.isEmpty());
    // In a list, a NaN becomes null in place while an explicit null is removed, so [NaN, 1, null]
    // ends as [null, 1].
    const QVariantList list = coder.serializableObject(QVariantList{std::nan(""), 1, nullObject()}).toList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(isNullObject(list.at(0)));
    EXPECT_TRUE(isNullObject(coder.serializableObject(std::nan(""))));
    EXPECT_EQ(coder.toJSON(std::nan("")), QStringLiteral("null"));
    // A URL is written as its encoded text, with the space becoming %20.
    EXPECT_EQ(coder.serializableObject(QUrl(QStringLiteral("https://example.com/a b"))),
              QStringLiteral("https://example.com/a%20b"));
    // Sets are written as arrays.
    EXPECT_EQ(coder.toJSON(QVariant::fromValue(QSet<QString>{QStringLiteral("a")})), QStringLiteral(R"(["a"])"));

    // Unlike qv::fromJSON, this reader accepts a bare number or a bare string at the top level.
    EXPECT_EQ(coder.fromJSON(QStringLiteral("42")).toLongLong(), 42);
    EXPECT_EQ(coder.fromJSON(QStringLiteral("\"x\"")), QStringLiteral("x"));
    // An invalid or null input, text holding more than one value, and unbalanced brackets all give
    // an invalid result.
    EXPECT_FALSE(coder.fromJSON(QVariant()).isValid());
    EXPECT_FALSE(coder.fromJSON(nullObject()).isValid());
    EXPECT_FALSE(coder.fromJSON(QStringLiteral("1,2")).isValid());
    EXPECT_FALSE(coder.fromJSON(QStringLiteral("1],[2")).isValid());
    EXPECT_FALSE(coder.fromJSON(QStringLiteral("nope")).isValid());
}

TEST(QVEJSON, OrdinaryAndUnreadableWrappersStayMaps)
{
    const QVEJSON &coder = QVEJSON::ejson();
    // Only keys beginning with a dollar sign are tags; a plain dt member stays a string.
    const QVariantMap plain = coder.fromJSON(QStringLiteral(R"({"dt":"2024-01-02T03:04:05.678Z"})")).toMap();
    EXPECT_EQ(plain.value(QStringLiteral("dt")).typeId(), QMetaType::QString);
    // A tag whose payload cannot be read (a date without a time, a comma decimal, Base64 with a
    // space) or an unknown tag leaves the map as it is instead of failing.
    for (const char *json : {R"({"$dt":"2024-01-02"})", R"({"$dn":"12,5"})", R"({"$by":"A Q"})", R"({"$zz":1})"}) {
        const QVariant value = coder.fromJSON(QString::fromUtf8(json));
        EXPECT_EQ(value.typeId(), QMetaType::QVariantMap) << json;
    }
    // Two members: not a wrapper, its members are read on.
    const QVariantMap two = coder.fromJSON(QStringLiteral(R"({"$dn":"1","a":{"$dn":"2"}})")).toMap();
    EXPECT_EQ(two.value(QStringLiteral("$dn")), QStringLiteral("1"));
    // The inner single-member map is still decoded, so a decimal 2 comes back there.
    EXPECT_EQ(two.value(QStringLiteral("a")).value<QVDecimal>(), QVDecimal(2));
    // A coder without wrappers leaves everything as it is.
    QVEJSON bare;
    EXPECT_EQ(bare.serializableObject(QByteArray("x")).typeId(), QMetaType::QByteArray);
}
