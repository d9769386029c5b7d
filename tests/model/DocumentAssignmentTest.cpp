// Find-or-create of senders, categories and tags by cleaned title (case and diacritics ignored), also from
// import threads while the main thread creates the same title; the smart setters that spread a sender or a
// category to similar documents; and the sender guess.
#include "model/DocumentAssignment.h"
#include "model/CategoryEntity.h"
#include "model/DocumentEntity.h"
#include "model/DocumentInfo.h"
#include "model/ManagedObjectContextKit.h"
#include "model/SampleDocuments.h"
#include "model/SenderEntity.h"
#include "model/TagEntity.h"

#include "tests/support/TestSupport.h"
#include "tests/support/TestValues.h"

#include <QCoreApplication>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

using A = DocumentAssignment;

// Content whose first two lines the classifier takes as the sender's mark.
QString letter(const QString &company)
{
    // The company name fills the first line and the second line is fixed. Two letters for the same
    // company therefore carry the same sender's mark and count as similar documents, while a
    // letter for another company, such as Globex against ACME, does not.
    return company + QStringLiteral(" Corporation Limited\nInvoice for services rendered\n");
}

// Each test gets a fresh SampleDocuments store. SetUp stops the test with the store's error if the
// store is invalid. TearDown clears the DocumentInfo cache, which outlives a single store, so no
// test sees info objects cached by an earlier one.
class Assignment : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_store.isValid()) << m_store.error().toStdString(); }
    void TearDown() override { DocumentInfo::clearCache(); }

    QVManagedObjectContext &moc() { return m_store.context(); }
    // An info object, here an empty map, is set only when content is given. The similarity and
    // guess tests depend on the metaData this writes. A document made without content has no token
    // string.
    DocumentEntity *document(const QString &content = QString(), bool archived = false)
    {
        auto *document = qv::makeWithMOC<DocumentEntity>(moc());
        document->setArchived(archived);
        if (!content.isEmpty()) {
            document->setValue(QStringLiteral("content"), content);
            DocumentInfo::setInfoObject(*document, QVariantMap()); // stores the token string as metaData
        }
        return document;
    }
    CategoryEntity *category(const QString &title) { return CategoryEntity::make(moc(), title, false, QString()); }
    // The same find-or-create path under test makes the fixture's senders, using a throwaway
    // document. The dynamic_cast gives null if the object found is not a SenderEntity.
    SenderEntity *sender(const QString &title)
    {
        return dynamic_cast<SenderEntity *>(
            A::managedObjectWithEntityName(*document(), SenderEntity::entityName(), title));
    }
    // The predicate ignores case and diacritics. A second object that differs from the first only
    // in spelling is therefore counted too, and the one-per-title checks depend on that.
    qint64 count(const QString &entity, const QString &title)
    {
        return qv::count(moc(), entity, QVPredicate::parse(QStringLiteral("title ==[cd] %@"), {title}));
    }

    SampleDocuments m_store;
};

TEST_F(Assignment, TitlesAreFoundWithoutCaseDiacriticsOrExtraBlanks)
{
    // Both senders exist before the lookups. A lookup that created a new sender would fail the
    // identity checks below.
    SenderEntity *acme = sender(QStringLiteral("acme gmbh"));
    SenderEntity *cafe = sender(QStringLiteral("Café Zürich"));
    auto *doc = document();
    // Blanks, tabs and newlines at both ends are dropped and inner runs shrink to one space, so
    // this finds "acme gmbh". Without diacritics "CAFE zurich" then matches "Café Zürich".
    A::setSenderWithTitle(*doc, QStringLiteral("  ACME \t  GmbH \n"));
    EXPECT_EQ(doc->sender(), acme);
    A::setSenderWithTitle(*doc, QStringLiteral("CAFE zurich"));
    EXPECT_EQ(doc->sender(), cafe);
    // No sender has this title, so one is made and stored under the cleaned title "New Sender AG".
    A::setSenderWithTitle(*doc, QStringLiteral("  New   Sender AG "));
    ASSERT_TRUE(doc->sender());
    EXPECT_EQ(doc->sender()->title(), QStringLiteral("New Sender AG"));
    EXPECT_EQ(count(SenderEntity::entityName(), QStringLiteral("acme gmbh")), 1);
    // A title made only of whitespace clears the sender rather than making an empty one. An empty
    // title likewise finds no category.
    A::setSenderWithTitle(*doc, QStringLiteral(" \n "));
    EXPECT_EQ(doc->sender(), nullptr);
    EXPECT_EQ(A::managedObjectWithEntityName(*doc, CategoryEntity::entityName(), QString()), nullptr);
}

TEST_F(Assignment, UseTagsMakesOneTagPerTitle)
{
    auto *doc = document();
    // "Rent" and "rent" clean to one title, so one tag is kept under the first spelling. The empty
    // and blank entries are skipped.
    A::useTags(*doc, {QStringLiteral("Rent"), QStringLiteral("rent"), QString(), QStringLiteral(" ")});
    ASSERT_EQ(doc->tags().size(), 1);
    EXPECT_EQ(doc->tags().first()->title(), QStringLiteral("Rent"));
    // "RENT" reuses the existing tag and "Büro" adds a second, so the store holds exactly two.
    A::useTags(*doc, {QStringLiteral("RENT"), QStringLiteral("Büro")});
    EXPECT_EQ(doc->tags().size(), 2);
    EXPECT_EQ(qv::count(moc(), TagEntity::entityName()), 2);
    A::removeAllTags(*doc);
    EXPECT_TRUE(doc->tags().isEmpty());
}

// Only the sender's documents that are not trashed and have a category take part. When all of them
// share one category, the new document takes it.
TEST_F(Assignment, SmartSenderTakesTheOneCategoryOfTheSendersFiledDocuments)
{
    SenderEntity *s = sender(QStringLiteral("S"));
    CategoryEntity *a = category(QStringLiteral("A"));
    CategoryEntity *b = category(QStringLiteral("B"));
    auto file = [&](CategoryEntity *c, bool archived) {
        auto *d = document(QString(), archived);
        d->setSender(s);
        d->setCategory(c);
    };
    // Counted here: two documents in A. The one without a category and the trashed one in B leave
    // A as the only category.
    file(a, false);
    file(a, false);
    file(nullptr, false); // without category: does not count
    file(b, true);        // in the trash: does not count
    auto *doc = document();
    A::setSmartSender(*doc, s, false, true);
    EXPECT_EQ(doc->category(), a);
    EXPECT_EQ(doc->sender(), s);
    // The smart setter also stamps dateUpdated on the document.
    EXPECT_TRUE(doc->dateUpdated().isValid());

    // A document in B that is not trashed gives the sender two categories, so no category is taken
    // any more.
    file(b, false);
    auto *other = document();
    A::setSmartSender(*other, s, false, true);
    EXPECT_EQ(other->category(), nullptr);
    auto *flagOff = document();
    // A sender with no documents gives no category to take.
    SenderEntity *lonely = sender(QStringLiteral("Lonely"));
    A::setSmartSender(*flagOff, lonely, false, true);
    EXPECT_EQ(flagOff->category(), nullptr);
}

TEST_F(Assignment, SmartSenderSpreadsToSimilarDocumentsWithoutSenderAndCategory)
{
    SenderEntity *s = sender(QStringLiteral("S"));
    CategoryEntity *c = category(QStringLiteral("C"));
    auto *doc = document(letter(QStringLiteral("ACME")));
    // Similarity works on this metaData, so the test stops if the token string was not written.
    ASSERT_FALSE(doc->value(QStringLiteral("metaData")).toString().isEmpty());
    auto *similar = document(letter(QStringLiteral("ACME")));
    auto *withCategory = document(letter(QStringLiteral("ACME")));
    withCategory->setCategory(c);
    auto *trashed = document(letter(QStringLiteral("ACME")), true);
    auto *different = document(letter(QStringLiteral("Globex")));
    // With the third argument true, s spreads only to a similar document that has neither sender
    // nor category and is not trashed. The spread sets no category.
    A::setSmartSender(*doc, s, true, true);
    EXPECT_EQ(similar->sender(), s);
    EXPECT_EQ(similar->category(), nullptr);
    EXPECT_EQ(withCategory->sender(), nullptr);
    EXPECT_EQ(trashed->sender(), nullptr);
    EXPECT_EQ(different->sender(), nullptr);

    // Without a token string nothing else is touched.
    auto *blank = document(QStringLiteral("short"));
    auto *alsoBlank = document(QStringLiteral("short"));
    A::setSmartSender(*blank, s, true, true);
    EXPECT_EQ(alsoBlank->sender(), nullptr);
}

// The title " c " is trimmed and matched without case to C. The sender's other documents that are
// not trashed and have no category get C as well. A filed document keeps Other and a trashed one
// stays empty.
TEST_F(Assignment, SmartCategoryFillsTheSendersDocumentsWithoutCategory)
{
    SenderEntity *s = sender(QStringLiteral("S"));
    CategoryEntity *c = category(QStringLiteral("C"));
    CategoryEntity *other = category(QStringLiteral("Other"));
    auto make = [&](CategoryEntity *cat, bool archived) {
        auto *d = document(QString(), archived);
        d->setSender(s);
        d->setCategory(cat);
        return d;
    };
    auto *doc = make(nullptr, false);
    auto *open = make(nullptr, false);
    auto *filed = make(other, false);
    auto *trashed = make(nullptr, true);
    A::setCategoryWithTitle(*doc, QStringLiteral(" c "));
    EXPECT_EQ(doc->category(), c);
    EXPECT_EQ(open->category(), c);
    EXPECT_EQ(filed->category(), other);
    EXPECT_EQ(trashed->category(), nullptr);
}

TEST_F(Assignment, GuessSenderLooksAtOtherFiledDocumentsOnly)
{
    SenderEntity *s = sender(QStringLiteral("S"));
    SenderEntity *r = sender(QStringLiteral("R"));
    auto *doc = document(letter(QStringLiteral("ACME")));
    doc->setSender(r);
    // The guess looks only at other documents, so a document's own sender is never returned.
    EXPECT_EQ(A::guessSender(*doc), nullptr); // its own sender is no guess
    auto *trashed = document(letter(QStringLiteral("ACME")), true);
    trashed->setSender(r);
    auto *fresh = document(letter(QStringLiteral("ACME")));
    // After this only the trashed document carries R. The null guess that follows shows that
    // trashed documents are not looked at.
    doc->setSender(nullptr);
    EXPECT_EQ(A::guessSender(*fresh), nullptr);
    auto *filed = document(letter(QStringLiteral("ACME")));
    filed->setSender(s);
    // A document that is not trashed, has the same letterhead and has a sender gives that sender
    // as the guess.
    EXPECT_EQ(A::guessSender(*fresh), s);
    EXPECT_EQ(A::guessSender(*document(QStringLiteral("short"))), nullptr);
}

// Import threads in child contexts and the main thread ask for the same new titles at once.
TEST_F(Assignment, ThreadsAndTheMainThreadMakeOneObjectPerTitle)
{
    // The store is saved before the rounds, so the child contexts are made over a saved parent.
    ASSERT_TRUE(m_store.save());
    // Eight rounds, each with a new title, give the three concurrent calls several chances to
    // overlap.
    for (int round = 0; round < 8; ++round) {
        const QString title = QStringLiteral("New Sender %1 GmbH").arg(round);
        // ready works as a barrier. Both threads and the main thread each add one and then spin
        // until it reaches 3, so the three find-or-create calls start together. finished counts
        // the threads that have saved to the parent.
        std::atomic<int> ready{0};
        std::atomic<int> finished{0};
        auto work = [&](const QString &spelling) {
            // Each thread works in its own private child context. Its objects reach the main
            // context only through saveToParent.
            auto child = qv::privateMOC(moc());
            auto *doc = qv::makeWithMOC<DocumentEntity>(*child);
            ++ready;
            while (ready < 3)
                std::this_thread::yield();
            A::setSenderWithTitle(*doc, spelling);
            A::useTags(*doc, {spelling});
            EXPECT_TRUE(doc->sender());
            child->saveToParent();
            ++finished;
        };
        std::thread first(work, title);
        // The three spellings differ in case and blanks, but all clean to the same title.
        std::thread second(work, title.toUpper());
        ++ready;
        while (ready < 3)
            std::this_thread::yield();
        auto *mainDoc = document();
        A::setSenderWithTitle(*mainDoc, QStringLiteral(" %1 ").arg(title.toLower()));
        A::useTags(*mainDoc, {title});
        // The wait result is checked only after both joins. An ASSERT that returned early would
        // destroy joinable std::thread objects, which calls std::terminate.
        const bool done = testsupport::waitUntil([&] { return finished == 2; });
        first.join();
        second.join();
        ASSERT_TRUE(done) << "round " << round;
        // Across both child contexts and the main one, exactly one sender and one tag exist per
        // title.
        EXPECT_EQ(count(SenderEntity::entityName(), title), 1) << "round " << round;
        EXPECT_EQ(count(TagEntity::entityName(), title), 1) << "round " << round;
    }
}

} // namespace
