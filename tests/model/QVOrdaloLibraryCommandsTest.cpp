// The library's counters and commands: the document count, the search text, reference numbers and the
// template derived from existing references, the documents export and report take, and the view toggles.

#include "tests/support/LibraryTestSupport.h"

#include "model/DocumentEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVArrayController.h"
#include "model/SenderEntity.h"

#include "values/templates/QVToken.h"
#include "values/templates/QVTokenCounter.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"

using librarytest::LibraryTest;

namespace {

// Each test gets a newly created and opened library, and every notification posted on the default
// center during the test is kept in m_posted, in posting order.
class LibraryCommandsTest : public LibraryTest {
protected:
    void SetUp() override
    {
        m_library = open(create());
        // A fatal failure here stops the test before its body runs, so no body has to check
        // m_library for null.
        ASSERT_TRUE(m_library);
        // The lambda stores every notification it receives; posted() then picks them out by name,
        // so tests can count what one call posted.
        QVNotificationCenter::defaultCenter().addObserver(this, QString(),
                                                          [this](const QVNotification &n) { m_posted.append(n); });
    }
    void TearDown() override
    {
        // The observer goes before the base teardown runs, so the lambda, which holds this, is no
        // longer registered while the library is closed.
        QVNotificationCenter::defaultCenter().removeObserver(this);
        LibraryTest::TearDown();
    }
    // Inserts into the context without processing pending changes or saving. An empty name leaves
    // the name unset, and "confirmed" is always written, false by default.
    DocumentEntity *addDocument(const QString &name = {}, bool confirmed = false)
    {
        auto *document = static_cast<DocumentEntity *>(m_library->moc()->insertObject(DocumentEntity::entityName()));
        if (!name.isEmpty())
            document->setName(name);
        document->setValue(QStringLiteral("confirmed"), confirmed);
        return document;
    }
    QList<QVNotification> posted(const QString &name) const
    {
        QList<QVNotification> list;
        for (const auto &n : m_posted)
            if (n.name == name)
                list.append(n);
        return list;
    }

    QVOrdaloLibrary *m_library = nullptr;
    QList<QVNotification> m_posted;
};

// Two documents make the count 2, which is posted once. Then a third is inserted and deleted
// again, so the count is still 2 and the second call must post nothing.
TEST_F(LibraryCommandsTest, TheDocumentCountIsPostedOnlyWhenItChanged)
{
    addDocument();
    addDocument();
    m_library->handleDocumentsCount();
    const auto changes = posted(NOTIFICATION_didChangeDocumentCount);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first().object.toLongLong(), 2);
    EXPECT_EQ(m_library->count(), 2);

    // Cleared so that only what the second round posts is checked.
    m_posted.clear();
    auto *third = addDocument();
    m_library->moc()->deleteObject(third);
    m_library->handleDocumentsCount();
    EXPECT_TRUE(posted(NOTIFICATION_didChangeDocumentCount).isEmpty());
}

// A term is joined to the current text with a space. The text "" still counts as existing text, so
// "x" becomes "" + " " + "x" = " x", and an invalid QVariant leaves the text unchanged.
TEST_F(LibraryCommandsTest, SearchTermsStartOrExtendTheSearchText)
{
    m_library->doAddSearchTerm(QStringLiteral("tag:car"));
    EXPECT_EQ(m_library->searchString(), QStringLiteral("tag:car"));
    m_library->doAddSearchTerm(QStringLiteral("2024"));
    EXPECT_EQ(m_library->searchString(), QStringLiteral("tag:car 2024"));
    m_library->setSearchString(QStringLiteral(""));
    m_library->doAddSearchTerm(QStringLiteral("x"));
    EXPECT_EQ(m_library->searchString(), QStringLiteral(" x")) << "an empty text is still a text";
    m_library->doAddSearchTerm(QVariant());
    EXPECT_EQ(m_library->searchString(), QStringLiteral(" x"));
    // Five calls change or try to change the text, but only four posts are expected; the last of
    // them carries " x".
    const auto changes = posted(NOTIFICATION_didChangeSearchString);
    ASSERT_EQ(changes.size(), 4);
    EXPECT_EQ(changes.last().object.toString(), QStringLiteral(" x"));
}

// The counter token's width "4" pads the stored counter: 7 gives "0007". After one update the
// counter is 8 and gives "0008". When the stored counter is cleared, the update restarts it at 1.
TEST_F(LibraryCommandsTest, ACounterOfWidthFourCountsFromItsSetting)
{
    auto *settings = m_library->settings();
    settings->setObjectForKey(QVToken::archivedTemplate({QVToken::toVariant(QVToken::make<QVTokenCounter>(
                                  QStringLiteral("Counter"), QStringLiteral("counter"), QStringLiteral("4")))}),
                              QStringLiteral("referencePattern"));
    settings->setObjectForKey(7, QStringLiteral("referenceCounter"));
    EXPECT_EQ(m_library->nextReferenceNumber(), QStringLiteral("0007"));
    m_library->updateNextReferenceNumber();
    EXPECT_EQ(m_library->nextReferenceNumber(), QStringLiteral("0008"));
    settings->setObjectForKey(QVariant(), QStringLiteral("referenceCounter"));
    m_library->updateNextReferenceNumber();
    EXPECT_EQ(settings->objectForKey(QStringLiteral("referenceCounter")).toInt(), 1);
}

// One row of the table: the references of confirmed documents, an optional unconfirmed one, and
// the reference expected next.
struct ReferenceCase {
    const char *name;
    QStringList confirmedNames;
    QString unconfirmedName;
    QString next;
};

TEST_F(LibraryCommandsTest, TheReferenceTemplateFollowsTheHighestConfirmedReference)
{
    // The highest confirmed number is taken and one is added, keeping its width and whatever
    // surrounds it. "RE-00042" beats "RE-00007" and gives "RE-00043", and "2018-007b" gives
    // "2018-008b". When there are no confirmed documents, or no number, the next reference is "0".
    const QList<ReferenceCase> cases = {
        {"prefix and zeros", {QStringLiteral("RE-00042"), QStringLiteral("RE-00007")}, {}, QStringLiteral("RE-00043")},
        {"suffix after the number", {QStringLiteral("2018-007b")}, {}, QStringLiteral("2018-008b")},
        {"unconfirmed documents do not count", {}, QStringLiteral("RE-99"), QStringLiteral("0")},
        {"no number in the reference", {QStringLiteral("invoice")}, {}, QStringLiteral("0")},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // Every document is deleted first, so references from earlier rows take no part in this
        // row. A failed fetch deletes nothing.
        const auto all = qv::fetchAll(*m_library->moc(), DocumentEntity::entityName());
        qv::deleteObjects(*m_library->moc(), all.value_or(QList<QVManagedObject *>()));
        for (const QString &name : row.confirmedNames)
            addDocument(name, true);
        if (!row.unconfirmedName.isEmpty())
            addDocument(row.unconfirmedName, false);
        // Pending inserts and deletions are applied before the pattern is derived from the
        // documents that are fetched.
        m_library->moc()->processPendingChanges();
        m_library->deriveReferencePattern();
        EXPECT_EQ(m_library->nextReferenceNumber(), row.next);
    }
}

// Only "plain" is taken: a busy document is left out, and so is one archived to the trash.
TEST_F(LibraryCommandsTest, ExportAndReportTakeDocumentsNeitherBusyNorTrashed)
{
    addDocument(QStringLiteral("plain"));
    addDocument(QStringLiteral("busy"))->setBusy(true);
    addDocument(QStringLiteral("trashed"))->setArchived(true);
    const auto documents = m_library->exportDocuments();
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(documents.first()->name(), QStringLiteral("plain"));
}

TEST_F(LibraryCommandsTest, AViewToggleInvertsItsDefaultAndTellsTheWindow)
{
    auto &defaults = QVUserDefaults::standardUserDefaults();
    // The value is read first, so the check holds whatever the stored default was before this
    // test.
    const bool before = defaults.boolForKey(QStringLiteral("ShowNotes"));
    m_library->doUpdateView(QStringLiteral("ShowNotes"));
    EXPECT_EQ(defaults.boolForKey(QStringLiteral("ShowNotes")), !before);
    ASSERT_EQ(posted(NOTIFICATION_shouldTrackEvent).size(), 1);
    // The toggle posts one tracking event named "update_view" and one request for the window to
    // update its view.
    EXPECT_EQ(posted(NOTIFICATION_shouldTrackEvent).first().object.toString(), QStringLiteral("update_view"));
    EXPECT_EQ(posted(NOTIFICATION_shouldUpdateView).size(), 1);
}

TEST_F(LibraryCommandsTest, ASaveNotificationSavesTheLibrary)
{
    addDocument(QStringLiteral("pending"));
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSaveDocument);
    // The library answers the notification by saving, so no unsaved change is left afterwards.
    EXPECT_FALSE(m_library->moc()->hasChanges());
}

// The display value of each row, in the controller's row order.
QStringList titles(const QVArrayController &controller)
{
    QStringList list;
    for (int row = 0; row < controller.rowCount(); ++row)
        list.append(controller.data(controller.index(row)).toString());
    return list;
}

TEST_F(LibraryCommandsTest, PickerListsAreSortedByTitleAndFollowTheContext)
{
    QVArrayController *categories = m_library->categoriesArrayController();
    ASSERT_TRUE(categories);
    // A second call returns the same controller, not a new one.
    EXPECT_EQ(m_library->categoriesArrayController(), categories);
    // The ten categories come from the samples made at the first load.
    EXPECT_EQ(categories->count(), 10);
    QStringList sorted = titles(*categories);
    // The expected order ignores case and follows the locale, which is why "alpha" sorts before
    // "Beta" further down.
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        return QString::localeAwareCompare(a.toLower(), b.toLower()) < 0;
    });
    EXPECT_EQ(titles(*categories), sorted);

    QVArrayController *senders = m_library->sendersArrayController();
    ASSERT_TRUE(senders);
    EXPECT_EQ(senders->count(), 0);
    QVManagedObjectContext *moc = m_library->moc();
    auto addSender = [moc](const QString &title) {
        QVManagedObject *sender = moc->insertObject(SenderEntity::entityName());
        sender->setValue(QStringLiteral("title"), title);
        return sender;
    };
    QVManagedObject *alpha = addSender(QStringLiteral("alpha"));
    addSender(QStringLiteral("Beta"));
    moc->processPendingChanges();
    EXPECT_EQ(titles(*senders), (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta")}));
    EXPECT_EQ(m_library->tagsArrayController()->count(), 0);

    // A new title takes the object to its new place; a deleted sender leaves the list.
    alpha->setValue(QStringLiteral("title"), QStringLiteral("Gamma"));
    // After the rename, "Gamma" sorts after "Beta", so the object moves from row 0 to row 1.
    moc->processPendingChanges();
    EXPECT_EQ(titles(*senders), (QStringList{QStringLiteral("Beta"), QStringLiteral("Gamma")}));
    EXPECT_EQ(senders->indexOfObjectID(alpha->objectID()), 1);
    EXPECT_EQ(senders->objectAtIndex(1), alpha);
    moc->deleteObject(alpha);
    moc->processPendingChanges();
    EXPECT_EQ(titles(*senders), (QStringList{QStringLiteral("Beta")}));
    // After the deletion, looking up the object's ID gives -1.
    EXPECT_EQ(senders->indexOfObjectID(alpha->objectID()), -1);
}

TEST_F(LibraryCommandsTest, AnArrayControllerFetchesAgainOnlyForItsFilterAndOrder)
{
    // The controller lists only archived documents, sorted by name, and setDisplayKey makes "name"
    // the text of each row.
    auto trashed = QVArrayController::arrayControllerWithMOC(m_library->moc(), DocumentEntity::entityName(),
                                                             QVPredicate::parse(QStringLiteral("archived == TRUE")),
                                                             {QVSortDescriptor::by(QStringLiteral("name"))});
    trashed->setDisplayKey(QStringLiteral("name"));
    DocumentEntity *first = addDocument(QStringLiteral("B"));
    DocumentEntity *second = addDocument(QStringLiteral("A"));
    second->setArchived(true);
    m_library->moc()->processPendingChanges();
    // "B" is not archived, so only "A" is listed. ObjectIDRole then gives the ID of the listed
    // object.
    EXPECT_EQ(titles(*trashed), (QStringList{QStringLiteral("A")}));
    EXPECT_EQ(trashed->data(trashed->index(0), QVArrayController::ObjectIDRole).value<QVManagedObjectID>(),
              second->objectID());

    // These counters tell a full refetch (modelReset) apart from a refresh of single rows
    // (dataChanged).
    int resets = 0;
    int changedRows = 0;
    QObject::connect(trashed.get(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    QObject::connect(trashed.get(), &QAbstractItemModel::dataChanged, [&changedRows] { ++changedRows; });
    // A key neither filtered nor sorted by: the row is refreshed, the list is not fetched again.
    second->setValue(QStringLiteral("notes"), QStringLiteral("note"));
    m_library->moc()->processPendingChanges();
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(changedRows, 1);
    // The filtered key of an unlisted document brings it in, in its sorted place.
    first->setArchived(true);
    m_library->moc()->processPendingChanges();
    // Archiving "B" changes the filtered key, so the list is fetched again once, and "B" lands
    // after "A".
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(titles(*trashed), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));

    // An invalid key leaves the list empty instead of failing.
    trashed->setFilterPredicate(QVPredicate::parse(QStringLiteral("noSuchKey == 1")));
    // Filtering on a key the entity does not have gives an empty list.
    EXPECT_EQ(trashed->count(), 0);
}

} // namespace
