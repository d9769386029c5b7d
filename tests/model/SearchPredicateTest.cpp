// The search text's tokens to predicates, the same predicates run as SQL and in memory over a small library,
// and the period predicates around local midnights (this test also runs under TZ=America/New_York).
#include "model/DocumentEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/PeriodPredicate.h"
#include "model/QVDataSearchPredicate.h"
#include "model/SampleDocuments.h"

#include "platform/defaults/QVUserDefaults.h"
#include "tests/support/TestValues.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// The eight document fields searched for a bare word.
QString everywhere(const QString &value)
{
    // Builds the search for a bare word or quoted phrase. Seven fields use CONTAINS[cd], which
    // matches anywhere and ignores case and diacritics, while tag titles use ANY … BEGINSWITH[cd],
    // so tags match only from their start. The value is pasted in unescaped, so rows with a quote
    // inside pass it already escaped, as in value_with_quote_inside.
    return QStringLiteral("(content CONTAINS[cd] \"%1\" OR notes CONTAINS[cd] \"%1\" OR title CONTAINS[cd] \"%1\" OR "
                          "name CONTAINS[cd] \"%1\" OR currencyCode CONTAINS[cd] \"%1\" OR category.title "
                          "CONTAINS[cd] \"%1\" OR sender.title CONTAINS[cd] \"%1\" OR ANY tags.title "
                          "BEGINSWITH[cd] \"%1\")")
        .arg(value);
}

// The name field becomes the test name's suffix through the generator in INSTANTIATE_TEST_SUITE_P,
// so it must be unique and use only letters, digits and underscores.
struct SearchCase {
    const char *name;
    QString text;
    QString expected; // predicate format; empty for no search
};

// An empty fixture that exists only so TEST_P and INSTANTIATE_TEST_SUITE_P can bind the SearchCase
// rows.
class SearchText : public testing::TestWithParam<SearchCase> {};

TEST_P(SearchText, GivesThePredicate)
{
    const SearchCase &c = GetParam();
    // The result is an optional. It is empty when the text gives no searching token, for example
    // empty text, blanks only, an option or an unknown domain on its own.
    const auto predicate = QVDataSearchPredicate().predicateFromSearchString(c.text);
    if (c.expected.isEmpty()) {
        // gtest evaluates the streamed message only when the expectation fails, which here means
        // the optional holds a value, so the dereference never meets an empty optional.
        EXPECT_FALSE(predicate.has_value()) << predicate->toString().toStdString();
        return;
    }
    QVError error;
    // The expected format takes no arguments. If it fails to parse, the row stops with the
    // parser's error instead of being compared with nothing.
    const auto expected = QVPredicate::parse(c.expected, {}, &error);
    ASSERT_TRUE(expected) << error.toString().toStdString();
    ASSERT_TRUE(predicate);
    // The comparison uses QVPredicate's operator==. Both toString forms are streamed only so that
    // a mismatch shows what differed.
    EXPECT_EQ(*predicate, *expected) << predicate->toString().toStdString() << "\n"
                                     << expected->toString().toStdString();
}

// This is shared by the hash row and the negated row. In the negated row, "-#office amazon"
// becomes NOT of this tag test, ANDed with the eight-field search for amazon.
const QString kTagOffice = QStringLiteral("ANY tags.title BEGINSWITH[cd] \"office\"");

// The lambda returns each row's name, so the cases show up as
// Tokens/SearchText.GivesThePredicate/plus_sign_is_dropped and so on.
INSTANTIATE_TEST_SUITE_P(
    Tokens, SearchText,
    testing::Values(
        SearchCase{"free_word_searches_eight_fields", QStringLiteral("amazon"), everywhere(QStringLiteral("amazon"))},
        SearchCase{"plus_sign_is_dropped", QStringLiteral("+amazon"), everywhere(QStringLiteral("amazon"))},
        SearchCase{"hash_is_tag_by_word_start", QStringLiteral("#office"), kTagOffice},
        SearchCase{"at_is_sender_by_start", QStringLiteral("@acme"),
                   QStringLiteral("sender.title BEGINSWITH[cd] \"acme\"")},
        SearchCase{"dollar_is_category_by_start", QStringLiteral("$travel"),
                   QStringLiteral("category.title BEGINSWITH[cd] \"travel\"")},
        SearchCase{"negated_tag_and_free_word", QStringLiteral("-#office amazon"),
                   QStringLiteral("NOT (%1) AND %2").arg(kTagOffice, everywhere(QStringLiteral("amazon")))},
        SearchCase{"category_phrase_keeps_blanks", QStringLiteral("cat:\"Travel Costs\""),
                   QStringLiteral("category.title BEGINSWITH[cd] \"Travel Costs\"")},
        SearchCase{"category_phrase_keeps_its_colon", QStringLiteral("cat:\"Travel: Hotels\""),
                   QStringLiteral("category.title BEGINSWITH[cd] \"Travel: Hotels\"")},
        SearchCase{"provider_domain", QStringLiteral("provider:acme"),
                   QStringLiteral("sender.title BEGINSWITH[cd] \"acme\"")},
        SearchCase{"co_domain_upper_case", QStringLiteral("CO:acme"),
                   QStringLiteral("sender.title BEGINSWITH[cd] \"acme\"")},
        SearchCase{"tag_domain_with_later_parts_dropped", QStringLiteral("t:rent:x"),
                   QStringLiteral("ANY tags.title BEGINSWITH[cd] \"rent\"")},
        SearchCase{"unknown_domain_is_ignored", QStringLiteral("currency:eur"), QString()},
        SearchCase{"unknown_domain_beside_a_word", QStringLiteral("currency:eur amazon"),
                   everywhere(QStringLiteral("amazon"))},
        SearchCase{"phrase_searches_eight_fields", QStringLiteral("\"two words\""),
                   everywhere(QStringLiteral("two words"))},
        SearchCase{"option_is_ignored", QStringLiteral("/paid"), QString()},
        SearchCase{"empty_domain_value_searches_everywhere", QStringLiteral("x:"), everywhere(QString())},
        SearchCase{"empty_text", QString(), QString()}, SearchCase{"blanks_only", QStringLiteral("   \t "), QString()},
        SearchCase{
            "unbalanced_quote_is_no_token", QStringLiteral("\"open amazon"),
            QStringLiteral("%1 AND %2").arg(everywhere(QStringLiteral("open")), everywhere(QStringLiteral("amazon")))},
        SearchCase{"lone_quote_after_domain", QStringLiteral("cat:\""),
                   QStringLiteral("category.title BEGINSWITH[cd] \"\"")},
        SearchCase{"value_with_quote_inside", QStringLiteral("a\"b"), everywhere(QStringLiteral("a\\\"b"))}),
    [](const testing::TestParamInfo<SearchCase> &info) { return std::string(info.param.name); });

// The sample library, searched as the document list does (trash left out), in SQL and in memory.
class SearchLibrary : public testing::Test {
protected:
    // The store is checked before fill, and the ASSERT in SetUp keeps the test body from running
    // against a broken store.
    void SetUp() override
    {
        ASSERT_TRUE(m_store.isValid()) << m_store.error().toStdString();
        m_store.fill();
    }

    // Runs one search in two ways and returns the in-memory titles. The search predicate is ANDed
    // onto the not-archived filter, fetched as SQL through the store's context, and also evaluated
    // on each sample document in memory. *agree reports whether the two title lists are equal.
    QStringList titles(const QString &text, bool *agree)
    {
        // A document passes unless archived is true, so both nil and false count as not in the
        // trash.
        QVPredicate predicate = *QVPredicate::parse(QStringLiteral("archived == nil OR archived == false"));
        // Text that yields no search predicate leaves only the trash filter, which lists every
        // document not in the trash.
        if (const auto search = QVDataSearchPredicate().predicateFromSearchString(text))
            predicate = qv::andPredicate(predicate, *search);
        QVError error;
        // A failed fetch is recorded as a test failure and then treated as an empty list through
        // value_or. The comparison still runs and shows the disagreement.
        const auto fetched = m_store.context().fetch(QVFetchRequest(DocumentEntity::entityName(), predicate), &error);
        EXPECT_TRUE(fetched) << error.toString().toStdString();
        QStringList sql;
        for (const auto *object : fetched.value_or(QList<QVManagedObject *>()))
            sql.append(static_cast<const DocumentEntity *>(object)->title());
        QStringList memory;
        for (const auto *document : m_store.documents())
            if (predicate.evaluate(*document))
                memory.append(document->title());
        // Only the SQL list is sorted. The memory list keeps the order of documents(), so agree
        // holds only if that order equals the sorted order.
        sql.sort();
        *agree = sql == memory;
        return memory;
    }

    // Filled in SetUp. context() serves the SQL fetches, and documents() gives the same library's
    // objects for in-memory evaluation.
    SampleDocuments m_store;
};

TEST_F(SearchLibrary, SqlAndMemoryAgreeOnTheSampleLibrary)
{
    struct Row {
        QString text;
        QStringList titles;
    };
    // Expected titles are sorted and leave out the trash, and every row must also come out the
    // same in SQL and in memory. "#OFF" shows that the tag start match ignores case, and "zurich"
    // shows that it finds "Hotel Zürich". "50%_" expects nothing, so the SQL side has to match %
    // and _ literally, as the in-memory CONTAINS does.
    const QList<Row> rows{
        {QStringLiteral("amazon -#office"), {QStringLiteral("Amazon Marketplace")}},
        {QStringLiteral("#OFF"),
         {QStringLiteral("Amazon order 302-114"), QStringLiteral("Flight NYC"), QStringLiteral("Office rent March")}},
        {QStringLiteral("muller"), {QStringLiteral("Office rent March")}},
        {QStringLiteral("@cafe"), {QStringLiteral("Hotel Zürich")}},
        {QStringLiteral("zurich -$rent"), {QStringLiteral("Hotel Zürich")}},
        {QStringLiteral("\"Frankfurt New\""), {QStringLiteral("Flight NYC")}},
        {QStringLiteral("chf"), {QStringLiteral("Hotel Zürich")}},
        // The marketplace order took its sender's one category when the sender was given.
        {QStringLiteral("cat:office amazon"),
         {QStringLiteral("Amazon Marketplace"), QStringLiteral("Amazon order 302-114")}},
        {QStringLiteral("-@amazon -#travel"), {QStringLiteral("Office rent March")}},
        {QStringLiteral("50%_"), {}},
        {QStringLiteral("x:"),
         {QStringLiteral("Amazon Marketplace"), QStringLiteral("Amazon order 302-114"), QStringLiteral("Flight NYC"),
          QStringLiteral("Hotel Zürich"), QStringLiteral("Office rent March")}},
        {QStringLiteral("-# \"\""), {}},
        // A thousand words and more still make one query the store accepts.
        {QStringLiteral("zurich ").repeated(1200), {QStringLiteral("Hotel Zürich")}},
    };
    // Each row checks both the titles and the agreement, with the row's text as the message, so
    // one failing row does not hide the rest.
    for (const Row &row : rows) {
        bool agree = false;
        EXPECT_EQ(titles(row.text, &agree), row.titles) << row.text.toStdString();
        EXPECT_TRUE(agree) << row.text.toStdString();
    }
}

// Period predicates.

QDateTime local(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0)
{
    // Builds times in the process's local zone, so the period bounds are checked against local
    // midnights that move with the TZ the test runs under.
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms), Qt::LocalTime);
}

// A document with only a date and a payment date, for in-memory evaluation.
class Dated : public KeyValueSource {
public:
    // The default paid value is invalid, which stands for unpaid, and valueForKey then gives a
    // null attribute for paymentDate.
    Dated(QDateTime date, QDateTime paid = {}) : m_date(std::move(date)), m_paid(std::move(paid)) {}
    // There is no backing object. The period predicates here read values only through valueForKey.
    ObjectRef objectRef() const override { return {}; }
    Value valueForKey(const QString &key) const override
    {
        // Dates are handed over in UTC, so a bound placed at a local midnight matches only if the
        // predicate compares instants rather than wall-clock times.
        if (key == QLatin1String("date"))
            return Value::makeAttribute(m_date.isValid() ? QVariant(m_date.toUTC()) : QVariant());
        if (key == QLatin1String("paymentDate"))
            return Value::makeAttribute(m_paid.isValid() ? QVariant(m_paid.toUTC()) : QVariant());
        // Any other key reads as a null attribute, and a missing date is in no period.
        return Value::makeAttribute(QVariant());
    }

private:
    QDateTime m_date;
    QDateTime m_paid;
};

TEST(PeriodPredicate, BoundsAreLocalMidnights)
{
    struct Row {
        const char *name;
        QVPredicate predicate;
        QDateTime date;
        bool inside;
    };
    // The rows show how predicateWithYear(year, month, n) behaves. It spans n months from the
    // first of the month, so 2018, 11, 3 runs from November 1 up to but not including February 1,
    // 2019. An n of 0 or below gives one month. Month 13 rolls into January of the next year and
    // month 0 into the December before. A year alone runs from January 1 to the next January 1.
    // Because the bounds are local midnights, the March DST change does not pull April 1 inside.
    const QList<Row> rows{
        {"first instant of November", qv::predicateWithYear(2018, 11, 3), local(2018, 11, 1), true},
        {"last instant of October", qv::predicateWithYear(2018, 11, 3), local(2018, 10, 31, 23, 59, 59, 999), false},
        {"end of January next year", qv::predicateWithYear(2018, 11, 3), local(2019, 1, 31, 23, 59, 59, 999), true},
        {"first of February is outside", qv::predicateWithYear(2018, 11, 3), local(2019, 2, 1), false},
        {"n of 0 is November only", qv::predicateWithYear(2018, 11, 0), local(2018, 12, 1), false},
        {"n of 0 keeps November", qv::predicateWithYear(2018, 11, 0), local(2018, 11, 30, 23, 59), true},
        {"negative n is one month", qv::predicateWithYear(2018, 11, -4), local(2018, 12, 1), false},
        {"month 13 is January next year", qv::predicateWithYear(2018, 13), local(2019, 1, 15), true},
        {"month 13 is not December", qv::predicateWithYear(2018, 13), local(2018, 12, 15), false},
        {"month 0 is December before", qv::predicateWithYear(2019, 0), local(2018, 12, 31, 23), true},
        {"year starts at local midnight", qv::predicateWithYear(2024), local(2024, 1, 1), true},
        {"year ends before local midnight", qv::predicateWithYear(2024), local(2025, 1, 1), false},
        {"last millisecond of the year", qv::predicateWithYear(2024), local(2024, 12, 31, 23, 59, 59, 999), true},
        {"March holds its DST change", qv::predicateWithYear(2024, 3), local(2024, 3, 31, 12), true},
        {"April starts after the DST month", qv::predicateWithYear(2024, 3), local(2024, 4, 1), false},
        {"no date is in no period", qv::predicateWithYear(2024), QDateTime(), false},
    };
    // The rows must be judged by the document date. The setting is global, so it is set to false
    // here in case an earlier test left it true.
    QVUserDefaults::standardUserDefaults().setBool(false, QStringLiteral("PaymentDateSignificant"));
    for (const Row &row : rows)
        EXPECT_EQ(row.predicate.evaluate(Dated(row.date)), row.inside) << row.name;
}

TEST(PeriodPredicate, PaymentDateSignificantUsesThePaymentDate)
{
    auto &defaults = QVUserDefaults::standardUserDefaults();
    // With the setting on, only paymentDate counts. A document dated 2017 but paid on 2018-01-03
    // falls in 2018, an unpaid one is in no year, and one paid on 2019-01-01 falls outside 2018.
    defaults.setBool(true, QStringLiteral("PaymentDateSignificant"));
    const QVPredicate year = qv::predicateWithYear(2018);
    EXPECT_TRUE(year.evaluate(Dated(local(2017, 12, 20), local(2018, 1, 3))));
    EXPECT_FALSE(year.evaluate(Dated(local(2018, 5, 1))));                    // unpaid
    EXPECT_FALSE(year.evaluate(Dated(local(2018, 5, 1), local(2019, 1, 1)))); // paid next year
    // Switching the setting off checks that the document date counts again, and later tests start
    // with it false.
    defaults.setBool(false, QStringLiteral("PaymentDateSignificant"));
    EXPECT_TRUE(qv::predicateWithYear(2018).evaluate(Dated(local(2018, 5, 1))));
}

TEST(PeriodPredicate, SqlAgreesWithMemoryInTheStore)
{
    SampleDocuments store;
    ASSERT_TRUE(store.isValid());
    store.fill();
    // Every period is run under both settings, because the SQL form has to switch between date and
    // paymentDate just as evaluate does.
    for (const bool significant : {false, true}) {
        QVUserDefaults::standardUserDefaults().setBool(significant, QStringLiteral("PaymentDateSignificant"));
        // The periods cover a whole year, a single month, multi-month spans (including one that
        // crosses a year end, four months from December 2023) and an OR of two periods.
        for (const QVPredicate &period :
             {qv::predicateWithYear(2024), qv::predicateWithYear(2024, 3), qv::predicateWithYear(2024, 10, 2),
              qv::predicateWithYear(2023, 12, 4),
              qv::orPredicate(qv::predicateWithYear(2023), qv::predicateWithYear(2024, 11))}) {
            const auto sql = qv::fetchWithMOC<DocumentEntity>(store.context(), period);
            ASSERT_TRUE(sql);
            qsizetype memory = 0;
            for (const auto *document : store.documents())
                memory += period.evaluate(*document) ? 1 : 0;
            // Only the counts are compared, not which documents matched. The message names the
            // period and the setting.
            EXPECT_EQ(sql->size(), memory) << period.toString().toStdString() << " significant " << significant;
        }
    }
    // Reset so the global setting does not carry into later tests.
    QVUserDefaults::standardUserDefaults().setBool(false, QStringLiteral("PaymentDateSignificant"));
}

} // namespace
