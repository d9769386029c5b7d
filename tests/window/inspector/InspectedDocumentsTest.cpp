// Several documents shown at once: the common value or the multiple-values placeholder, an edit reaching every
// document as one undo step that is saved, an untouched placeholder field writing nothing, and the sender,
// category and tags found or created without regard to case and diacritics (never a second "Office").
#include "InspectorFixture.h"

#include "window/inspector/InfoEntity.h"
#include "window/inspector/QVComboBox.h"

#include "gui/widgets/QVBinding.h"
#include "gui/widgets/QVTextField.h"

#include "model/CategoryEntity.h"
#include "model/QVUndoManager.h"
#include "model/SenderEntity.h"
#include "model/TagEntity.h"

#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using inspectortest::InspectorTest;

namespace {

// Counts the stored rows of the named entity through qv::count; the tests compare counts taken
// before and after an assignment to show that no second category, sender or tag was made.
qint64 countOf(QVManagedObjectContext &moc, const QString &entity)
{
    return qv::count(moc, entity);
}

TEST_F(InspectorTest, SeveralDocumentsShowThePlaceholderAndChangeInOneUndoStep)
{
    // The fixture removes showTitle and registers no default for it, so the title pane is only
    // built once this is switched on.
    QVUserDefaults::standardUserDefaults().setBool(true, u"showTitle"_s);
    DocumentEntity *a = makeDocument(u"First"_s);
    DocumentEntity *b = makeDocument(u"Second"_s);
    // Each makeDocument call saves, so the undo stack is cleared here so that the single undo()
    // further down reverts the inspector's edit and not the making of the documents.
    m_library->undoManager()->removeAllActions();
    show({a, b});
    QWidget *titlePane = inspector().listViewController()->paneController(u"QVInfoTitle"_s)->view();
    auto *title = titlePane->findChild<QVTextField *>(u"textField"_s);
    ASSERT_TRUE(title);
    // The two titles differ ("First" and "Second"), so there is no common value: the field stays
    // empty and shows the placeholder instead.
    EXPECT_TRUE(title->text().isEmpty());
    EXPECT_EQ(title->placeholderText(), u"Multiple Values"_s);

    // Passing through the field without typing writes nothing.
    title->setFocus();
    // Tab ends the editing without a keystroke, so the empty text in the field must not be written
    // over both titles.
    QTest::keyClick(title, Qt::Key_Tab);
    EXPECT_EQ(a->title(), u"First"_s);
    EXPECT_EQ(b->title(), u"Second"_s);

    title->setFocus();
    QTest::keyClicks(title, u"Office rent"_s);
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_EQ(a->title(), u"Office rent"_s);
    EXPECT_EQ(b->title(), u"Office rent"_s);
    // No pending changes means the edit to both documents was saved, not just set on the objects.
    EXPECT_FALSE(moc().hasChanges());
    EXPECT_EQ(title->text(), u"Office rent"_s);

    // One undo brings back both original titles, so the change to two documents was registered as
    // one step.
    m_library->undoManager()->undo();
    QApplication::processEvents();
    EXPECT_EQ(a->title(), u"First"_s);
    EXPECT_EQ(b->title(), u"Second"_s);
}

TEST_F(InspectorTest, TabbingThroughADateLeavesIt)
{
    DocumentEntity *document = makeDocument(u"A"_s);
    // The date is saved and the undo stack cleared first, so canUndo() staying false shows that
    // leaving the field registered no edit at all, not even one with the same value.
    const QDateTime date(QDate(2024, 1, 2), QTime(0, 0));
    document->setDate(date);
    qv::saveAndHandleError(moc());
    m_library->undoManager()->removeAllActions();
    show({document});
    auto *field = inspector().view()->findChild<QVTextField *>(u"dateTextField"_s);
    ASSERT_TRUE(field);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(document->date(), date);
    EXPECT_FALSE(m_library->undoManager()->canUndo());
}

TEST_F(InspectorTest, FindOrCreateFoldsCaseAndDiacritics)
{
    auto *office = qv::makeWithMOC<CategoryEntity>(moc());
    office->setTitle(u"Office"_s);
    auto *muller = qv::makeWithMOC<SenderEntity>(moc());
    muller->setTitle(u"Müller GmbH"_s);
    qv::saveAndHandleError(moc());
    // The counts are taken after the category and sender are saved and before any assignment, so
    // equal counts later mean the typed titles matched these rows.
    const qint64 categories = countOf(moc(), CategoryEntity::entityName());
    const qint64 senders = countOf(moc(), SenderEntity::entityName());
    DocumentEntity *a = makeDocument(u"A"_s);
    DocumentEntity *b = makeDocument(u"B"_s);
    InspectedDocuments both(&moc(), {a->objectID(), b->objectID()});

    // " office " has spaces around it and a lower-case first letter, yet it finds "Office": the
    // title is trimmed and compared without regard to case.
    both.setCategory(u"  office "_s);
    EXPECT_EQ(a->category(), office);
    EXPECT_EQ(b->category(), office);
    // "MULLER" has no umlaut and still finds "Müller GmbH", so diacritics are folded as well as
    // case.
    both.setSender(u"MULLER gmbh"_s);
    EXPECT_EQ(a->sender(), muller);
    EXPECT_EQ(countOf(moc(), CategoryEntity::entityName()), categories);
    EXPECT_EQ(countOf(moc(), SenderEntity::entityName()), senders);

    // A new title is made once, in the case typed.
    both.setTags(u"Travel, travel ,Fuel"_s);
    // "Travel" and "travel" fold to one title and "Fuel" is the other, so the three entries give
    // two tags; no tags existed before, so the store holds exactly 2.
    EXPECT_EQ(a->tags().size(), 2);
    EXPECT_EQ(countOf(moc(), TagEntity::entityName()), 2);
    // Both documents now carry the same tags, so the combined value reads as one common string
    // equal to each document's own.
    EXPECT_EQ(both.tags().toString(), a->tagsString());

    // An empty sender removes it from these documents only.
    DocumentEntity *c = makeDocument(u"C"_s);
    InspectedDocuments(&moc(), {c->objectID()}).setSender(u"Müller GmbH"_s);
    // A sender of only spaces counts as empty; since this InspectedDocuments holds only a, b keeps
    // the sender it was given together with a, and c keeps the one set above.
    InspectedDocuments(&moc(), {a->objectID()}).setSender(u"  "_s);
    EXPECT_EQ(a->sender(), nullptr);
    EXPECT_EQ(b->sender(), muller);
    EXPECT_EQ(c->sender(), muller);
}

TEST_F(InspectorTest, SenderPaneAssignsTheTypedTitleThroughFindOrCreate)
{
    auto *amsel = qv::makeWithMOC<SenderEntity>(moc());
    amsel->setTitle(u"Amsel"_s);
    qv::saveAndHandleError(moc());
    DocumentEntity *document = makeDocument(u"A"_s);
    show({document});
    auto *sender = pane<InfoEntity>("QVInfoSender");
    ASSERT_TRUE(sender);
    QVComboBox *box = sender->comboBox();
    box->setFocus();
    QTest::keyClicks(box->lineEdit(), u"am"_s);
    // Completion keeps the two letters as typed and adds the rest of "Amsel".
    EXPECT_EQ(box->lineEdit()->text(), u"amsel"_s);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(document->sender(), amsel);
    // The lower-case text in the box is matched to the existing "Amsel", so returning assigns it
    // and the sender count stays 1.
    EXPECT_EQ(countOf(moc(), SenderEntity::entityName()), 1);
}

TEST_F(InspectorTest, AThousandDocumentsChangeTogether)
{
    QList<DocumentEntity *> documents;
    for (int i = 0; i < 1000; ++i) {
        auto *document = qv::makeWithMOC<DocumentEntity>(moc());
        document->setTitle(QStringLiteral("Receipt %1").arg(i));
        documents.append(document);
    }
    qv::saveAndHandleError(moc());
    QList<QVManagedObjectID> ids;
    for (const DocumentEntity *document : std::as_const(documents))
        ids.append(document->objectID());
    InspectedDocuments all(&moc(), ids);
    // The titles run from "Receipt 0" to "Receipt 999" and all differ, so the combined title is a
    // multiple-values marker and not a string.
    EXPECT_TRUE(QVBinding::markerOf(all.title()).has_value());
    all.setNotes(u"checked"_s);
    EXPECT_EQ(all.notes().toString(), u"checked"_s);
    // The notes set on all 1000 documents read back as one common value and are saved, leaving
    // nothing pending.
    EXPECT_FALSE(moc().hasChanges());
}

} // namespace
