// The sidebar's tree and badges on generated libraries: every badge equals the number of documents whose
// predicate holds when evaluated in memory over all documents, in every option set; the edge cases of the build.
#include "tests/support/LibraryTestSupport.h"
#include "tests/support/SidebarFixture.h"

#include "window/sidebar/QVTreeFactory.h"

#include "app/QVAppDelegate.h"

#include "model/ManagedObjectContextKit.h"

#include "platform/defaults/QVUserDefaults.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

class TreeFactoryTest : public librarytest::LibraryTest {
protected:
    void SetUp() override
    {
        // Registers the application's defaults, so values read from user defaults during option
        // building and predicate evaluation have the app's values.
        QVUserDefaults::standardUserDefaults().registerDefaults(
            QVAppDelegate::registeredDefaults(QStringLiteral("1.0")));
        m_library = open(create());
        ASSERT_TRUE(m_library);
    }
    QVTreeFactory::Options options() const { return QVTreeFactory::optionsFor(m_library); }
    QVTreeNodes build(const QVTreeFactory::Options &options)
    {
        // Builds the tree only. Badges are requested, counted and applied in separate steps by the
        // tests.
        return QVTreeFactory::generateContentOnWorkerThread(*m_library->moc(), options);
    }
    // Every node's uid in tree order, children indented by two spaces.
    static QStringList outline(const QVTreeNodes &nodes, int depth = 0)
    {
        // For example, a journal node with one child "journal/others" yields "journal" then "
        // journal/others", the form used in the empty-library expectation.
        QStringList lines;
        for (const auto &node : nodes) {
            lines.append(QString(depth * 2, QLatin1Char(' ')) + node->uid());
            lines += outline(node->children(), depth + 1);
        }
        return lines;
    }
    QVManagedObject *document(const QDateTime &date, bool confirmed = false)
    {
        QVManagedObject *doc = m_library->moc()->insertObject(QStringLiteral("DocumentEntity"));
        // An invalid date leaves the date unset, which makes the document undated.
        if (date.isValid())
            doc->setValue(QStringLiteral("date"), date);
        doc->setValue(QStringLiteral("confirmed"), confirmed);
        return doc;
    }
    QVOrdaloLibrary *m_library = nullptr;
};

QVTreeObjectPtr find(const QVTreeNodes &nodes, const QString &uid)
{
    // A temporary root holds the nodes because childNodeByUID searches only descendants, never the
    // receiver, so top-level nodes would otherwise be unreachable.
    QVTreeObject root;
    root.setChildren(nodes);
    return root.childNodeByUID(uid);
}

TEST_F(TreeFactoryTest, EveryBadgeEqualsAnInMemoryCountOfItsPredicate)
{
    sidebarfixture::fill(*m_library, {400, 9, 6, 5, 11});
    const auto all = qv::fetch(*m_library->moc(), QStringLiteral("DocumentEntity"));
    // The first fill figure is the document count: 400 documents must exist before any badge is
    // checked.
    ASSERT_TRUE(all && all->size() == 400);
    struct Case {
        const char *name;
        QList<QPair<QString, QVariant>> sets;
    };
    const Case cases[] = {
        {"defaults", {}},
        {"unconfirmed by quarter", {{u"ShowUnconfirmed"_s, true}, {u"JournalViewPerYear"_s, 3}}},
        {"by payment date, half-years",
         {{u"ShowUnconfirmed"_s, true}, {u"PaymentDateSignificant"_s, true}, {u"JournalViewPerYear"_s, 6}}},
        {"archived hidden, trimesters",
         {{u"ShowUnconfirmed"_s, true}, {u"ShowArchived"_s, true}, {u"JournalViewPerYear"_s, 4}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVTreeFactory::Options o = options();
        // Each case starts from the library's options, and every override key must be accepted by
        // set.
        for (const auto &[key, value] : c.sets)
            ASSERT_TRUE(o.set(key, value));
        // The period predicates read the significant date key from the user defaults.
        QVUserDefaults::standardUserDefaults().setBool(o.paymentDateSignificant,
                                                       QStringLiteral("PaymentDateSignificant"));
        const QVTreeNodes nodes = build(o);
        // The order matters: requests come from the built nodes, are counted against the context,
        // are stored in the factory, and only then are applied to the nodes.
        const auto requests = QVTreeFactory::badgeRequests(nodes);
        const auto counts = QVTreeFactory::countBadgesOnWorkerThread(requests, *m_library->moc());
        QVTreeFactory factory;
        factory.updateBadgeCounts(counts);
        factory.updateBadgesForNodes(nodes);
        int checked = 0;
        std::function<void(const QVTreeNodes &)> walk = [&](const QVTreeNodes &list) {
            for (const auto &node : list) {
                if (node->badgePredicate()) {
                    // Brute-force reference: each node's predicate is evaluated on all 400
                    // documents. A total of zero must show as an empty badge, not "0".
                    qint64 expected = 0;
                    for (QVManagedObject *doc : *all)
                        expected += node->badgePredicate()->evaluate(*doc) ? 1 : 0;
                    EXPECT_EQ(node->badge(), expected > 0 ? QString::number(expected) : QString())
                        << qPrintable(node->uid());
                    ++checked;
                }
                // The badge path leaves every node's count at -1.
                EXPECT_EQ(node->count(), -1);
                walk(node->children());
            }
        };
        walk(nodes);
        // With unconfirmed badges on, years, periods, contacts, categories and tags count too.
        EXPECT_GT(checked, o.showUnconfirmed ? 40 : 4);
    }
    // Removes the value set in the loop so later tests read the registered default again.
    QVUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("PaymentDateSignificant"));
}

TEST_F(TreeFactoryTest, AnEmptyLibraryHasTheFixedNodesAndOnlyTheUnassignedOnes)
{
    const QStringList expected{u"all"_s,
                               u"filter/inbox"_s,
                               u"filter/notpaid"_s,
                               u"filter/starred"_s,
                               u"filter/empty"_s,
                               u"filter/recent"_s,
                               u"journal/trash"_s,
                               u"journal"_s,
                               u"  journal/others"_s,
                               u"senders"_s,
                               u"  senders/unassigned"_s,
                               u"categories"_s,
                               u"  category/unassigned"_s,
                               u"tags"_s,
                               u"  tags/unassigned"_s};
    // A new library brings its sample categories; take them away first.
    const auto categories = qv::fetch(*m_library->moc(), QStringLiteral("CategoryEntity"));
    // Deleting the categories and saving leaves only "category/unassigned" under categories.
    for (QVManagedObject *category : *categories)
        m_library->moc()->deleteObject(category);
    m_library->moc()->save();
    QVTreeFactory::Options o = options();
    EXPECT_EQ(outline(build(o)), expected);
    const auto recent = find(build(o), QStringLiteral("filter/recent"));
    // With no documents, the recent date falls back to today at midnight, and the recent filter
    // node still exists.
    EXPECT_EQ(QVTreeFactory::recentDate(*m_library->moc(), o), QDateTime(QDate::currentDate(), QTime(0, 0)));
    EXPECT_TRUE(recent);
}

TEST_F(TreeFactoryTest, JournalYearsNewestFirstWithTheirPeriodsAndNoEmptyYears)
{
    // Documents in 2019 and 2021 but none in 2020, so the years list must skip 2020.
    document(QDateTime(QDate(2019, 5, 2), QTime(0, 0)));
    document(QDateTime(QDate(2021, 11, 30), QTime(0, 0)));
    m_library->moc()->save();
    QVTreeFactory::Options o = options();
    // Three months per period gives 12 / 3 = 4 periods per year, so the last period of 2021 is
    // "journal/2021/4".
    o.journalViewPerYear = 3;
    const QVTreeNodes nodes = build(o);
    const auto journal = find(nodes, QStringLiteral("journal"));
    ASSERT_TRUE(journal);
    QStringList years;
    for (const auto &year : journal->children())
        years.append(year->uid());
    // No undated document: no "journal/others".
    EXPECT_EQ(years, QStringList({u"journal/2021"_s, u"journal/2019"_s}));
    EXPECT_EQ(journal->children().first()->children().size(), 4);
    EXPECT_EQ(journal->children().first()->children().last()->uid(), QStringLiteral("journal/2021/4"));
    // Year nodes have children and are not leaves; their period nodes are leaves.
    EXPECT_FALSE(journal->children().first()->isLeaf());
    EXPECT_TRUE(journal->children().first()->children().first()->isLeaf());

    // An undated document brings the undated node back.
    document(QDateTime());
    m_library->moc()->save();
    EXPECT_TRUE(find(build(o), QStringLiteral("journal/others")));
}

TEST_F(TreeFactoryTest, JournalPeriodLengthsKeepThreeFourAndSix)
{
    QVTreeFactory factory;
    factory.setLibrary(m_library);
    // Only 3, 4 and 6 are kept. Any other value (5, 0, 12, 1) is stored as 1, both in the factory
    // and in the library's JournalViewPerYear setting.
    for (const auto &[given, stored] : {std::pair{5, 1}, {0, 1}, {12, 1}, {4, 4}, {3, 3}, {6, 6}, {1, 1}}) {
        factory.setJournalViewPerYear(given);
        EXPECT_EQ(factory.journalViewPerYear(), stored) << given;
        EXPECT_EQ(m_library->settings()->objectForKey(QStringLiteral("JournalViewPerYear")).toInt(), stored);
    }
    // Detaches the library so the factory holds no pointer into it after the test.
    factory.setLibrary(nullptr);
}

TEST_F(TreeFactoryTest, RecentDateIsTheLaterOfTheNewestImportsDayBeforeAndTheSetting)
{
    QVManagedObject *doc = document(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    doc->setValue(QStringLiteral("importGroupDate"), QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
    doc->setValue(QStringLiteral("dateCreated"), QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
    m_library->moc()->save();
    QVTreeFactory::Options o = options();
    o.recentImportDate = QDateTime(QDate(2024, 3, 8), QTime(0, 0));
    // The newest import at 9:00 on the 10th gives 9:00 on the 9th. That is later than the
    // setting's midnight on the 8th, so it wins.
    EXPECT_EQ(QVTreeFactory::recentDate(*m_library->moc(), o), QDateTime(QDate(2024, 3, 9), QTime(9, 0)));
    o.recentImportDate = QDateTime(QDate(2024, 3, 9), QTime(12, 0));
    // A setting of 12:00 on the 9th is later than 9:00 on the 9th, so the setting is returned.
    EXPECT_EQ(QVTreeFactory::recentDate(*m_library->moc(), o), QDateTime(QDate(2024, 3, 9), QTime(12, 0)));
}

TEST_F(TreeFactoryTest, BadgeRulesFollowShowUnconfirmedAndArchivedEntitiesFollowShowArchived)
{
    sidebarfixture::fill(*m_library, {60, 5, 5, 5, 3});
    QVTreeFactory::Options o = options();
    o.showUnconfirmed = false;
    const QVTreeNodes nodes = build(o);
    // With unconfirmed badges off, the five filter nodes still carry badge predicates.
    for (const char *uid : {"filter/inbox", "filter/notpaid", "filter/starred", "filter/empty", "filter/recent"})
        EXPECT_TRUE(find(nodes, QString::fromLatin1(uid))->badgePredicate()) << uid;
    // These nodes carry no badge predicate under the same options.
    for (const char *uid : {"all", "journal/trash", "journal", "senders/unassigned", "tags/unassigned"})
        EXPECT_FALSE(find(nodes, QString::fromLatin1(uid))->badgePredicate()) << uid;
    // "Category 004" is archived: listed while ShowArchived is off, gone while it is on.
    auto titles = [](const QVTreeObjectPtr &group) {
        QStringList list;
        for (const auto &node : group->children())
            list.append(node->title());
        return list;
    };
    EXPECT_TRUE(titles(find(nodes, QStringLiteral("categories"))).contains(QStringLiteral("Category 004")));
    o.showArchived = true;
    EXPECT_FALSE(titles(find(build(o), QStringLiteral("categories"))).contains(QStringLiteral("Category 004")));
}

TEST_F(TreeFactoryTest, ACountThatFallsToZeroRemovesItsKeyAndTheBadge)
{
    QVManagedObject *doc = document(QDateTime(QDate(2024, 1, 5), QTime(0, 0)));
    document(QDateTime(QDate(2024, 1, 6), QTime(0, 0)));
    m_library->moc()->save();
    QVTreeFactory factory;
    QVTreeNodes nodes = build(options());
    const auto inbox = find(nodes, QStringLiteral("filter/inbox"));
    // Two unconfirmed documents give the inbox a badge of 2.
    factory.updateBadgeCounts(
        QVTreeFactory::countBadgesOnWorkerThread(QVTreeFactory::badgeRequests(nodes), *m_library->moc()));
    factory.updateBadgesForNodes(nodes);
    EXPECT_EQ(inbox->badge(), QStringLiteral("2"));
    doc->setValue(QStringLiteral("confirmed"), true);
    m_library->moc()->save();
    // Confirming one document and recounting on the same nodes updates the existing node objects
    // in place, giving 1.
    factory.updateBadgeCounts(
        QVTreeFactory::countBadgesOnWorkerThread(QVTreeFactory::badgeRequests(nodes), *m_library->moc()));
    factory.updateBadgesForNodes(nodes);
    EXPECT_EQ(inbox->badge(), QStringLiteral("1"));
    const auto docs = m_library->moc()->fetch(QVFetchRequest(QStringLiteral("DocumentEntity")));
    for (QVManagedObject *d : *docs)
        d->setValue(QStringLiteral("confirmed"), true);
    m_library->moc()->save();
    factory.updateBadgeCounts(
        QVTreeFactory::countBadgesOnWorkerThread(QVTreeFactory::badgeRequests(nodes), *m_library->moc()));
    // Counts are keyed by the predicate's string form. A count that drops to zero removes its key,
    // and the badge then reads empty.
    EXPECT_FALSE(factory.badgeCounts().contains(inbox->badgePredicate()->toString()));
    factory.updateBadgesForNodes(nodes);
    EXPECT_TRUE(inbox->badge().isEmpty());
}

} // namespace
