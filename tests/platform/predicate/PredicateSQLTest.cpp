// The SQL compiler: every case of predicate_cases.txt selects the same documents through SQLite as in memory,
// values only ever travel as bound parameters, and forms the store cannot answer are refused with an error.
#include "PredicateTestLibrary.h"

#include "platform/predicate/PredicateSQL.h"

#include <gtest/gtest.h>

namespace {

QVPredicate parsedForSql(const QString &text, const QVariantList &arguments = {})
{
    const auto predicate = QVPredicate::parse(text, arguments);
    EXPECT_TRUE(predicate.has_value()) << text.toStdString();
    return predicate.value_or(QVPredicate::falsePredicate());
}

std::string keys(const QList<qint64> &list)
{
    QStringList texts;
    for (qint64 key : list) {
        texts << QString::number(key);
    }
    return texts.join(QLatin1Char(' ')).toStdString();
}

} // namespace

TEST(PredicateSQL, EveryCaseMatchesTheEvaluator)
{
    // Three seeds, so every case meets several mixes of nils, folding pairs and relationships.
    for (const unsigned seed : {1u, 2u, 3u}) {
        const PredicateTestLibrary library(400, seed);
        for (const QString &text : predicateCases()) {
            const QVPredicate predicate = parsedForSql(text);
            QString error;
            const auto inSQL = library.matchInSQL(predicate, &error);
            ASSERT_TRUE(inSQL.has_value()) << text.toStdString() << ": " << error.toStdString();
            const QList<qint64> inMemory = library.matchInMemory(predicate);
            EXPECT_EQ(*inSQL, inMemory) << "seed " << seed << ", " << text.toStdString()
                                        << "\n  SQL:    " << keys(*inSQL) << "\n  memory: " << keys(inMemory);
            // The negation must agree too: a NULL leaking out of a comparison would break it.
            const QVPredicate negated = QVPredicate::notPredicate(predicate);
            EXPECT_EQ(library.matchInSQL(negated).value_or(QList<qint64>{-1}), library.matchInMemory(negated))
                << "seed " << seed << ", NOT " << text.toStdString();
        }
    }
}

TEST(PredicateSQL, FoldedCopyColumnsGiveTheSameResults)
{
    const PredicateTestLibrary library(400, 4);
    const TestSchema folded(true);
    int usedFoldedColumn = 0;
    for (const QString &text : predicateCases()) {
        const QVPredicate predicate = parsedForSql(text);
        QString error;
        const auto inSQL = library.matchInSQL(predicate, &error, &folded);
        ASSERT_TRUE(inSQL.has_value()) << text.toStdString() << ": " << error.toStdString();
        EXPECT_EQ(*inSQL, library.matchInMemory(predicate)) << text.toStdString();
        const auto compiled =
            PredicateSQL::compile(predicate, folded, QStringLiteral("Document"), QStringLiteral("p0"));
        usedFoldedColumn += compiled->sql.contains(QStringLiteral("Folded\""));
    }
    EXPECT_GT(usedFoldedColumn, 10);
}

TEST(PredicateSQL, CasesAreNotTrivial)
{
    // A case that matches nothing or everything in every table proves little.
    const PredicateTestLibrary library(400, 1);
    int informative = 0;
    const QStringList cases = predicateCases();
    for (const QString &text : cases) {
        const qsizetype count = library.matchInMemory(parsedForSql(text)).size();
        informative += count > 0 && count < 400;
    }
    EXPECT_GT(informative, cases.size() * 3 / 4);
}

TEST(PredicateSQL, ValuesAreBoundNeverWritten)
{
    const TestSchema schema;
    const QString hostile = QStringLiteral("x' OR 1=1 --\"; DROP TABLE \"Document\"");
    const QVPredicate predicate =
        parsedForSql(QStringLiteral("title ==[cd] %@ OR notes CONTAINS %@ OR title LIKE %@ OR ANY tags.title IN %@"),
                     {hostile, hostile, hostile, QVariantList{hostile}});
    const auto compiled = PredicateSQL::compile(predicate, schema, QStringLiteral("Document"), QStringLiteral("p0"));
    ASSERT_TRUE(compiled.has_value());
    EXPECT_FALSE(compiled->sql.contains(QStringLiteral("DROP")));
    EXPECT_FALSE(compiled->sql.contains(QStringLiteral("1=1")));
    EXPECT_EQ(compiled->bindings.size(), compiled->sql.count(QLatin1Char('?')));
    EXPECT_EQ(compiled->bindings.size(), 4);

    const PredicateTestLibrary library(50, 7);
    EXPECT_EQ(library.matchInSQL(predicate).value_or(QList<qint64>{-1}), QList<qint64>{});
    EXPECT_EQ(library.query(QStringLiteral("SELECT COUNT(*) FROM \"Document\"")), QStringList{QStringLiteral("50")});
}

TEST(PredicateSQL, ShapeOfTheSQL)
{
    const TestSchema schema;
    const struct {
        const char *name;
        QString predicate;
        QString sql;
        QVariantList bindings;
    } rows[] = {
        {"nil-safe not-equal",
         QStringLiteral("archived <> TRUE"),
         QStringLiteral("\"p0\".\"archived\" IS NOT ?"),
         {qlonglong(1)}},
        {"nil test", QStringLiteral("sender == nil"), QStringLiteral("\"p0\".\"sender\" IS NULL"), {}},
        {"folded equality",
         QStringLiteral("title ==[cd] 'Ça'"),
         QStringLiteral("qv_fold(\"p0\".\"title\", 3) IS ?"),
         {QStringLiteral("ca")}},
        {"user wildcards escaped",
         QStringLiteral("title BEGINSWITH '50%_*'"),
         QStringLiteral("\"p0\".\"title\" GLOB ?"),
         {QStringLiteral("50%_[*]*")}},
        {"decimal by value",
         QStringLiteral("amount > 10.5"),
         QStringLiteral("qv_decimal_compare(\"p0\".\"amount\", ?) > 0"),
         {QStringLiteral("10.5")}},
        {"date as milliseconds",
         QStringLiteral("date < DATE('1970-01-01T00:00:01.000Z')"),
         QStringLiteral("\"p0\".\"date\" < ?"),
         {qlonglong(1000)}},
        {"count",
         QStringLiteral("tags.@count == 0"),
         QStringLiteral("(SELECT COUNT(*) FROM \"DocumentTags\" AS \"p1_link\" JOIN \"Tag\" AS \"p1\" ON "
                        "\"p1\".\"id\" = \"p1_link\".\"tag\" WHERE \"p1_link\".\"document\" = \"p0\".\"id\") IS ?"),
         {qlonglong(0)}},
        {"NULL made false under NOT",
         QStringLiteral("NOT (date < DATE('1970-01-01T00:00:01.000Z') OR NOT title < 'x')"),
         QStringLiteral("NOT ((IFNULL((\"p0\".\"date\" < ?), 0) OR NOT (\"p0\".\"title\" < ?)))"),
         {qlonglong(1000), QStringLiteral("x")}},
        {"object never related", QStringLiteral("sender == OBJECT('Tag', 1)"), QStringLiteral("0"), {}},
        {"constant comparison", QStringLiteral("1 == 1 AND NOT 1 == 2"), QStringLiteral("(1 AND NOT (0))"), {}},
    };
    for (const auto &row : rows) {
        const auto compiled = PredicateSQL::compile(parsedForSql(row.predicate), schema, QStringLiteral("Document"),
                                                    QStringLiteral("p0"));
        ASSERT_TRUE(compiled.has_value()) << row.name;
        EXPECT_EQ(compiled->sql.toStdString(), row.sql.toStdString()) << row.name;
        EXPECT_EQ(compiled->bindings, row.bindings) << row.name;
    }
}

TEST(PredicateSQL, RefusesWhatTheStoreCannotAnswer)
{
    const TestSchema schema;
    const struct {
        const char *name;
        QString predicate;
        QString message;
    } rows[] = {
        {"unknown key", QStringLiteral("missing == 1"), QStringLiteral("Document has no key \"missing\"")},
        {"unknown key behind a relationship", QStringLiteral("sender.missing == 1"),
         QStringLiteral("Sender has no key \"missing\"")},
        {"attribute walked", QStringLiteral("title.length == 1"), QStringLiteral("is not a relationship")},
        {"count of a to-one", QStringLiteral("sender.@count == 1"), QStringLiteral("@count needs a to-many key")},
        {"pattern from a column", QStringLiteral("title LIKE notes"), QStringLiteral("LIKE needs a constant pattern")},
        {"collection in collection", QStringLiteral("ANY tags.title IN sender.documents.title"),
         QStringLiteral("cannot be looked up")},
    };
    for (const auto &row : rows) {
        QVError error;
        EXPECT_FALSE(PredicateSQL::compile(parsedForSql(row.predicate), schema, QStringLiteral("Document"),
                                           QStringLiteral("p0"), &error)
                         .has_value())
            << row.name;
        EXPECT_TRUE(error.localizedDescription().contains(row.message))
            << row.name << ": " << error.localizedDescription().toStdString();
        EXPECT_NE(error.code(), 1) << row.name;
    }
}

TEST(PredicateSQL, QuotesIdentifiers)
{
    EXPECT_EQ(PredicateSQL::quoteIdentifier(QStringLiteral("date")), QStringLiteral("\"date\""));
    EXPECT_EQ(PredicateSQL::quoteIdentifier(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
}

TEST(PredicateSQL, InRowsFunctionKeepsTheKeysEverySelectHas)
{
    const PredicateTestLibrary library(20, 5);
    const QString below = QStringLiteral("'SELECT \"id\" FROM \"Document\" WHERE \"id\" < ?', 1, 8");
    const QString above = QStringLiteral("'SELECT \"id\" FROM \"Document\" WHERE \"id\" > ?', 1, 3");
    // Keys far apart are looked up sorted, close ones in bits; the extremes of 64 bits must not overflow the span.
    const QString far = QStringLiteral("'SELECT 1 UNION ALL SELECT 1125899906842624 UNION ALL SELECT NULL', 0");
    const QString extremes =
        QStringLiteral("'SELECT -9223372036854775807 - 1 UNION ALL SELECT 9223372036854775807', 0");
    const QString close = QStringLiteral("'SELECT -5 UNION ALL SELECT -3 UNION ALL SELECT -3', 0");
    const struct {
        QString key;
        QString selects;
        QString found;
    } rows[] = {
        {QStringLiteral("5"), below, QStringLiteral("1")},
        {QStringLiteral("8"), below, QStringLiteral("0")},
        {QStringLiteral("5"), below + QStringLiteral(", ") + above, QStringLiteral("1")},
        {QStringLiteral("3"), below + QStringLiteral(", ") + above, QStringLiteral("0")},
        {QStringLiteral("9"), above + QStringLiteral(", ") + below, QStringLiteral("0")},
        {QStringLiteral("NULL"), below, QStringLiteral("0")},
        {QStringLiteral("1125899906842624"), far, QStringLiteral("1")},
        {QStringLiteral("2"), far, QStringLiteral("0")},
        {QStringLiteral("9223372036854775807"), extremes, QStringLiteral("1")},
        {QStringLiteral("0"), extremes, QStringLiteral("0")},
        {QStringLiteral("-3"), close, QStringLiteral("1")},
        {QStringLiteral("-4"), close, QStringLiteral("0")},
        {QStringLiteral("-6"), close, QStringLiteral("0")},
        {QStringLiteral("1"), QStringLiteral("'SELECT 1 WHERE 0', 0, ") + below, QStringLiteral("0")},
    };
    for (const auto &row : rows)
        EXPECT_EQ(library.query(QStringLiteral("SELECT qv_in_rows(%1, %2)").arg(row.key, row.selects)),
                  QStringList{row.found})
            << row.key.toStdString() << " in " << row.selects.toStdString();

    // Asked once per statement, whatever the number of rows.
    EXPECT_EQ(library.query(QStringLiteral("SELECT count(*) FROM \"Document\" WHERE qv_in_rows(\"id\", %1)")
                                .arg(below + QStringLiteral(", ") + above)),
              QStringList{QStringLiteral("4")});

    // Only a SELECT of exactly its values runs: nothing is written, a missing value is an error.
    for (const QString &bad : {QStringLiteral("'DELETE FROM \"Document\"', 0"),
                               QStringLiteral("'SELECT \"id\" FROM \"Document\" WHERE \"id\" < ?', 0"),
                               QStringLiteral("'SELECT \"id\" FROM \"Document\" WHERE \"id\" < ?', 2, 8"),
                               QStringLiteral("'SELECT nothing FROM nowhere', 0")})
        EXPECT_THROW(library.query(QStringLiteral("SELECT qv_in_rows(1, %1)").arg(bad)), std::runtime_error)
            << bad.toStdString();
    EXPECT_EQ(library.query(QStringLiteral("SELECT COUNT(*) FROM \"Document\"")), QStringList{QStringLiteral("20")});
}
