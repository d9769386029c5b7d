// The list's one query against a brute-force filter over a generated library: the developer tool prints the
// uids of a node of the sidebar's tree, a search and a filter in the list's order; the same uids come out of a plain
// loop over every document. The predicate parts combine as the list combines them.
#include "tests/support/LibraryTestSupport.h"

#include "window/list/DocumentListModel.h"
#include "window/list/DocumentListQuery.h"
#include "window/sidebar/ListNodeResolver.h"

#include "model/CategoryEntity.h"
#include "model/DocumentEntity.h"
#include "model/ManagedObjectKit.h"
#include "model/SenderEntity.h"

#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// One document as the generator made it, kept in memory so each case's expected uids come from a
// plain loop over these facts instead of a query against the store.
struct Fact {
    QString uid;
    // starred mirrors the value stored under the key "inbox", which the starred node's case reads;
    // the inbox node's case instead keeps documents that are neither archived nor confirmed.
    bool archived, confirmed, credit, starred;
    bool recent;   // imported today, with the recent imports
    // When set, the document is dated the 15th at noon of that month, so month 3 is exactly what
    // the journal's month node must show.
    int month = 0; // of its date in 2024; 0: no date
    // Empty for the sixth of the documents given no gross; grossOrder puts these first.
    std::optional<QVDecimal> gross;
    // Joined by newlines and lowered once here, so a case checks a search word with one contains()
    // call, whatever its case in the titles.
    QString text; // every searchable text of the document, lower case
};

// Each test builds its own library; facts only holds what generate put into it.
class ListQueryTest : public librarytest::LibraryTest {
protected:
    // Documents with every combination the query parts look at; a few contacts and notes mention "amazon".
    void generate(QVOrdaloLibrary &library, int documents)
    {
        // Two of the four sender titles hold the first search word in different case, so the
        // case-insensitive search is exercised through the sender relation as well as through the
        // notes.
        QVManagedObjectContext &moc = *library.moc();
        QList<SenderEntity *> senders;
        for (const char *title : {"Amazon EU", "Stadtwerke", "Bäckerei Korn", "AMAZON Marketplace"}) {
            auto *sender = qv::makeWithMOC<SenderEntity>(moc);
            sender->setTitle(QString::fromUtf8(title));
            senders.append(sender);
        }
        auto *category = qv::makeWithMOC<CategoryEntity>(moc);
        category->setTitle(QStringLiteral("Office"));
        // A fixed seed makes every run build the same 400 documents, so each case keeps the
        // documents that the check at the end of the loop demands.
        QRandomGenerator random(7);
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < documents; ++i) {
            auto *document = qv::makeWithMOC<DocumentEntity>(moc);
            Fact fact;
            fact.uid = document->uid();
            // Odds per document: archived 1 in 8, confirmed 1 in 2, credit 1 in 3, starred 1 in 4,
            // each drawn on its own.
            fact.archived = random.bounded(8) == 0;
            fact.confirmed = random.bounded(2) == 0;
            fact.credit = random.bounded(3) == 0;
            fact.starred = random.bounded(4) == 0;
            document->setArchived(fact.archived);
            document->setValue(QStringLiteral("confirmed"), fact.confirmed);
            document->setCredit(fact.credit);
            document->setValue(QStringLiteral("inbox"), fact.starred);
            // A third imported today, a third ten days ago (before the recent imports), a third never.
            const int imported = int(random.bounded(3));
            fact.recent = imported == 2;
            if (imported)
                document->setValue(QStringLiteral("importGroupDate"), imported == 2 ? now : now.addDays(-10));
            // Nonzero for two draws in three, so a third of the documents stay undated and land in
            // journal/others.
            if (random.bounded(3)) {
                fact.month = 1 + int(random.bounded(12));
                document->setDate(QDateTime(QDate(2024, fact.month, 15), QTime(12, 0)));
            }
            document->setTitle(QStringLiteral("Receipt %1").arg(i));
            document->setValue(QStringLiteral("currencyCode"), QStringLiteral("EUR"));
            // The currency code is searchable text too, so "eur" is part of every document's text.
            QStringList texts{document->title(), QStringLiteral("eur")};
            if (random.bounded(6)) {
                fact.gross = QVDecimal::fromInteger(random.bounded(50000), 2);
                document->setValue(QStringLiteral("gross"), QVariant::fromValue(*fact.gross));
            }
            // s runs from 0 to senders.size(); the value equal to the size means no sender, so one
            // document in five has none.
            if (const int s = int(random.bounded(senders.size() + 1)); s < senders.size()) {
                document->setSender(senders.at(s));
                texts.append(senders.at(s)->title());
            }
            if (random.bounded(10) == 0) {
                document->setNotes(QStringLiteral("ordered at amazon"));
                texts.append(document->notes());
            }
            // The category's title holds the second word of the two-word search, which is met only
            // where the category and the first word coincide.
            if (random.bounded(5) == 0) {
                document->setCategory(category);
                texts.append(category->title());
            }
            fact.text = texts.join(u'\n').toLower();
            facts.append(fact);
        }
        // Saved so the tool, a separate process, reads the documents from the package.
        ASSERT_TRUE(moc.save());
    }

    // Runs the tool as its own process with "list", the package path and args, and returns each
    // nonempty line of its output as one uid in the order printed. A timeout or a nonzero exit is
    // recorded as a failure and still returns whatever was printed, so the comparison that follows
    // shows it.
    QStringList toolList(const QStringList &args)
    {
        QProcess tool;
        tool.start(qEnvironmentVariable("ORDALO_TOOL"), QStringList{QStringLiteral("list"), packagePath()} + args);
        EXPECT_TRUE(tool.waitForFinished(120000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        return QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    QList<Fact> facts;
};

TEST_F(ListQueryTest, ToolPrintsWhatABruteForceFilterFinds)
{
    QVOrdaloLibrary *library = open(create());
    ASSERT_TRUE(library);
    generate(*library, 400);
    // Closed before the tool runs, since the tool opens the package by itself.
    QVLibraryController::sharedController()->closeAllDocuments();

    struct Case {
        const char *name;
        QStringList args;
        std::function<bool(const Fact &)> keeps;
        bool byGross; // else only the set is compared
    };
    // A strict less-than: a missing gross sorts before any value, and two missing ones are equal.
    // Example: nil against 3.00 is true, 3.00 against nil is false, nil against nil is false.
    auto grossOrder = [](const Fact &a, const Fact &b) {
        // Nil first, as the store orders missing values.
        if (!a.gross || !b.gross)
            return !a.gross && b.gross;
        return *a.gross < *b.gross;
    };
    // Every case other than trash drops archived documents; trash keeps only them.
    const Case cases[] = {
        {"inbox, search, filter, by gross",
         {u"--node"_s, u"filter/inbox"_s, u"--search"_s, u"amazon"_s, u"--filter"_s, u"credit == TRUE"_s, u"--sort"_s,
          u"gross:asc"_s},
         [](const Fact &f) { return !f.archived && !f.confirmed && f.text.contains(u"amazon") && f.credit; },
         true},
        {"all", {u"--sort"_s, u"gross:asc"_s}, [](const Fact &f) { return !f.archived; }, true},
        {"recent imports",
         {u"--node"_s, u"filter/recent"_s},
         [](const Fact &f) { return !f.archived && f.recent; },
         false},
        {"a month of the journal",
         {u"--node"_s, u"journal/2024/3"_s},
         [](const Fact &f) { return !f.archived && f.month == 3; },
         false},
        {"without a date",
         {u"--node"_s, u"journal/others"_s},
         [](const Fact &f) { return !f.archived && !f.month; },
         false},
        {"trash", {u"--node"_s, u"journal/trash"_s}, [](const Fact &f) { return f.archived; }, false},
        {"starred debit",
         {u"--node"_s, u"filter/starred"_s, u"--filter"_s, u"credit <> TRUE"_s},
         [](const Fact &f) { return !f.archived && f.starred && !f.credit; },
         false},
        {"search of two words",
         {u"--search"_s, u"office amazon"_s},
         [](const Fact &f) { return !f.archived && f.text.contains(u"office") && f.text.contains(u"amazon"); },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<Fact> expected;
        for (const Fact &fact : std::as_const(facts))
            if (c.keeps(fact))
                expected.append(fact);
        const QStringList printed = toolList(c.args);
        QStringList expectedUids;
        for (const Fact &fact : expected)
            expectedUids.append(fact.uid);
        // Sorted copies compare the sets; printed keeps the tool's order for the gross check
        // below.
        QStringList sortedPrinted = printed;
        sortedPrinted.sort();
        expectedUids.sort();
        EXPECT_EQ(sortedPrinted, expectedUids);
        // Checked after the comparison, so a mismatch is still reported; an empty expected set
        // would let an empty output pass.
        ASSERT_FALSE(expected.isEmpty()) << "the fixture must give every case documents";
        if (c.byGross) {
            // A uid missing from byUid gives a default Fact with no gross, which grossOrder treats
            // as nil.
            QHash<QString, Fact> byUid;
            for (const Fact &fact : std::as_const(facts))
                byUid.insert(fact.uid, fact);
            // Each printed document must not be strictly less than the one before it, so documents
            // with equal gross may come in any order.
            for (qsizetype i = 1; i < printed.size(); ++i)
                EXPECT_FALSE(grossOrder(byUid.value(printed.at(i)), byUid.value(printed.at(i - 1))))
                    << "out of order at " << i;
        }
    }
}

TEST_F(ListQueryTest, NodesAreTheSidebarsAndOthersAreRefused)
{
    QVOrdaloLibrary *library = open(create());
    ASSERT_TRUE(library);
    // The journal in quarters, as the library's settings say; a document of 2024 gives it that year.
    library->settings()->setObjectForKey(3, QStringLiteral("JournalViewPerYear"));
    qv::makeWithMOC<DocumentEntity>(*library->moc())->setDate(QDateTime(QDate(2024, 11, 2), QTime(9, 0)));
    ASSERT_TRUE(library->moc()->save());
    QString why;
    // With the journal in quarters, the fourth quarter of the year of the one document resolves; 5
    // has no quarter and 2023 holds no document.
    const auto quarter = ListNodeResolver::nodeForUID(*library, QStringLiteral("journal/2024/4"), &why);
    ASSERT_TRUE(quarter) << why.toStdString();
    EXPECT_EQ(quarter->kind, ListNode::Kind::Journal);
    const struct {
        const char *uid;
        const char *why;
    } refused[] = {{"journal/2024/5", "no node journal/2024/5"},
                   {"journal/2023", "no node journal/2023"},
                   {"no-such-node", "no node no-such-node"},
                   {"journal", "journal is a heading of the sidebar, not a node of documents"}};
    // Each refusal returns no node and sets why to the exact message in the table.
    for (const auto &node : refused) {
        EXPECT_FALSE(ListNodeResolver::nodeForUID(*library, QString::fromLatin1(node.uid), &why)) << node.uid;
        EXPECT_EQ(why, QString::fromLatin1(node.why));
    }
    QVLibraryController::sharedController()->closeAllDocuments();
    // A sort direction other than asc, a filter missing its right side, and a sort key that is not
    // offered must each make the tool exit nonzero.
    for (const QStringList &args : {QStringList{u"--sort"_s, u"gross:up"_s}, QStringList{u"--filter"_s, u"credit =="_s},
                                    QStringList{u"--sort"_s, u"Z_PK:asc"_s}}) {
        QProcess tool;
        tool.start(qEnvironmentVariable("ORDALO_TOOL"), QStringList{QStringLiteral("list"), packagePath()} + args);
        ASSERT_TRUE(tool.waitForFinished(60000));
        EXPECT_NE(tool.exitCode(), 0) << args.join(u' ').toStdString();
    }
}

// The tool orders by amount as the list does, by the value in the library's currency, those without one first: by
// face value it printed the 10 USD bill before the 50 EUR one, which is 12 EUR against 50.
TEST_F(ListQueryTest, ToolSortsByAmountInTheLibrarysCurrency)
{
    QVOrdaloLibrary *library = open(create());
    ASSERT_TRUE(library);
    library->settings()->setObjectForKey(QStringLiteral("EUR"), QStringLiteral("QVDefaultCurrency"));
    // amount is the value in the library's currency; euros need none, being in it already.
    // Expected order: yen, with no amount and no rate, first as missing; then 12, 20 and 50.
    const struct {
        const char *title, *currency, *gross, *amount;
    } bills[] = {{"euros", "EUR", "50", nullptr},
                 {"pounds", "GBP", "100", "20"},
                 {"dollars", "USD", "10", "12"},
                 {"yen without a rate", "JPY", "1000", nullptr}};
    // Maps each uid to its title so the printed uids turn into the titles the expectation names.
    QHash<QString, QString> titleOf;
    for (const auto &bill : bills) {
        auto *document = qv::makeWithMOC<DocumentEntity>(*library->moc());
        document->setTitle(QString::fromLatin1(bill.title));
        document->setValue(QStringLiteral("currencyCode"), QString::fromLatin1(bill.currency));
        document->setValue(QStringLiteral("gross"),
                           QVariant::fromValue(QVDecimal::fromString(QString::fromLatin1(bill.gross))));
        if (bill.amount)
            document->setAmount(QVDecimal::fromString(QString::fromLatin1(bill.amount)));
        titleOf.insert(document->uid(), document->title());
    }
    ASSERT_TRUE(library->moc()->save());
    QVLibraryController::sharedController()->closeAllDocuments();
    QStringList titles;
    for (const QString &uid : toolList({u"--sort"_s, u"gross:asc"_s}))
        titles.append(titleOf.value(uid));
    EXPECT_EQ(titles, (QStringList{u"yen without a rate"_s, u"dollars"_s, u"pounds"_s, u"euros"_s}));
}

TEST(ListPredicate, PartsCombineInOrderAndEmptyPartsAddNothing)
{
    const auto node = QVPredicate::parse(QStringLiteral("inbox == TRUE"));
    const auto filter = QVPredicate::parse(QStringLiteral("credit == TRUE"));
    // Neither a node, a filter, nor a search of only blanks adds anything, so no predicate at all.
    EXPECT_FALSE(DocumentListQuery::listPredicate(std::nullopt, QString(), std::nullopt));
    EXPECT_FALSE(DocumentListQuery::listPredicate(std::nullopt, QStringLiteral("   "), std::nullopt));
    // A single part comes back as itself, not wrapped in an AND.
    EXPECT_EQ(*DocumentListQuery::listPredicate(node, QString(), std::nullopt), *node);
    const auto both = DocumentListQuery::listPredicate(node, QString(), filter);
    EXPECT_EQ(*both, QVPredicate::andPredicate({*node, *filter}));
    // The search sits between node and filter: three parts, the node first and the filter last.
    const auto three = DocumentListQuery::listPredicate(node, QStringLiteral("amazon"), filter);
    ASSERT_EQ(three->subpredicates().size(), 3);
    EXPECT_EQ(three->subpredicates().first(), *node);
    EXPECT_EQ(three->subpredicates().last(), *filter);
    // A text key sorts localized and without case; a numeric key keeps the default comparison.
    EXPECT_EQ(DocumentListQuery::sortDescriptor(QStringLiteral("category.title"), true).comparison,
              QVSortDescriptor::Comparison::LocalizedCaseInsensitive);
    EXPECT_EQ(DocumentListQuery::sortDescriptor(QStringLiteral("gross"), true).comparison,
              QVSortDescriptor::Comparison::Default);
}

} // namespace
