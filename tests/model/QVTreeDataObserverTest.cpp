// The change observers: which document changes post which window updates, the coalescing of bursts into one
// post 0.1 s after the last change, table cells at once, and nothing after unbinding.

#include "EntityTestStore.h"

#include "model/DocumentEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVTreeDataObserver.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <thread>

namespace {

// Records every post of the five watched names, with its object, in order, from the default
// notification center.
class TreeDataObserverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const QString &name :
             {NOTIFICATION_shouldUpdateTree, NOTIFICATION_shouldUpdatePDFView, NOTIFICATION_shouldUpdateBadge,
              NOTIFICATION_shouldUpdateTableCell, NOTIFICATION_shouldCheckDocumentCount}) {
            // The fixture itself is the observer token, so TearDown removes all five in one call.
            QVNotificationCenter::defaultCenter().addObserver(this, name, [this](const QVNotification &n) {
                m_posted.append(n.name);
                m_objects.append(n.object);
            });
        }
    }
    void TearDown() override
    {
        m_observer.setLibrary(nullptr);
        QVNotificationCenter::defaultCenter().removeObserver(this);
    }

    // Inserts and saves n documents before binding, so later edits in a test are seen as updates,
    // not inserts.
    QList<DocumentEntity *> makeDocuments(int n)
    {
        QList<DocumentEntity *> documents;
        for (int i = 0; i < n; ++i)
            documents.append(static_cast<DocumentEntity *>(m_store.moc->insertObject(DocumentEntity::entityName())));
        m_store.moc->processPendingChanges();
        m_store.save();
        return documents;
    }
    void bind() { m_observer.setLibrary(m_store.moc.get()); }
    void clear()
    {
        m_posted.clear();
        m_objects.clear();
    }
    // Counts the posts of one name so far.
    int posts(const QString &name) const { return int(m_posted.count(name)); }
    // Until the coalescing timer (0.1 s after the last request) has posted what was scheduled; nothing comes after.
    // The turn first takes in what is still queued for the main context.
    void settle()
    {
        // Queued events are handled first, then the wait lasts until nothing is left scheduled.
        QCoreApplication::processEvents();
        ASSERT_TRUE(testsupport::waitUntil([this] { return m_observer.scheduledNotificationNames().isEmpty(); }));
    }

    entitytest::TestStore m_store;
    QVTreeDataObserver m_observer;
    QStringList m_posted;
    QVariantList m_objects;
};

TEST_F(TreeDataObserverTest, FiftyDateChangesInOneTurnPostTreeAndPDFViewOnceAfterTheDelay)
{
    const auto documents = makeDocuments(50);
    bind();
    clear();
    QElapsedTimer clock;
    clock.start();
    for (auto *document : documents)
        document->setDate(QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC));
    m_store.moc->processPendingChanges();
    // All 50 edits fall in one processPendingChanges, but coalesced names are only scheduled, not
    // posted yet.
    EXPECT_TRUE(m_posted.isEmpty()) << "coalesced names are not posted at once";
    EXPECT_EQ(m_observer.scheduledNotificationNames(),
              (QSet<QString>{NOTIFICATION_shouldUpdateTree, NOTIFICATION_shouldUpdatePDFView}));
    ASSERT_TRUE(testsupport::waitUntil([this] { return posts(NOTIFICATION_shouldUpdateTree) > 0; }));
    // The first post comes no sooner than the coalescing delay after the edits began.
    EXPECT_GE(clock.elapsed(), QVDataObserver::kCoalescingDelayMs);
    settle();
    EXPECT_EQ(posts(NOTIFICATION_shouldUpdateTree), 1);
    EXPECT_EQ(posts(NOTIFICATION_shouldUpdatePDFView), 1);
    // The whole burst yields exactly two posts.
    EXPECT_EQ(m_posted.size(), 2);
    EXPECT_TRUE(m_observer.scheduledNotificationNames().isEmpty());
}

TEST_F(TreeDataObserverTest, ConfirmingPostsTheTableCellAtOnceWithTheObjectIDAndTheBadgeLater)
{
    auto *document = makeDocuments(1).first();
    bind();
    clear();
    document->setValue(QStringLiteral("confirmed"), true);
    m_store.moc->processPendingChanges();
    // The table-cell update is posted synchronously, while the badge waits for the timer.
    ASSERT_EQ(m_posted, QStringList{NOTIFICATION_shouldUpdateTableCell});
    // The posted object is the document's object ID, not the document.
    EXPECT_EQ(m_objects.first().value<QVManagedObjectID>(), document->objectID());
    settle();
    EXPECT_EQ(m_posted, (QStringList{NOTIFICATION_shouldUpdateTableCell, NOTIFICATION_shouldUpdateBadge}));
}

TEST_F(TreeDataObserverTest, InsertAndDeleteScheduleTheDocumentCount)
{
    auto *old = makeDocuments(1).first();
    bind();
    clear();
    m_store.moc->insertObject(DocumentEntity::entityName());
    // The insert and the delete in one turn yield a single document-count post.
    m_store.moc->deleteObject(old);
    m_store.moc->processPendingChanges();
    settle();
    EXPECT_EQ(posts(NOTIFICATION_shouldCheckDocumentCount), 1);
    // The one value a new document holds is the currency every document gets when it is made.
    EXPECT_EQ(posts(NOTIFICATION_shouldUpdateTableCell), 1);
    EXPECT_EQ(posts(NOTIFICATION_shouldUpdateTree), 0);
}

// A new document changes what its values touch, made here or saved by a work context on its own thread (as an import
// saves its documents, which the main context takes in as inserted).
TEST_F(TreeDataObserverTest, AnInsertedDocumentPostsWhatItsValuesChange)
{
    bind();
    // Runs twice: once inserting on the main context, once through a child context on another
    // thread.
    for (const bool fromWorkContext : {false, true}) {
        SCOPED_TRACE(fromWorkContext ? "work context" : "main context");
        clear();
        const auto fill = [](QVManagedObject *document) {
            document->setValue(QStringLiteral("date"), QDateTime(QDate(2023, 6, 15), QTime(0, 0), Qt::UTC));
            document->setValue(QStringLiteral("confirmed"), false);
        };
        if (fromWorkContext) {
            std::atomic<bool> done = false;
            std::thread worker([&] {
                // The child context is created and used only on the worker thread.
                auto child = qv::privateMOC(*m_store.moc);
                fill(child->insertObject(DocumentEntity::entityName()));
                child->saveToParent();
                done = true;
            });
            // Waits up to 30 seconds for the worker's save to finish.
            ASSERT_TRUE(testsupport::waitUntil([&] { return done.load(); }, 30000));
            worker.join();
            // Delivers the merged save to the main context on this thread, so it arrives as an
            // insert.
            QCoreApplication::sendPostedEvents();
        } else {
            fill(m_store.moc->insertObject(DocumentEntity::entityName()));
            m_store.moc->processPendingChanges();
        }
        settle();
        EXPECT_EQ(posts(NOTIFICATION_shouldUpdateTree), 1);
        EXPECT_EQ(posts(NOTIFICATION_shouldUpdatePDFView), 1);
        EXPECT_EQ(posts(NOTIFICATION_shouldUpdateBadge), 1);
        EXPECT_EQ(posts(NOTIFICATION_shouldCheckDocumentCount), 1);
        // An insert yields two table-cell posts.
        EXPECT_EQ(posts(NOTIFICATION_shouldUpdateTableCell), 2) << "confirmed and the currency; no payment date";
    }
}

TEST_F(TreeDataObserverTest, OtherKeysAndOtherEntitiesPostNothing)
{
    auto *document = makeDocuments(1).first();
    // A tag is inserted before binding, so only the notes edit below is observed.
    m_store.moc->insertObject(QStringLiteral("TagEntity"));
    m_store.moc->processPendingChanges();
    bind();
    clear();
    document->setValue(QStringLiteral("notes"), QStringLiteral("changed"));
    m_store.moc->processPendingChanges();
    settle();
    EXPECT_TRUE(m_posted.isEmpty()) << m_posted.join(QLatin1Char(' ')).toStdString();
}

// A change every 50 ms stays under the 0.1 s delay, so the post keeps moving until after the last
// change.
TEST_F(TreeDataObserverTest, ChangesEvery50msDelayThePostUntilAfterTheLast)
{
    auto *document = makeDocuments(1).first();
    bind();
    clear();
    QElapsedTimer clock;
    clock.start();
    qint64 lastChange = 0;
    QList<qint64> postedAt;
    QVNotificationCenter::defaultCenter().addObserver(
        &postedAt, NOTIFICATION_shouldUpdateTree, [&](const QVNotification &) { postedAt.append(clock.elapsed()); });
    int changes = 0;
    QTimer ticker;
    ticker.setInterval(50);
    // Each tick first checks every post since the previous change before making the next one.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // A post may only follow a quiet 0.1 s: none may come sooner after the change before it.
        for (qint64 at : std::as_const(postedAt))
            EXPECT_GE(at - lastChange, QVDataObserver::kCoalescingDelayMs);
        postedAt.clear();
        // The value alternates so that each tick is a real change.
        document->setValue(QStringLiteral("archived"), changes % 2 == 0);
        m_store.moc->processPendingChanges();
        lastChange = clock.elapsed();
        // Six ticks 50 ms apart span about 250 ms, never leaving a 0.1 s gap.
        if (++changes == 6)
            ticker.stop();
    });
    ticker.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return changes == 6; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !postedAt.isEmpty(); }));
    // The whole series yields exactly one tree post.
    EXPECT_EQ(postedAt.size(), 1);
    EXPECT_GE(postedAt.first() - lastChange, QVDataObserver::kCoalescingDelayMs);
    QVNotificationCenter::defaultCenter().removeObserver(&postedAt);
}

TEST_F(TreeDataObserverTest, UnbindingBetweenChangeAndFirePostsNothing)
{
    auto *document = makeDocuments(1).first();
    bind();
    clear();
    document->setValue(QStringLiteral("inbox"), true);
    m_store.moc->processPendingChanges();
    // Unbinding after the change but before the timer fires cancels the scheduled badge post; only
    // the table cell, posted synchronously, remains.
    m_observer.setLibrary(nullptr);
    settle();
    EXPECT_EQ(m_posted, QStringList{NOTIFICATION_shouldUpdateTableCell});
}

} // namespace
