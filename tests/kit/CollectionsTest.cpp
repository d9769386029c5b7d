/*
 * Checks the qv collection helpers on Qt containers. These cover index access that returns
 * std::optional, slicing with negative indices, map, filter, reduce, sorting, grouping by key
 * path, popping, formatted appends, action dispatch, count sorting, joins, copies and numeric
 * aggregates over mixed QVariant numbers. kFive is the shared list for most tests, and item builds
 * the maps that the sort and group tests read by key path. Nil and the null object from Coercion.h
 * appear again as two empty markers that the helpers treat differently.
 */
#include "kit/Collections.h"

#include "kit/Coercion.h"

#include <gtest/gtest.h>

namespace {

const QList<int> kFive{10, 20, 30, 40, 50};

// Builds a map with a category, which may be nil or the null object, and a number under "n".
QVariantMap item(const QVariant &category, int number)
{
    return {{QStringLiteral("category"), category}, {QStringLiteral("n"), number}};
}

} // namespace

TEST(Collections, AtFirstLast)
{
    EXPECT_EQ(qv::at(kFive, 4), 50);
    // A negative index gives no value rather than counting from the end, and so does index 5, one
    // past the last element.
    EXPECT_FALSE(qv::at(kFive, -1).has_value());
    EXPECT_FALSE(qv::at(kFive, 5).has_value());
    EXPECT_FALSE(qv::first(QList<int>()).has_value());
    EXPECT_FALSE(qv::last(QList<int>()).has_value());
    EXPECT_EQ(qv::first(kFive), 10);
    EXPECT_EQ(qv::last(kFive), 50);
}

TEST(Collections, SliceFromTo)
{
    struct Row {
        const char *name;
        qsizetype from;
        qsizetype to;
        QList<int> expected;
    };
    // A negative from counts back from the end, so -2 starts at index 3. A to of 0 means the end.
    // A negative to counts from the end, so -1 drops the last element. A positive to is an
    // exclusive end, so 2 keeps indices 0 and 1. A from before the start clamps to 0, and a to
    // beyond the end clamps to the size.
    const Row rows[] = {
        {"from 1 to end", 1, 0, {20, 30, 40, 50}},
        {"last two", -2, 0, {40, 50}},
        {"all but last", 0, -1, {10, 20, 30, 40}},
        {"to before from", 3, 2, {}},
        {"to at start", 0, -5, {}},
        {"to beyond end", 2, 10, {30, 40, 50}},
        {"from before the first element", -7, 0, {10, 20, 30, 40, 50}},
        {"from before the first element, to 2", -7, 2, {10, 20}},
        {"from beyond end", 9, 0, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(qv::sliceFrom(kFive, row.from, row.to), row.expected);
        // An empty input gives an empty result for every row.
        EXPECT_TRUE(qv::sliceFrom(QList<int>(), row.from, row.to).isEmpty());
    }
}

TEST(Collections, MapLeavesOutNothing)
{
    // A nullopt result is left out, so only 20 and 40 pass, mapped to 2 and 4.
    const QList<int> mapped = qv::qvMap(
        kFive, [](int v) -> std::optional<int> { return v % 20 == 0 ? std::optional<int>(v / 10) : std::nullopt; });
    EXPECT_EQ(mapped, (QList<int>{2, 4}));
    EXPECT_TRUE(qv::qvMap(kFive, [](int) { return std::optional<QString>(); }).isEmpty());

    // Nil is nothing; the null object is a value and stays.
    const QVariantList variants = qv::qvMap(kFive, [](int v) { return v == 10 ? QVariant() : qv::nullObject(); });
    EXPECT_EQ(variants.size(), 4);
    EXPECT_TRUE(qv::isNullObject(variants.first()));

    // Mapping a set returns a set, so equal results merge: four inputs give {0, 1}.
    const QSet<int> collapsed = qv::qvMap(QSet<int>{1, 2, 3, 4}, [](int v) { return v % 2; });
    EXPECT_EQ(collapsed, (QSet<int>{0, 1}));
}

TEST(Collections, FilterAndAny)
{
    EXPECT_EQ(qv::qvFilter(kFive, [](int v) { return v > 25; }), (QList<int>{30, 40, 50}));
    EXPECT_EQ(qv::qvSelect(QSet<int>{1, 2, 3}, [](int v) { return v != 2; }), (QSet<int>{1, 3}));

    int visited = 0;
    const std::optional<int> found = qv::qvAny(kFive, [&](int v) {
        ++visited;
        return v >= 20;
    });
    EXPECT_EQ(found, 20);
    // qvAny stops at the first match, so only 10 and 20 are visited.
    EXPECT_EQ(visited, 2);
    EXPECT_FALSE(qv::qvMatch(kFive, [](int v) { return v > 99; }).has_value());
    EXPECT_EQ(qv::qvReduce(kFive, 0, [](int sum, int v) { return sum + v; }), 150);
    // On an empty list, reduce returns the initial value 7 untouched.
    EXPECT_EQ(qv::qvReduce(QList<int>(), 7, [](int sum, int v) { return sum + v; }), 7);
}

TEST(Collections, Sorting)
{
    const QList<int> shuffled{3, 1, 2};
    EXPECT_EQ(qv::qvSorted(shuffled, [](int a, int b) { return a < b; }), (QList<int>{1, 2, 3}));
    // A comparator that is always false leaves the input order as it was.
    EXPECT_EQ(qv::qvSorted(shuffled, [](int, int) { return false; }), shuffled);
    EXPECT_EQ(qv::qvSorted(QSet<int>{5, 4, 6}, [](int a, int b) { return a < b; }), (QList<int>{4, 5, 6}));
    EXPECT_EQ(qv::sorted(shuffled), (QList<int>{1, 2, 3}));
    // Sorting by a key puts the largest key first, giving 3, 2, 1.
    EXPECT_EQ(qv::qvSortBy(shuffled, [](int v) { return v; }), (QList<int>{3, 2, 1}));

    const QVariantList items{item(QStringLiteral("a"), 1), item(QStringLiteral("b"), 3), item(QStringLiteral("c"), 2)};
    // A key path string reads "n" from each map, and the result comes in the same descending order
    // as above.
    const QVariantList byN = qv::qvSortBy(items, QStringLiteral("n"));
    EXPECT_EQ(qv::qvMap(byN, [](const QVariant &v) { return qv::toInt(v.toMap().value(QStringLiteral("n"))); }),
              (QList<qint64>{3, 2, 1}));

    // Decimals and plain numbers sort together by value.
    const QVariantList mixed{QVariant::fromValue(QVDecimal::fromString(u"2.5")), 3, 1.5};
    // The decimal 2.5 is compared by value with the int 3 and the double 1.5.
    EXPECT_EQ(qv::join(qv::sorted(mixed), QStringLiteral(" ")), QStringLiteral("1.5 2.5 3"));
}

TEST(Collections, GroupByKeyPath)
{
    const QVariantList items{item(QStringLiteral("a"), 1), item(QStringLiteral("b"), 2),
                             item(QStringLiteral("a"), 3), item(QVariant(), 4),
                             item(qv::nullObject(), 5),    item(QStringLiteral("skip"), 6)};
    // Groups keep the order in which each category first appears, so a collects 1 and 3. Items
    // whose category is nil or the null object form no group at all. A callback that returns nil,
    // as for "skip", drops its group from the result.
    const QVariantList groups = qv::qvGroupBy(items, QStringLiteral("category"), [](const QVariantList &group) {
        const QString category = qv::toString(qv::valueForKeyPath(group.first(), QStringLiteral("category")));
        if (category == QStringLiteral("skip"))
            return QVariant();
        QStringList numbers;
        for (const QVariant &member : group)
            numbers.append(qv::toString(member.toMap().value(QStringLiteral("n"))));
        return QVariant(category + QLatin1Char(':') + numbers.join(QLatin1Char(',')));
    });
    EXPECT_EQ(groups, (QVariantList{QStringLiteral("a:1,3"), QStringLiteral("b:2")}));
}

TEST(Collections, PopAndAppend)
{
    QList<int> empty;
    // Popping from an empty list gives no value and changes nothing.
    EXPECT_FALSE(qv::pop(empty, -1).has_value());
    EXPECT_TRUE(empty.isEmpty());

    QList<int> list = kFive;
    EXPECT_EQ(qv::popLast(list), 50);
    EXPECT_EQ(qv::popFirst(list), 10);
    // After popLast and popFirst the list is 20, 30, 40, so index -2 removes 30. Then -3 and 2
    // fall outside 20, 40 and leave the list as it is.
    EXPECT_EQ(qv::pop(list, -2), 30);
    EXPECT_FALSE(qv::pop(list, -3).has_value());
    EXPECT_FALSE(qv::pop(list, 2).has_value());
    EXPECT_EQ(list, (QList<int>{20, 40}));

    QVariantList variants;
    qv::addObjectIfNotNil(variants, QVariant());
    // Nil is skipped, but the null object is appended.
    qv::addObjectIfNotNil(variants, qv::nullObject());
    EXPECT_EQ(variants.size(), 1);
}

TEST(Collections, AddFormat)
{
    QStringList lines;
    qv::addFormat(lines, QStringLiteral("%1 of %2"), 3, QStringLiteral("five"));
    // An argument's own "%2" is not read again; a placeholder without an argument stays; %10 is one number.
    qv::addFormat(lines, QStringLiteral("[%1|%2|%3]"), QStringLiteral("%2"), QStringLiteral("b"));
    // "%10" is read as a single placeholder, so ten arguments give "ten%". In "100% %1" the lone
    // percent sign is kept, and the decimal prints as 12.5.
    qv::addFormat(lines, QStringLiteral("%10%"), 1, 2, 3, 4, 5, 6, 7, 8, 9, QStringLiteral("ten"));
    qv::addFormat(lines, QStringLiteral("100% %1"), QVDecimal::fromString(u"12.50"));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("3 of five"), QStringLiteral("[%2|b|%3]"), QStringLiteral("ten%"),
                                  QStringLiteral("100% 12.5")}));

    QVariantList variants;
    // With no arguments the format text is appended unchanged. The same call also works on a
    // QVariantList.
    qv::addFormat(variants, QStringLiteral("no arguments"));
    EXPECT_EQ(variants, (QVariantList{QStringLiteral("no arguments")}));
}

TEST(Collections, ApplyTargetSendsEveryMemberItRespondsTo)
{
    const QSet<QString> members{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("skip")};
    QStringList performed;
    QStringList offered;
    // The target receives the action name and one member. Returning false declines that member,
    // which the test does for "skip".
    const qv::QVActionTarget target = [&](const QString &action, const QVariant &argument) {
        offered.append(action);
        if (argument.toString() == QLatin1String("skip"))
            return false;
        performed.append(argument.toString());
        return true;
    };
    qv::qvApplyTarget(members, target, QStringLiteral("doSomething:"));
    // QSet iteration order is not defined, so the results are sorted before they are compared.
    performed.sort();
    EXPECT_EQ(performed, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(offered, QStringList(3, QStringLiteral("doSomething:")));

    // No target: nothing happens (and nothing crashes).
    qv::qvApplyTarget(members, qv::QVActionTarget(), QStringLiteral("doSomething:"));
}

TEST(Collections, CountsJoinCopiesAndAggregates)
{
    const QHash<QString, qsizetype> counts{
        {QStringLiteral("x"), 3}, {QStringLiteral("y"), 1}, {QStringLiteral("z"), 2}};
    // true gives ascending counts (y=1, z=2, x=3), and false gives the reverse order.
    EXPECT_EQ(qv::sortedArrayByCountAscending(counts, true),
              (QStringList{QStringLiteral("y"), QStringLiteral("z"), QStringLiteral("x")}));
    EXPECT_EQ(qv::sortedArrayByCountAscending(counts, false),
              (QStringList{QStringLiteral("x"), QStringLiteral("z"), QStringLiteral("y")}));

    // Each element goes through text conversion, so the null object adds an empty field after the
    // last comma.
    EXPECT_EQ(qv::join(QVariantList{1, QStringLiteral("a"), 2.5, qv::nullObject()}, QStringLiteral(",")),
              QStringLiteral("1,a,2.5,"));

    const QVariantList plist{1, QStringLiteral("a"), QVariantMap{{QStringLiteral("k"), QVariantList{true}}}};
    EXPECT_EQ(qv::deepMutableCopy(plist), plist);
    // A null object nested in an inner list still prevents the copy, so no value is returned.
    EXPECT_FALSE(qv::deepMutableCopy(QVariantList{QVariant(QVariantList{qv::nullObject()})}).has_value());

    const QVariantList numbers{1, QStringLiteral("2.5"), QVariant::fromValue(QVDecimal::fromString(u"0.1"))};
    // 1 + 2.5 + 0.1 sums exactly to 3.6 because the parts are added as decimals. Dividing by 3
    // then gives an average of 1.2.
    EXPECT_EQ(qv::sumValue(numbers).toString(), QStringLiteral("3.6"));
    EXPECT_EQ(qv::averageValue(numbers).toString(), QStringLiteral("1.2"));
    EXPECT_TRUE(qv::averageValue({}).isNaN());
    EXPECT_EQ(qv::sumValue({}).toString(), QStringLiteral("0"));
    EXPECT_EQ(qv::toString(qv::minValue(QVariantList{3, 1.5, 2})), QStringLiteral("1.5"));
    EXPECT_EQ(qv::toString(qv::maxValue(QVariantList{3, 1.5, 2})), QStringLiteral("3"));
    // An empty list has no sum terms, so the sum is 0. Its average is NaN and its maximum is nil.
    EXPECT_FALSE(qv::maxValue({}).isValid());
}

TEST(Collections, ValueForKeyPath)
{
    const QVariantMap nested{
        {QStringLiteral("sender"), QVariantMap{{QStringLiteral("title"), QStringLiteral("ACME")}}}};
    EXPECT_EQ(qv::valueForKeyPath(nested, QStringLiteral("sender.title")), QStringLiteral("ACME"));
    // Stepping into a string, or through a missing key, gives nil rather than an error.
    EXPECT_FALSE(qv::valueForKeyPath(nested, QStringLiteral("sender.title.x")).isValid());
    EXPECT_FALSE(qv::valueForKeyPath(nested, QStringLiteral("missing.title")).isValid());
}
