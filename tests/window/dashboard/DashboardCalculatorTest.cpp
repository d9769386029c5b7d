// The dashboard's object from plain snapshots: the chart's periods (month or year, across the year, no dates),
// the rankings (nine and "others", "unassigned"), the tax text (signs, default currency first, codes), the totals
// the bars add up to, and a cancelled computation.
#include "window/dashboard/DashboardCalculator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One document as a test writes it, which snapshotOf turns into a DashboardDocument; an invalid
// date makes it undated, and fields left out make a debit in EUR with tax 0 and no contact or
// category.
struct Doc {
    QDate date;
    const char *gross;
    bool credit = false;
    // Zero means none, for the category below as well; any other number is also the key under
    // which snapshotOf records the title "Contact n" or "Category n".
    quintptr sender = 0;
    quintptr category = 0;
    const char *tax = "0";
    const char *currency = "EUR";
};

// Every document gets a net equal to its gross, so a test that needs another net sets it on the
// snapshot afterwards; the default currency is EUR unless a test passes another, an empty one
// included.
DashboardSnapshot snapshotOf(const QList<Doc> &docs, const QString &currency = u"EUR"_s)
{
    DashboardSnapshot snapshot;
    snapshot.defaultCurrency = currency;
    snapshot.title = u"All"_s;
    for (const Doc &doc : docs) {
        DashboardDocument item;
        if (doc.date.isValid())
            item.date = doc.date.startOfDay();
        item.gross = QVDecimal::fromString(QString::fromLatin1(doc.gross));
        item.net = item.gross;
        item.tax = QVDecimal::fromString(QString::fromLatin1(doc.tax));
        item.currencyCode = QString::fromLatin1(doc.currency);
        item.credit = doc.credit;
        item.sender = doc.sender;
        item.category = doc.category;
        if (doc.sender)
            snapshot.senderTitles.insert(doc.sender, u"Contact %1"_s.arg(doc.sender));
        if (doc.category)
            snapshot.categoryTitles.insert(doc.category, u"Category %1"_s.arg(doc.category));
        snapshot.documents.append(item);
    }
    return snapshot;
}

// Calculates without a cancel check and fails the test if nothing comes back; the empty object
// lets the later checks run.
QJsonObject calculate(const DashboardSnapshot &snapshot)
{
    const auto object = DashboardCalculator(DashboardTexts::current()).calculate(snapshot);
    EXPECT_TRUE(object.has_value());
    return object.value_or(QJsonObject());
}

// A numeric label is turned into its integer text, so a year written as a number still compares
// equal to "2024".
QStringList labelsOf(const QJsonObject &object)
{
    QStringList labels;
    for (const QJsonValue &label : object.value(u"barChart"_s).toObject().value(u"labels"_s).toArray())
        labels.append(label.isDouble() ? QString::number(label.toInt()) : label.toString());
    return labels;
}

TEST(DashboardCalculator, ChartPeriods)
{
    struct Case {
        const char *name;
        QList<QDate> dates;
        QString title;
        QStringList labels;
    };
    const QDate start(2024, 1, 1);
    const QStringList fourteenMonths{u"Jan"_s, u"Feb"_s, u"Mar"_s, u"Apr"_s, u"May"_s, u"Jun"_s, u"Jul"_s,
                                     u"Aug"_s, u"Sep"_s, u"Oct"_s, u"Nov"_s, u"Dec"_s, u"Jan"_s, u"Feb"_s};
    // From 1 January 2024 (a year of 366 days), 399 days reach 3 February 2025, fourteen months
    // from Jan to Feb, while 400 days reach 4 February and the chart turns to years. Periods
    // without documents still get a label: 2019 to 2022 gives four years, November to February
    // four months across the new year.
    const Case cases[] = {
        {"1 March to 3 April", {{2025, 3, 1}, {2025, 4, 3}}, u"Months"_s, {u"Mar"_s, u"Apr"_s}},
        {"399 days by months", {start, start.addDays(399)}, u"Months"_s, fourteenMonths},
        {"400 days by years", {start, start.addDays(400)}, u"Years"_s, {u"2024"_s, u"2025"_s}},
        {"November to February", {{2024, 11, 20}, {2025, 2, 2}}, u"Months"_s, {u"Nov"_s, u"Dec"_s, u"Jan"_s, u"Feb"_s}},
        {"years with a gap", {{2019, 5, 1}, {2022, 5, 1}}, u"Years"_s, {u"2019"_s, u"2020"_s, u"2021"_s, u"2022"_s}},
        {"one day", {{2025, 6, 15}}, u"Months"_s, {u"Jun"_s}},
        {"no dated documents", {QDate(), QDate()}, u"Months"_s, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<Doc> docs;
        // Each date becomes one debit of 10, so only the dates decide the periods.
        for (const QDate &date : c.dates)
            docs.append({date, "10"});
        const QJsonObject object = calculate(snapshotOf(docs));
        EXPECT_EQ(object.value(u"barChart"_s).toObject().value(u"title"_s).toString(), c.title);
        EXPECT_EQ(labelsOf(object), c.labels);
        EXPECT_EQ(object.value(u"barChart"_s).toObject().value(u"items"_s).toArray().size(), c.labels.size());
    }
}

TEST(DashboardCalculator, NoDatedDocumentsGiveEmptyDatesAndStillSum)
{
    // A credit of 12.50 and a debit of 2.50, both undated: no dates anywhere, yet the gross is
    // 12.50 − 2.50 = 10.00 over two documents.
    const QJsonObject object = calculate(snapshotOf({{QDate(), "12.50", true}, {QDate(), "2.50"}}));
    EXPECT_EQ(object.value(u"minDate"_s).toString(), QString());
    EXPECT_EQ(object.value(u"maxDate"_s).toString(), QString());
    EXPECT_EQ(object.value(u"credit"_s).toObject().value(u"minDate"_s).toString(), QString());
    EXPECT_EQ(object.value(u"gross"_s).toString(), u"10.00"_s);
    EXPECT_EQ(object.value(u"count"_s).toInt(), 2);
}

TEST(DashboardCalculator, BarsAddUpToTheTotals)
{
    // Credits of 100 and 50, debits of 30, 12.34 and an undated 7; the bars run from January to
    // March, so February gets a bar with zero in it.
    const QJsonObject object = calculate(snapshotOf({{{2025, 1, 5}, "100", true},
                                                     {{2025, 1, 9}, "30"},
                                                     {{2025, 3, 1}, "12.34"},
                                                     {{2025, 3, 2}, "50", true},
                                                     {QDate(), "7"}}));
    const QJsonArray items = object.value(u"barChart"_s).toObject().value(u"items"_s).toArray();
    ASSERT_EQ(items.size(), 3);
    double revenue = 0;
    for (const QJsonValue &item : items)
        revenue += item.toObject().value(u"revenueValue"_s).toDouble();
    // Only dated documents are in the bars: 150 − (30 + 12.34) = 107.66.
    EXPECT_DOUBLE_EQ(revenue, 150 - 42.34);
    const QJsonObject january = items.at(0).toObject();
    EXPECT_EQ(january.value(u"creditSum"_s).toString(), u"100.00"_s);
    EXPECT_EQ(january.value(u"debitSum"_s).toString(), u"30.00"_s);
    // January's profit is its credit minus its debit, 100 − 30 = 70.
    EXPECT_EQ(january.value(u"revenueTitle"_s).toString(), u"Profit: 70.00"_s);
    EXPECT_EQ(items.at(1).toObject().value(u"creditValue"_s).toDouble(), 0.0);
    // The undated document counts in the totals only.
    EXPECT_EQ(object.value(u"gross"_s).toString(), u"100.66"_s);
    // The debit section does hold the undated 7: 30 + 12.34 + 7 = 49.34 over three documents, and
    // the total is 150 − 49.34 = 100.66.
    EXPECT_EQ(object.value(u"debit"_s).toObject().value(u"gross"_s).toString(), u"49.34"_s);
    EXPECT_EQ(object.value(u"debit"_s).toObject().value(u"count"_s).toInt(), 3);
}

TEST(DashboardCalculator, RankingsKeepNineAndGatherTheRest)
{
    struct Case {
        const char *name;
        int contacts;
        int entries;
        bool others;
    };
    // Contact i has one debit: contact 1's 1000 ranks it first, the others have 10 each. With
    // eleven, nine are named and the last two, 10 + 10 = 20, are gathered under "Others", ten
    // entries in all; ten or fewer are all listed with no such entry.
    for (const Case &c : {Case{"eleven contacts", 11, 10, true}, Case{"ten contacts", 10, 10, false},
                          Case{"nine contacts", 9, 9, false}}) {
        SCOPED_TRACE(c.name);
        QList<Doc> docs;
        for (int i = 1; i <= c.contacts; ++i)
            docs.append({{2025, 1, i}, i == 1 ? "1000" : "10", false, quintptr(i)});
        const QJsonArray ranking =
            calculate(snapshotOf(docs)).value(u"debit"_s).toObject().value(u"sender"_s).toArray();
        ASSERT_EQ(ranking.size(), c.entries);
        EXPECT_EQ(ranking.first().toObject().value(u"title"_s).toString(), u"Contact 1"_s);
        EXPECT_EQ(ranking.first().toObject().value(u"sum"_s).toString(), u"1,000.00"_s);
        const QJsonObject last = ranking.last().toObject();
        EXPECT_EQ(last.value(u"mode"_s).toString(), c.others ? u"others"_s : QString());
        if (c.others) {
            EXPECT_EQ(last.value(u"title"_s).toString(), u"Others"_s);
            EXPECT_EQ(last.value(u"value"_s).toDouble(), 20.0);
        }
    }
}

TEST(DashboardCalculator, UnassignedAmountsEndTheRanking)
{
    // The debits are 50 in category 7, 20 in category 8 and 30 in none; the credit of 99 in
    // category 9 belongs to the credit section, so the debit ranking ends in the 30 as
    // "Unassigned".
    const QJsonObject debit = calculate(snapshotOf({{{2025, 1, 1}, "50", false, 1, 7},
                                                    {{2025, 1, 2}, "20", false, 2, 8},
                                                    {{2025, 1, 3}, "30", false, 0, 0},
                                                    {{2025, 1, 4}, "99", true, 3, 9}}))
                                  .value(u"debit"_s)
                                  .toObject();
    const QJsonArray categories = debit.value(u"category"_s).toArray();
    ASSERT_EQ(categories.size(), 3);
    const QJsonObject unassigned = categories.last().toObject();
    EXPECT_EQ(unassigned.value(u"mode"_s).toString(), u"unassigned"_s);
    EXPECT_EQ(unassigned.value(u"title"_s).toString(), u"Unassigned"_s);
    EXPECT_EQ(unassigned.value(u"sum"_s).toString(), u"30.00"_s);
    EXPECT_EQ(categories.first().toObject().value(u"title"_s).toString(), u"Category 7"_s);
    // A section without any gross gets no "unassigned" entry.
    const QJsonObject empty = calculate(snapshotOf({{{2025, 1, 1}, "0", true}})).value(u"credit"_s).toObject();
    EXPECT_TRUE(empty.value(u"category"_s).toArray().isEmpty());
}

TEST(DashboardCalculator, TaxTexts)
{
    struct Case {
        const char *name;
        QList<Doc> docs;
        QString currency;
        QString whole, credit, debit;
    };
    const QDate day(2025, 5, 1);
    // The whole is credit tax minus debit tax, 19 − 7 = 12.00 and 0 − (19 + 7 + 5) = −31.00; a
    // section without tax, or a whole of 19 − 19, is an empty string. The default currency's sum
    // stands bare, any other currency, or every one when there is no default, carries its code and
    // a <br>, the default first, and an invalid code is shown as three question marks.
    const Case cases[] = {
        {"income 19, expenses 7",
         {{day, "119", true, 0, 0, "19"}, {day, "107", false, 0, 0, "7"}},
         u"EUR"_s,
         u"12.00"_s,
         u"19.00"_s,
         u"7.00"_s},
        {"three rates",
         {{day, "119", false, 0, 0, "19"}, {day, "107", false, 0, 0, "7"}, {day, "105", false, 0, 0, "5"}},
         u"EUR"_s,
         u"-31.00"_s,
         QString(),
         u"31.00"_s},
        {"two currencies",
         {{day, "119", true, 0, 0, "19", "EUR"}, {day, "50", true, 0, 0, "5", "USD"}},
         u"EUR"_s,
         u"19.00 EUR<br>5.00 USD<br>"_s,
         u"19.00 EUR<br>5.00 USD<br>"_s,
         QString()},
        {"only a further currency",
         {{day, "50", false, 0, 0, "5", "USD"}},
         u"EUR"_s,
         u"-5.00 USD<br>"_s,
         QString(),
         u"5.00 USD<br>"_s},
        {"no default currency",
         {{day, "119", true, 0, 0, "19", "EUR"}},
         QString(),
         u"19.00 EUR<br>"_s,
         u"19.00 EUR<br>"_s,
         QString()},
        {"a code that is no code",
         {{day, "119", true, 0, 0, "19", "<b>"}},
         u"EUR"_s,
         u"19.00 ?\?\?<br>"_s,
         u"19.00 ?\?\?<br>"_s,
         QString()},
        {"tax cancelling out",
         {{day, "119", true, 0, 0, "19"}, {day, "119", false, 0, 0, "19"}},
         u"EUR"_s,
         QString(),
         u"19.00"_s,
         u"19.00"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject object = calculate(snapshotOf(c.docs, c.currency));
        EXPECT_EQ(object.value(u"tax"_s).toString(), c.whole);
        EXPECT_EQ(object.value(u"credit"_s).toObject().value(u"tax"_s).toString(), c.credit);
        EXPECT_EQ(object.value(u"debit"_s).toObject().value(u"tax"_s).toString(), c.debit);
    }
}

TEST(DashboardCalculator, ObjectKeysAndTitlesAsText)
{
    // The title is changed to markup after the snapshot is built.
    DashboardSnapshot snapshot = snapshotOf({{{2025, 2, 1}, "10", false, 1}});
    snapshot.senderTitles[1] = u"<b>Bold</b>"_s;
    const QJsonObject object = calculate(snapshot);
    QStringList keys = object.keys();
    // QJsonObject keeps its keys sorted, so this is alphabetical; "notInSums" is absent because no
    // document lacks a rate.
    EXPECT_EQ(keys, (QStringList{u"barChart"_s, u"count"_s, u"credit"_s, u"currency"_s, u"debit"_s, u"gross"_s,
                                 u"grossValue"_s, u"locale"_s, u"maxDate"_s, u"minDate"_s, u"net"_s, u"netValue"_s,
                                 u"strings"_s, u"tax"_s, u"title"_s}));
    EXPECT_EQ(object.value(u"strings"_s).toObject().value(u"Net"_s).toString(), u"Subtotal"_s);
    // The page's fixed labels travel in the object, twelve of them, with "Net" shown as
    // "Subtotal".
    EXPECT_EQ(object.value(u"strings"_s).toObject().size(), 12);
    // Titles stay as they are in the object; the page inserts them as text.
    EXPECT_EQ(object.value(u"debit"_s).toObject().value(u"sender"_s).toArray().first().toObject().value(u"title"_s),
              u"<b>Bold</b>"_s);
}

// A gross in another currency without an exchange rate has no amount in the default currency: no sum counts it,
// neither the total nor the subtotal at face value, and the note names it.
TEST(DashboardCalculator, DocumentsWithoutRateAreInNoSumAndNamed)
{
    // Two euro debits, 100 with tax 19 whose net becomes 81 on the next line, and 23; with nothing
    // unconverted there is no note.
    DashboardSnapshot snapshot = snapshotOf({{{2025, 2, 1}, "100", false, 0, 0, "19"}, {{2025, 2, 2}, "23"}});
    snapshot.documents[0].net = QVDecimal::fromString(u"81"_s);
    const QJsonObject counted = calculate(snapshot);
    EXPECT_FALSE(counted.contains(u"notInSums"_s));
    // Seven GBP documents without any gross, each carrying only the text that names it.
    for (int i = 0; i < 7; ++i) {
        DashboardDocument item;
        item.date = QDate(2025, 2, 3).startOfDay();
        item.currencyCode = u"GBP"_s;
        item.notConverted = u"Hotel %1 (GBP\u00A054.00)"_s.arg(i);
        snapshot.documents.append(item);
    }
    const QJsonObject object = calculate(snapshot);
    // The seven are in no sum: gross −(100 + 23) = −123.00 and net −(81 + 23) = −104.00, while all
    // nine are counted.
    EXPECT_EQ(object.value(u"gross"_s).toString(), u"-123.00"_s);
    EXPECT_EQ(object.value(u"net"_s).toString(), u"-104.00"_s);
    EXPECT_EQ(object.value(u"debit"_s).toObject().value(u"gross"_s).toString(), u"123.00"_s);
    EXPECT_EQ(object.value(u"count"_s).toInt(), 9);
    // Five of the seven are named and an ellipsis stands for the other two.
    EXPECT_EQ(object.value(u"notInSums"_s).toString(),
              u"Not in the sums, no exchange rate: Hotel 0 (GBP\u00A054.00), Hotel 1 (GBP\u00A054.00), "
              u"Hotel 2 (GBP\u00A054.00), Hotel 3 (GBP\u00A054.00), Hotel 4 (GBP\u00A054.00), \u2026"_s);
}

TEST(DashboardCalculator, CancelledComputationGivesNothing)
{
    // The check answers false at its first call and true from its second, so the calculation asks
    // more than once and then gives no object.
    int asked = 0;
    const auto object =
        DashboardCalculator(DashboardTexts::current()).calculate(snapshotOf({{{2025, 1, 1}, "1"}}), [&] {
            return ++asked > 1;
        });
    EXPECT_FALSE(object.has_value());
}

} // namespace
