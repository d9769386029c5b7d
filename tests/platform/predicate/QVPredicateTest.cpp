// Parsing, the text form and structural equality of predicates.
#include "PredicateTestLibrary.h"

#include "platform/predicate/ObjectRef.h"
#include "platform/predicate/QVPredicate.h"

#include "kit/QVDecimal.h"

#include <QDateTime>
#include <QSize>

#include <gtest/gtest.h>

namespace {

// Reports a parse failure as a non-fatal expectation carrying the error text, then continues with
// the false predicate. Later checks therefore still run and fail visibly instead of throwing on an
// empty optional.
QVPredicate parsed(const QString &text, const QVariantList &arguments = {})
{
    QVError error;
    const auto predicate = QVPredicate::parse(text, arguments, &error);
    EXPECT_TRUE(predicate.has_value()) << text.toStdString() << ": " << error.localizedDescription().toStdString();
    return predicate.value_or(QVPredicate::falsePredicate());
}

// A stand-in for the store's object identifiers: converts to ObjectRef like the store's will.
struct FakeStoreID {
    // In the converter registered in TextForm, a row of zero becomes an empty ObjectRef, which the
    // "null store object is nil" row expects to print as nil.
    qint64 row = 0;
};

} // namespace

// Lets FakeStoreID be wrapped with QVariant::fromValue and be the source type of the converter
// registered in TextForm.
Q_DECLARE_METATYPE(FakeStoreID)

TEST(QVPredicate, EveryCaseReadsBackEqualFromItsTextForm)
{
    // Each case is parsed, printed and parsed again. The second parse must equal the first and
    // print the same text, so printing is stable after one round. The size floor keeps an empty or
    // truncated case list from letting the loop pass with nothing checked.
    const QStringList cases = predicateCases();
    ASSERT_GT(cases.size(), 150);
    for (const QString &text : cases) {
        const QVPredicate predicate = parsed(text);
        const QString printed = predicate.toString();
        const QVPredicate again = parsed(printed);
        EXPECT_EQ(predicate, again) << text.toStdString() << " printed as " << printed.toStdString();
        EXPECT_EQ(again.toString(), printed) << text.toStdString();
    }
}

TEST(QVPredicate, TextForm)
{
    // Columns: a name streamed on failure, the text, the positional arguments consumed in order by
    // %K and %@, and the exact printed form. In the period row, the printed UTC instants are one
    // hour before the local midnights given, so that row expects local time to be one hour ahead
    // of UTC on those dates.
    const struct {
        const char *name;
        QString text;
        QVariantList arguments;
        QString expected;
    } rows[] = {
        {"not-equal written <>", QStringLiteral("archived <> TRUE"), {}, QStringLiteral("archived != TRUE")},
        {"keywords in any case",
         QStringLiteral("%@ in tags"),
         {QVariant::fromValue(ObjectRef(QStringLiteral("Tag"), 4))},
         QStringLiteral("OBJECT(\"Tag\", 4) IN tags")},
        {"key and value arguments",
         QStringLiteral("%K ==[cd] %@"),
         {QStringLiteral("title"), QStringLiteral("Café \"x\"")},
         QStringLiteral("title ==[cd] \"Café \\\"x\\\"\"")},
        {"period form",
         QStringLiteral("%K >= %@ AND %K < %@"),
         {QStringLiteral("date"), QDateTime(QDate(2018, 11, 1), QTime(0, 0)), QStringLiteral("date"),
          QDateTime(QDate(2019, 2, 1), QTime(0, 0))},
         QStringLiteral("date >= DATE(\"2018-10-31T23:00:00.000Z\") AND date < DATE(\"2019-01-31T23:00:00.000Z\")")},
        {"nested compounds keep parentheses",
         QStringLiteral("(a == 1 OR b == 2) AND NOT c == 3 AND d == nil"),
         {},
         QStringLiteral("(a == 1 OR b == 2) AND NOT (c == 3) AND d == nil")},
        {"operator spellings",
         QStringLiteral("a = 1 && b =< 2 || c => 3 AND !(d > 4)"),
         {},
         QStringLiteral("(a == 1 AND b <= 2) OR (c >= 3 AND NOT (d > 4))")},
        {"ANY and SOME",
         QStringLiteral("SOME tags.title BEGINSWITH[cd] 'x'"),
         {},
         QStringLiteral("ANY tags.title BEGINSWITH[cd] \"x\"")},
        {"numbers",
         QStringLiteral("a IN {1, -2, 2.50, 1e3, 12345678901234567890123, nil, NULL, YES, NO}"),
         {},
         QStringLiteral("a IN {1, -2, 2.5, 1000, 12345678901234567890123, nil, nil, TRUE, FALSE}")},
        {"argument types",
         QStringLiteral("a IN %@"),
         // One argument holding the list: a braced list of a list alone is read by clang as a copy of it.
         {QVariant(QVariantList{int(3), QVariant::fromValue(QVDecimal::fromString(u"0.10")), 0.25,
                                QVariant::fromValue(nullptr), QStringLiteral("s"), true})},
         QStringLiteral("a IN {3, 0.1, 0.25, nil, \"s\", TRUE}")},
        {"string list argument",
         QStringLiteral("title IN %@"),
         {QStringList{QStringLiteral("a"), QStringLiteral("b")}},
         QStringLiteral("title IN {\"a\", \"b\"}")},
        {"reserved word as key",
         QStringLiteral("#size == 1 AND #in.#any == 2"),
         {},
         QStringLiteral("#size == 1 AND #in.#any == 2")},
        {"count and SELF",
         QStringLiteral("tags.@count == 0 OR SELF == %@"),
         {QVariant::fromValue(ObjectRef(QStringLiteral("Document"), 7))},
         QStringLiteral("tags.@count == 0 OR SELF == OBJECT(\"Document\", 7)")},
        {"store identifier converted",
         QStringLiteral("sender == %@"),
         {QVariant::fromValue(FakeStoreID{42})},
         QStringLiteral("sender == OBJECT(\"Sender\", 42)")},
        {"null store object is nil",
         QStringLiteral("sender == %@"),
         {QVariant::fromValue(FakeStoreID{0})},
         QStringLiteral("sender == nil")},
        {"escapes",
         QStringLiteral("a == \"tab\\there\\nline \\u00e9\""),
         {},
         QStringLiteral("a == \"tab\\there\\nline é\"")},
        {"constant predicates",
         QStringLiteral("TRUEPREDICATE OR FALSEPREDICATE"),
         {},
         QStringLiteral("TRUEPREDICATE OR FALSEPREDICATE")},
    };
    // Registered before the loop so both FakeStoreID rows convert while parsing. A nonzero row
    // becomes OBJECT("Sender", row); zero becomes an empty ObjectRef, printed as nil. QMetaType
    // converters are process-wide, so this one stays registered for later tests.
    QMetaType::registerConverter<FakeStoreID, ObjectRef>(
        [](const FakeStoreID &id) { return id.row ? ObjectRef(QStringLiteral("Sender"), id.row) : ObjectRef(); });
    for (const auto &row : rows) {
        // Only the printed text is compared. The earlier round-trip test covers reading it back.
        EXPECT_EQ(parsed(row.text, row.arguments).toString(), row.expected) << row.name;
    }
}

TEST(QVPredicate, StructuralEquality)
{
    // Spelling (= and &&) and quote style do not matter. Decimals compare by value, so 12.50
    // equals the 12.5 argument, and 1000.0 equals 1000. An AND of a single operand collapses to
    // that operand.
    EXPECT_EQ(parsed(QStringLiteral("a == 1 AND b == 'x'")), parsed(QStringLiteral("a = 1 && b == \"x\"")));
    EXPECT_EQ(parsed(QStringLiteral("amount == 12.50")),
              parsed(QStringLiteral("amount == %@"), {QVariant::fromValue(QVDecimal::fromString(u"12.5"))}));
    EXPECT_EQ(parsed(QStringLiteral("a == 1000.0")), parsed(QStringLiteral("a == 1000")));
    EXPECT_EQ(QVPredicate::andPredicate({parsed(QStringLiteral("a == 1"))}), parsed(QStringLiteral("a == 1")));

    // Type is part of equality: 1, TRUE and '1' are three different values. The [c] and [cd]
    // option sets also differ, and so does an ANY modifier.
    EXPECT_NE(parsed(QStringLiteral("a == 1")), parsed(QStringLiteral("a == TRUE")));
    EXPECT_NE(parsed(QStringLiteral("a == 1")), parsed(QStringLiteral("a == '1'")));
    EXPECT_NE(parsed(QStringLiteral("a ==[c] 'x'")), parsed(QStringLiteral("a ==[cd] 'x'")));
    EXPECT_NE(parsed(QStringLiteral("ANY a == 'x'")), parsed(QStringLiteral("a == 'x'")));
    // Parenthesised grouping is kept in the tree, so an AND nested inside an AND differs from the
    // flat three-operand AND.
    EXPECT_NE(parsed(QStringLiteral("(a == 1 AND b == 1) AND c == 1")),
              parsed(QStringLiteral("a == 1 AND b == 1 AND c == 1")));
    // Dates compare by instant to the millisecond: 1000 and 1001 ms differ. The same 1000 ms
    // instant given with a UTC offset of 3600 s still compares equal, so the offset is not part of
    // equality.
    EXPECT_NE(parsed(QStringLiteral("date >= %@"), {QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC)}),
              parsed(QStringLiteral("date >= %@"), {QDateTime::fromMSecsSinceEpoch(1001, Qt::UTC)}));
    EXPECT_EQ(parsed(QStringLiteral("date >= %@"), {QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC)}),
              parsed(QStringLiteral("date >= %@"), {QDateTime::fromMSecsSinceEpoch(1000, Qt::OffsetFromUTC, 3600)}));
}

TEST(QVPredicate, ParseErrorsSayWhatIsWrong)
{
    // The message column is a fragment that must appear in the error text, not the whole text. The
    // two depth rows show that 300 parentheses and 100000 NOTs both exceed the limit, so negation
    // counts toward nesting as well as grouping.
    const struct {
        const char *name;
        QString text;
        QVariantList arguments;
        QString message;
    } rows[] = {
        {"empty", QString(), {}, QStringLiteral("expression expected")},
        {"missing operand", QStringLiteral("a =="), {}, QStringLiteral("expression expected")},
        {"missing operator", QStringLiteral("a b"), {}, QStringLiteral("operator expected")},
        {"unbalanced", QStringLiteral("(a == 1"), {}, QStringLiteral("\")\" expected")},
        {"trailing text", QStringLiteral("a == 1 b"), {}, QStringLiteral("unexpected \"b\"")},
        {"unterminated string", QStringLiteral("a == 'x"), {}, QStringLiteral("unterminated string")},
        {"too few arguments", QStringLiteral("a == %@"), {}, QStringLiteral("too few arguments")},
        {"arguments left over", QStringLiteral("a == 1"), {1}, QStringLiteral("1 arguments given, 0 used")},
        {"key argument not text", QStringLiteral("%K == 1"), {1}, QStringLiteral("%K needs a key path text")},
        {"key argument with SQL",
         QStringLiteral("%K == 1"),
         {QStringLiteral("a\" OR 1=1 --")},
         QStringLiteral("is not a key path")},
        {"unknown format", QStringLiteral("a == %d"), {1}, QStringLiteral("only %K and %@")},
        {"IN needs a list", QStringLiteral("a IN 3"), {}, QStringLiteral("IN needs a collection")},
        {"unsupported ALL", QStringLiteral("ALL tags.title == 'x'"), {}, QStringLiteral("not supported")},
        {"unsupported MATCHES", QStringLiteral("a MATCHES 'x'"), {}, QStringLiteral("not supported")},
        {"unknown option", QStringLiteral("a ==[n] 'x'"), {}, QStringLiteral("unknown option")},
        {"count in the middle", QStringLiteral("tags.@count.x == 1"), {}, QStringLiteral("@count must end")},
        {"count alone", QStringLiteral("@count == 1"), {}, QStringLiteral("@count needs a key")},
        {"ANY on a constant", QStringLiteral("ANY 3 == 3"), {}, QStringLiteral("ANY needs a key path")},
        {"argument of unusable type",
         QStringLiteral("a == %@"),
         {QVariant(QSize(1, 2))},
         QStringLiteral("cannot be compared")},
        {"bad date", QStringLiteral("date > DATE('yesterday')"), {}, QStringLiteral("ISO 8601")},
        {"reserved word as key", QStringLiteral("and == 1"), {}, QStringLiteral("key expected")},
        {"nested too deep",
         QString(300, QLatin1Char('(')) + QStringLiteral("a == 1") + QString(300, QLatin1Char(')')),
         {},
         QStringLiteral("nested deeper than 256 levels")},
        {"negated too deep",
         QStringLiteral("NOT ").repeated(100000) + QStringLiteral("a == 1"),
         {},
         QStringLiteral("nested deeper than 256 levels")},
        {"malformed number", QStringLiteral("a == 12abc"), {}, QStringLiteral("malformed number")},
    };
    for (const auto &row : rows) {
        QVError error;
        // Every row must fail with an error in the predicate error domain whose description
        // contains the row's fragment. The code must not be 1.
        EXPECT_FALSE(QVPredicate::parse(row.text, row.arguments, &error).has_value()) << row.name;
        EXPECT_EQ(error.domain(), QVError::kDomain) << row.name;
        EXPECT_NE(error.code(), 1) << row.name;
        EXPECT_TRUE(error.localizedDescription().contains(row.message))
            << row.name << ": " << error.localizedDescription().toStdString();
    }
}

// Each cut runs from length 0, the empty text that the error table shows fails, up to one
// character short of the full case.
TEST(QVPredicate, CutTextsFailCleanly)
{
    // Every case cut at every position: either a predicate that prints and reads back, or an error, never a crash.
    int failures = 0;
    for (const QString &text : predicateCases()) {
        for (qsizetype length = 0; length < text.size(); ++length) {
            QVError error;
            const auto predicate = QVPredicate::parse(text.left(length), {}, &error);
            if (!predicate) {
                ++failures;
                EXPECT_FALSE(error.localizedDescription().isEmpty());
                continue;
            }
            // A cut that does parse must round-trip: parsing its printed form gives an equal
            // optional.
            EXPECT_EQ(QVPredicate::parse(predicate->toString()), predicate) << text.left(length).toStdString();
        }
    }
    // Checks that the loop really reached the failure path many times, not only prefixes that
    // happened to parse.
    EXPECT_GT(failures, 1000);
}
