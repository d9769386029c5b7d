// In-memory evaluation: nil safety, folding, numbers of every kind, dates, relationships, ANY and @count.
#include "PredicateTestLibrary.h"

#include "platform/predicate/PredicateEvaluator.h"
#include "platform/predicate/TextFolding.h"

#include "kit/QVDecimal.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Wraps a QVDecimal, so the attribute compares as a decimal and not as a double.
QVariant dec(const char *text)
{
    return QVariant::fromValue(QVDecimal::fromString(QString::fromLatin1(text)));
}

// A UTC date at the given milliseconds since the epoch; ms(1000) is one second after it.
QVariant ms(qint64 value)
{
    return QDateTime::fromMSecsSinceEpoch(value, Qt::UTC);
}

// Four documents with hand-picked values; keys 1 to 4, named by their titles.
class Objects {
public:
    // Document 1 has every field and two tags, and document 2 has values chosen for folding and
    // signs. Document 3 has only a title, an amount beyond double precision and a sender, and
    // document 4 has nothing. Sender m_acme shares key 1 with tag m_office but belongs to another
    // entity.
    Objects()
    {
        m_office.m_attributes.insert(QStringLiteral("title"), QStringLiteral("Office"));
        m_travel.m_attributes.insert(QStringLiteral("title"), QStringLiteral("Reise"));
        m_acme.m_attributes.insert(QStringLiteral("title"), QStringLiteral("ACME Bäckerei"));
        add(1, QStringLiteral("Café"), dec("12.50"), 0.1, 3, true, ms(1000), &m_acme, {&m_office, &m_travel});
        add(2, QStringLiteral("STRASSE"), dec("-3"), 2.5, 0, false, ms(2000), nullptr, {&m_office});
        add(3, QStringLiteral("a*b?"), dec("12345678901234567890.123"), QVariant(), QVariant(), QVariant(), QVariant(),
            &m_acme, {});
        add(4, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), nullptr, {});
    }

    // Parses text and returns the keys of matching documents as strings, in insertion order 1 to
    // 4. A parse error comes back as a single entry, so it shows up in the failed comparison.
    QStringList match(const QString &text) const
    {
        QVError error;
        const auto predicate = QVPredicate::parse(text, {}, &error);
        if (!predicate) {
            return {QStringLiteral("parse error: ") + error.localizedDescription()};
        }
        QStringList names;
        for (const auto &document : m_documents) {
            if (predicate->evaluate(*document)) {
                names << QString::number(document->key());
            }
        }
        return names;
    }

private:
    void add(qint64 key, const QVariant &title, const QVariant &amount, const QVariant &rate, const QVariant &pages,
             const QVariant &archived, const QVariant &date, const TestObject *sender,
             const QList<const TestObject *> &tags)
    {
        // Each document is a Document entity with the given key, and attributes passed as an
        // invalid QVariant are the ones the rows read as nil.
        auto document = std::make_shared<TestObject>(QStringLiteral("Document"), key);
        document->m_attributes = {{QStringLiteral("title"), title},       {QStringLiteral("amount"), amount},
                                  {QStringLiteral("rate"), rate},         {QStringLiteral("pages"), pages},
                                  {QStringLiteral("archived"), archived}, {QStringLiteral("date"), date}};
        // A null sender is stored as it is, and the rows read it as a nil to-one.
        document->m_toOne.insert(QStringLiteral("sender"), sender);
        document->m_toMany.insert(QStringLiteral("tags"), tags);
        m_documents << document;
    }

    TestObject m_office{QStringLiteral("Tag"), 1};
    TestObject m_travel{QStringLiteral("Tag"), 2};
    TestObject m_acme{QStringLiteral("Sender"), 1};
    QList<std::shared_ptr<TestObject>> m_documents;
};

} // namespace

TEST(PredicateEvaluator, Table)
{
    // Each row lists the expected keys in document order, and an empty list means no document
    // matches. Document 3's amount is 12345678901234567890.123, which is above ...890.12 only when
    // compared as decimals.
    const struct {
        const char *name;
        QString predicate;
        QStringList matches;
    } rows[] = {
        {"nil equals nil", QStringLiteral("archived == nil"), {u"3"_s, u"4"_s}},
        {"nil is not TRUE", QStringLiteral("archived <> TRUE"), {u"2"_s, u"3"_s, u"4"_s}},
        {"NOT of a nil comparison", QStringLiteral("NOT archived == TRUE"), {u"2"_s, u"3"_s, u"4"_s}},
        {"ordering with nil is false both ways",
         QStringLiteral("pages < 1 OR NOT pages >= 1"),
         {u"2"_s, u"3"_s, u"4"_s}},
        {"boolean against integers", QStringLiteral("archived == 1 OR archived == 0.0"), {u"1"_s, u"2"_s}},
        {"decimal by value", QStringLiteral("amount == 12.5"), {u"1"_s}},
        {"decimal ordering past double precision", QStringLiteral("amount > 12345678901234567890.12"), {u"3"_s}},
        {"decimal against integer", QStringLiteral("amount < 0"), {u"2"_s}},
        {"double against decimal", QStringLiteral("rate == 0.1"), {u"1"_s}},
        {"integer against decimal", QStringLiteral("pages > 2.99"), {u"1"_s}},
        {"dates by millisecond", QStringLiteral("date >= DATE(\"1970-01-01T00:00:01.000Z\")"), {u"1"_s, u"2"_s}},
        {"date against a number never matches", QStringLiteral("date == 1000"), {}},
        {"strings against numbers never match", QStringLiteral("title == 5 OR title < 5"), {}},
        {"case folding", QStringLiteral("title ==[c] 'café'"), {u"1"_s}},
        {"diacritics only", QStringLiteral("title ==[d] 'Cafe' OR title ==[d] 'cafe'"), {u"1"_s}},
        {"sharp s folds to ss", QStringLiteral("title ==[c] 'straße'"), {u"2"_s}},
        {"contains needs a string", QStringLiteral("amount CONTAINS '1'"), {}},
        {"empty needle", QStringLiteral("title BEGINSWITH ''"), {u"1"_s, u"2"_s, u"3"_s}},
        {"like wildcards", QStringLiteral("title LIKE 'a?b*'"), {u"3"_s}},
        {"like escapes", QStringLiteral("title LIKE 'a\\\\*b\\\\?' OR title LIKE 'a\\\\?*'"), {u"3"_s}},
        {"to-one attribute", QStringLiteral("sender.title BEGINSWITH[cd] 'acme bac'"), {u"1"_s, u"3"_s}},
        {"to-one nil reads nil", QStringLiteral("sender.title == nil"), {u"2"_s, u"4"_s}},
        {"to-one object", QStringLiteral("sender == OBJECT('Sender', 1)"), {u"1"_s, u"3"_s}},
        {"object of another entity", QStringLiteral("sender == OBJECT('Tag', 1)"), {}},
        {"ANY over to-many", QStringLiteral("ANY tags.title == 'Reise'"), {u"1"_s}},
        {"implicit ANY", QStringLiteral("tags.title ==[c] 'office'"), {u"1"_s, u"2"_s}},
        {"empty collection", QStringLiteral("ANY tags.title != 'x'"), {u"1"_s, u"2"_s}},
        {"NOT ANY", QStringLiteral("NOT ANY tags.title == 'Office'"), {u"3"_s, u"4"_s}},
        {"object in to-many", QStringLiteral("OBJECT('Tag', 2) IN tags"), {u"1"_s}},
        {"count", QStringLiteral("tags.@count == 0"), {u"3"_s, u"4"_s}},
        {"IN with nil", QStringLiteral("pages IN {0, nil}"), {u"2"_s, u"3"_s, u"4"_s}},
        {"IN folded", QStringLiteral("title IN[cd] {'cafe', 'x'}"), {u"1"_s}},
        {"SELF", QStringLiteral("SELF IN {OBJECT('Document', 2), OBJECT('Document', 4)}"), {u"2"_s, u"4"_s}},
        {"unknown key reads nil", QStringLiteral("missing == nil AND missing != 1"), {u"1"_s, u"2"_s, u"3"_s, u"4"_s}},
        {"compounds", QStringLiteral("(archived == nil OR archived == false) AND sender == nil"), {u"2"_s, u"4"_s}},
    };
    const Objects objects;
    for (const auto &row : rows) {
        // One test covers every row, so the row name and predicate go into each failure message.
        EXPECT_EQ(objects.match(row.predicate), row.matches) << row.name << ": " << row.predicate.toStdString();
    }
}

TEST(PredicateEvaluator, FoldingAndLike)
{
    // Combines both flags, as [cd] does in a predicate.
    const int cd = TextFolding::CaseInsensitive | TextFolding::DiacriticInsensitive;
    EXPECT_EQ(TextFolding::fold(u"Café", 0), QStringLiteral("Café"));
    EXPECT_EQ(TextFolding::fold(u"CAFÉ", TextFolding::CaseInsensitive), QStringLiteral("café"));
    // A plain e followed by a combining acute folds to the same text as the precomposed é.
    EXPECT_EQ(TextFolding::fold(u"Cafe\u0301", TextFolding::CaseInsensitive), QStringLiteral("café"));
    // ß becomes ss and İ becomes a plain i, while ø is expected to stay ø.
    EXPECT_EQ(TextFolding::fold(u"Ça Straße İstanbul Øre", cd), QStringLiteral("ca strasse istanbul øre"));
    EXPECT_EQ(TextFolding::fold(u"Crème", TextFolding::DiacriticInsensitive), QStringLiteral("Creme"));
    EXPECT_EQ(TextFolding::fold(u"ABC", TextFolding::DiacriticInsensitive), QStringLiteral("ABC"));

    // The emoji is one code point but two UTF-16 units, so ? must take the whole pair for x to
    // match next.
    EXPECT_TRUE(PredicateEvaluator::likeMatches(QStringLiteral("\U0001F600x"), QStringLiteral("?x")));
    EXPECT_TRUE(PredicateEvaluator::likeMatches(QStringLiteral("aXbXc"), QStringLiteral("a*c")));
    EXPECT_TRUE(PredicateEvaluator::likeMatches(QStringLiteral(""), QStringLiteral("*")));
    EXPECT_FALSE(PredicateEvaluator::likeMatches(QStringLiteral(""), QStringLiteral("?")));
    // * may not leave text over: once a*b ends, the c is still unmatched.
    EXPECT_FALSE(PredicateEvaluator::likeMatches(QStringLiteral("abc"), QStringLiteral("a*b")));
    // A backslash makes * literal, so a\* matches only the text a*.
    EXPECT_TRUE(PredicateEvaluator::likeMatches(QStringLiteral("a*"), QStringLiteral("a\\*")));
    EXPECT_FALSE(PredicateEvaluator::likeMatches(QStringLiteral("ab"), QStringLiteral("a\\*")));
    // A trailing backslash with nothing after it matches itself.
    EXPECT_TRUE(PredicateEvaluator::likeMatches(QStringLiteral("a\\"), QStringLiteral("a\\")));
    // Strings order by code point, as SQLite compares UTF-8.
    EXPECT_EQ(PredicateEvaluator::compareValues(QStringLiteral("\U0001F600"), QStringLiteral("\uFF21"), 0), 1);
}
