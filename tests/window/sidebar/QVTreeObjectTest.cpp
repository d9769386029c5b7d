// Sidebar nodes: badges that read as none, lookup by identifier, tree equality, drops of documents, and the
// cell's layout rules.
#include "tests/support/LibraryTestSupport.h"

#include "window/sidebar/QVDragDestinationTreeObject.h"
#include "window/sidebar/QVTreeTableCellView.h"

#include "model/BaseEntity.h"
#include "model/DocumentEntity.h"
#include "model/ManagedObjectKit.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"

#include <QMimeData>

namespace {

QVTreeObjectPtr node(const QString &uid, const QString &format = QStringLiteral("inbox == TRUE"),
                     QVTreeNodes children = {})
{
    // The title is the uppercased uid. The format must parse, because the parse result is
    // dereferenced without a check.
    auto made = QVTreeObject::nodeWithTitle(uid.toUpper());
    made->setUid(uid);
    made->setPredicate(*QVPredicate::parse(format));
    made->setChildren(std::move(children));
    return made;
}

TEST(TreeObject, BadgeOfZeroOrEmptyReadsAsNone)
{
    QVTreeObject object(QStringLiteral("x"));
    // "0" and "" both read back as empty, while "12" reads back unchanged.
    for (const auto &[stored, read] : {std::pair{"0", ""}, {"", ""}, {"12", "12"}}) {
        object.setBadge(QString::fromLatin1(stored));
        EXPECT_EQ(object.badge(), QString::fromLatin1(read)) << stored;
    }
    // Without an identifier the title stands in.
    EXPECT_EQ(object.uid(), QStringLiteral("x"));
}

TEST(TreeObject, ChildLookupFindsDescendantsButNotTheReceiver)
{
    auto root = node(QStringLiteral("journal"), QStringLiteral("inbox == TRUE"),
                     {node(QStringLiteral("journal/2021"), QStringLiteral("inbox == TRUE"),
                           {node(QStringLiteral("journal/2021/3"))})});
    // The search reaches grandchildren, but it never matches the receiver itself or an empty uid.
    EXPECT_EQ(root->childNodeByUID(QStringLiteral("journal/2021/3"))->uid(), QStringLiteral("journal/2021/3"));
    EXPECT_FALSE(root->childNodeByUID(QStringLiteral("journal")));
    EXPECT_FALSE(root->childNodeByUID(QString()));
}

TEST(TreeObject, TreesAreEqualByIdentifierPredicateAndChildrenOnly)
{
    auto a = node(QStringLiteral("all"), QStringLiteral("inbox == TRUE"), {node(QStringLiteral("x"))});
    auto b = node(QStringLiteral("all"), QStringLiteral("inbox == TRUE"), {node(QStringLiteral("x"))});
    // Title and badge are ignored by isEqual, while a different predicate makes nodes unequal.
    b->setTitle(QStringLiteral("Other"));
    b->setBadge(QStringLiteral("5"));
    EXPECT_TRUE(a->isEqual(*b));
    auto c = node(QStringLiteral("all"), QStringLiteral("inbox == FALSE"), {node(QStringLiteral("x"))});
    EXPECT_FALSE(a->isEqual(*c));
    // Recent imports of two different days differ.
    auto recent1 = QVTreeObject::nodeWithTitle<QVImportTreeObject>(QStringLiteral("r"));
    auto recent2 = QVTreeObject::nodeWithTitle<QVImportTreeObject>(QStringLiteral("r"));
    for (auto &r : {recent1, recent2}) {
        r->setUid(QStringLiteral("filter/recent"));
        r->setPredicate(*QVPredicate::parse(QStringLiteral("inbox == TRUE")));
    }
    // Import nodes with the same uid and predicate still differ when their date strings differ.
    recent1->setDateString(QStringLiteral("2024-01-01"));
    recent2->setDateString(QStringLiteral("2024-01-02"));
    EXPECT_FALSE(recent1->isEqual(*recent2));
    // A node without an identifier equals only itself.
    QVTreeObject anonymous(QStringLiteral("t"));
    QVTreeObject copy(QStringLiteral("t"));
    EXPECT_TRUE(anonymous.isEqual(anonymous));
    // Both nodes fall back to the title "t" as uid, yet they are unequal. Without a set
    // identifier, equality is identity.
    EXPECT_FALSE(anonymous.isEqual(copy));
}

class DropTest : public librarytest::LibraryTest {
protected:
    void SetUp() override
    {
        m_library = open(create());
        ASSERT_TRUE(m_library);
    }
    QVOrdaloLibrary *m_library = nullptr;
};

TEST_F(DropTest, DocumentsDroppedOnNodesGetTheNodesAction)
{
    QVManagedObjectContext &moc = *m_library->moc();
    QList<QVManagedObject *> docs;
    for (int i = 0; i < 3; ++i)
        docs.append(moc.insertObject(QStringLiteral("DocumentEntity")));
    auto *tagA = moc.insertObject(QStringLiteral("TagEntity"));
    auto *tagB = moc.insertObject(QStringLiteral("TagEntity"));
    docs[0]->addToMany(QStringLiteral("tags"), tagA);
    moc.save();
    // The MIME data carries the three documents' object URIs. Only the first document starts with
    // a tag.
    std::unique_ptr<QMimeData> data(QVDragDestinationTreeObject::mimeDataForObjectURIs(qv::objectURIs(docs)));

    int events = 0;
    // Counts only shouldTrackEvent notifications whose object is "data_star"; three documents give
    // three events.
    QVNotificationCenter::defaultCenter().addObserver(
        this, NOTIFICATION_shouldTrackEvent,
        [&](const QVNotification &n) { events += n.object.toString() == QLatin1String("data_star"); });
    QVStarTreeObject star(QStringLiteral("Starred"));
    EXPECT_EQ(star.acceptsDrop(data.get(), &moc), Qt::MoveAction);
    EXPECT_TRUE(star.performDrop(data.get(), &moc));
    EXPECT_EQ(events, 3);
    QVNotificationCenter::defaultCenter().removeObserver(this);
    for (auto *doc : docs)
        EXPECT_TRUE(doc->value(QStringLiteral("inbox")).toBool());

    // A tag node adds its tag and keeps the others; the unassigned tag node takes every tag away.
    QVTagTreeObject tagNode(QStringLiteral("B"));
    tagNode.setEntity(dynamic_cast<BaseEntity *>(tagB));
    // Adding tag B keeps tag A on the first document, leaving two tags.
    EXPECT_TRUE(tagNode.performDrop(data.get(), &moc));
    EXPECT_EQ(docs[0]->toMany(QStringLiteral("tags")).size(), 2);
    QVTagTreeObject unassigned(QStringLiteral("none"));
    // A tag node without an entity clears every tag from the dropped documents.
    EXPECT_TRUE(unassigned.performDrop(data.get(), &moc));
    EXPECT_TRUE(docs[0]->toMany(QStringLiteral("tags")).isEmpty());

    // Files from outside, or documents of another library, are refused.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf"))});
    EXPECT_EQ(star.acceptsDrop(&files, &moc), Qt::IgnoreAction);
    std::unique_ptr<QMimeData> foreign(QVDragDestinationTreeObject::mimeDataForObjectURIs(
        {QStringLiteral("x-ordalo://00000000-0000-0000-0000-000000000000/DocumentEntity/p1")}));
    EXPECT_EQ(star.acceptsDrop(foreign.get(), &moc), Qt::IgnoreAction);
    QVTrashTreeObject trash(QStringLiteral("Trash"));
    EXPECT_EQ(trash.acceptsDrop(&files, &moc), Qt::IgnoreAction);
}

TEST_F(DropTest, CellLayoutReservesTheRightEdgeForBadgeOrActionButton)
{
    auto *category = m_library->moc()->insertObject(QStringLiteral("CategoryEntity"));
    QVCategoryTreeObject withEntity(QStringLiteral("Food"));
    withEntity.setEntity(dynamic_cast<BaseEntity *>(category));
    withEntity.setBadge(QStringLiteral("5"));
    QVCategoryTreeObject unassigned(QStringLiteral("No Category"));
    QVTrashTreeObject trash(QStringLiteral("Trash"));
    struct Case {
        const char *name;
        const QVTreeObject *node;
        bool inside;
        int width;
        bool badge;
        bool action;
    };
    // With a width of 200, a category outside the cell keeps 200 - 25 - 42 = 133 for its label. An
    // unassigned node without a badge keeps 200 - 25 - 8 = 167. Trash inside keeps 200 - 33 = 167.
    const Case cases[] = {
        {"category outside", &withEntity, false, 200 - 25 - 42, true, false},
        {"category inside", &withEntity, true, 200 - 25 - 42, false, true},
        {"unassigned outside, no badge", &unassigned, false, 200 - 25 - 8, false, false},
        {"unassigned inside", &unassigned, true, 200 - 25 - 42, false, false},
        {"trash inside", &trash, true, 200 - 33, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = QVTreeTableCellView::layoutFor(*c.node, 200, c.inside);
        EXPECT_EQ(layout.labelWidth, c.width);
        EXPECT_EQ(layout.badgeVisible, c.badge);
        EXPECT_EQ(layout.actionVisible, c.action);
    }
    withEntity.setEntityArchived(true);
    // Only the node whose entity is archived is dimmed; the unassigned node has no entity to
    // archive.
    EXPECT_TRUE(QVTreeTableCellView::layoutFor(withEntity, 200, false).dimmed);
    EXPECT_FALSE(QVTreeTableCellView::layoutFor(unassigned, 200, false).dimmed);
}

} // namespace
