// A file handed to the running program from outside while the user types into a field of the inspector: the list
// goes to the recent imports and shows the new document, the text typed so far stays on the document it was typed
// into, and the keys typed next reach no field of the new document. The field kept the focus across the switch, and
// what was typed next became the new document's value. The same holds with a list of the field open (completions,
// a drop-down, the calendar).

#include "ProgramFixture.h"

#include "tests/support/ImportTestSupport.h"

#include "window/inspector/QVInfoViewController.h"

#include "gui/widgets/QVTextField.h"

#include "values/QVAmountTransformer.h"
#include "values/QVShortDateTransformer.h"
#include "values/QVValueTransformer.h"

#include "model/CategoryEntity.h"
#include "model/SenderEntity.h"
#include "model/TagEntity.h"

namespace {

using namespace programtest;
using namespace Qt::StringLiterals;

class ProgramHandOverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_program = new Program;
        const QString library = homePath(QStringLiteral("Documents/HandOver.ordalo"));
        QDir(library).removeRecursively();
        ASSERT_TRUE(s_program->start(library));
        ASSERT_TRUE(s_program->import({pdf(0)}, 1));
        ASSERT_TRUE(Program::waitForWindow());
    }
    static void TearDownTestSuite()
    {
        delete s_program;
        s_program = nullptr;
    }
    // A text PDF of its own for each hand-over (the same text again would be a duplicate).
    static QString pdf(int number)
    {
        const QString file = homePath(QStringLiteral("tmp/handed %1.pdf").arg(number));
        importtest::writeTextPDF(file, {QStringLiteral("Invoice HO-%1").arg(number),
                                        QStringLiteral("Date: %1.02.2024").arg(10 + number),
                                        QStringLiteral("Total %1,00 EUR").arg(100 + number)});
        return file;
    }
    static QList<QVManagedObjectID> documentIDs()
    {
        QList<QVManagedObjectID> ids;
        for (QVManagedObject *document : qv::fetchAll(*Program::library()->moc(), DocumentEntity::entityName())
                                             .value_or(QList<QVManagedObject *>()))
            ids.append(document->objectID());
        return ids;
    }
    static QList<QVManagedObjectID> shownIDs()
    {
        QMainWindow *window = Program::window();
        auto *inspector = window ? window->findChild<QWidget *>(QStringLiteral("QVInfoViewController")) : nullptr;
        auto *controller = qobject_cast<QVInfoViewController *>(QVViewController::controllerOfView(inspector));
        return controller ? controller->documentIDs() : QList<QVManagedObjectID>();
    }
    // What the inspector's fields write, to see that a document kept it all.
    static QString values(const DocumentEntity &document)
    {
        QStringList tags;
        for (const TagEntity *tag : document.tags())
            tags.append(tag->title());
        return QStringList{document.date().toString(Qt::ISODate), document.grossString(), document.notes(),
                           tags.join(u','), document.category() ? document.category()->title() : QString()}
            .join(u'|');
    }

    // The document shown in All and the pane's field clicked into: the field, once it has the focus.
    static void clickField(const QVManagedObjectID &shown, const char *pane, const char *name, QWidget **field)
    {
        ASSERT_TRUE(clickSidebarNode(QStringLiteral("all")));
        QVDocumentListViewController *shownList = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] { return (shownList = list()) != nullptr; }));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !shownList->model()->isQuerying(); }));
        ASSERT_NO_FATAL_FAILURE(selectRow(int(shownList->model()->rowOf(shown))));
        ASSERT_TRUE(testsupport::waitUntil([&] { return shownIDs() == QList<QVManagedObjectID>{shown}; }));
        QWidget *clicked = inPane<QWidget>(QString::fromLatin1(pane), QString::fromLatin1(name));
        ASSERT_TRUE(clicked);
        clickInInspector(clicked);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return QApplication::focusWidget() == clicked || clicked->isAncestorOf(QApplication::focusWidget());
        }));
        *field = clicked;
    }
    // A new file handed to the program from outside, and the list showing its document: its id.
    void handOver(int number, QVManagedObjectID *handed)
    {
        const QList<QVManagedObjectID> before = documentIDs();
        s_program->delegate().openFiles({pdf(number)});
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                for (const QVManagedObjectID &id : documentIDs())
                    if (!before.contains(id))
                        *handed = id;
                return handed->isValid() && documentsIdle() && shownIDs() == QList<QVManagedObjectID>{*handed};
            },
            kWorkMs));
        settle();
    }

    static inline Program *s_program = nullptr;
};

TEST_F(ProgramHandOverTest, TheTextTypedStaysOnItsDocumentAndTheNewOneTakesNoKeys)
{
    const QList<QVManagedObjectID> first = documentIDs();
    ASSERT_EQ(first.size(), 1);
    const QVManagedObjectID typedOn = first.first();
    const auto date = QDateTime(QDate(2024, 5, 17), QTime(12, 0));
    const struct {
        const char *pane;
        const char *field;
        QString typed;
        std::function<QString(const DocumentEntity &)> read;
        QString stored;
    } cases[] = {
        {"QVInfoNotes", "textView", u"abc"_s, [](const DocumentEntity &d) { return d.notes(); }, u"abc"_s},
        {"QVInfoDate", "dateTextField",
         QVValueTransformer::shared<QVShortDateTransformer>().transformedValue(date).toString(),
         [](const DocumentEntity &d) { return d.date().toLocalTime().date().toString(Qt::ISODate); }, u"2024-05-17"_s},
        {"QVInfoGross", "grossTextField", u"77"_s, [](const DocumentEntity &d) { return d.grossString(); },
         QVValueTransformer::shared<QVAmountTransformer>()
             .transformedValue(QVariant::fromValue(QVDecimal::fromString(u"77"_s)))
             .toString()},
        {"QVInfoTags", "tokenField", u"tone"_s,
         [](const DocumentEntity &d) { return d.tags().isEmpty() ? QString() : d.tags().first()->title(); }, u"tone"_s},
        {"QVInfoCategory", "comboBox", u"Food"_s,
         [](const DocumentEntity &d) { return d.category() ? d.category()->title() : QString(); }, u"Food"_s},
    };
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pane);
        QWidget *field = nullptr;
        ASSERT_NO_FATAL_FAILURE(clickField(typedOn, c.pane, c.field, &field));
        QWidget *typing = QApplication::focusWidget();
        // The date field's calendar opens on the click; the keys go on into the field.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->hide();
        QTest::keyClick(typing, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(typing, c.typed);

        // In the middle of it, a file from outside.
        QVManagedObjectID handed;
        ASSERT_NO_FATAL_FAILURE(handOver(++number, &handed));
        auto *typedDocument = dynamic_cast<DocumentEntity *>(Program::library()->moc()->existingObject(typedOn));
        auto *newDocument = dynamic_cast<DocumentEntity *>(Program::library()->moc()->existingObject(handed));
        ASSERT_TRUE(typedDocument && newDocument);
        EXPECT_EQ(c.read(*typedDocument), c.stored);
        QWidget *focus = QApplication::focusWidget();
        QWidget *sameField = inPane<QWidget>(QString::fromLatin1(c.pane), QString::fromLatin1(c.field));
        EXPECT_FALSE(focus && sameField && (focus == sameField || sameField->isAncestorOf(focus)))
            << "the new document's field has the focus";

        // The keys typed next change nothing of the new document.
        const QString handedValues = values(*newDocument);
        QTest::keyClicks(QApplication::focusWidget(), u" xyz"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
        ASSERT_TRUE(testsupport::waitUntil([] { return !Program::library()->moc()->hasChanges(); }));
        EXPECT_EQ(values(*newDocument).toStdString(), handedValues.toStdString());
        EXPECT_EQ(c.read(*typedDocument), c.stored);
    }
}

// The same with a list of the field open over the window when the file comes: the tags' completions (offering
// "tone" for the "to" typed), the drop-down of the contacts and of the categories, the date's calendar. A half-typed
// tag was lost: the completion list had the focus, and the edit never ended.
TEST_F(ProgramHandOverTest, TheTextTypedWithAListOfTheFieldOpenStaysOnItsDocument)
{
    QVManagedObjectContext &moc = *Program::library()->moc();
    qv::makeWithMOC<TagEntity>(moc)->setTitle(u"tone"_s);
    qv::makeWithMOC<SenderEntity>(moc)->setTitle(u"Acme"_s);
    qv::makeWithMOC<CategoryEntity>(moc)->setTitle(u"Travel"_s);
    ASSERT_TRUE(moc.save());
    const QList<QVManagedObjectID> first = documentIDs();
    ASSERT_FALSE(first.isEmpty());
    const QVManagedObjectID typedOn = first.first();
    const QString date = QVValueTransformer::shared<QVShortDateTransformer>()
                             .transformedValue(QDateTime(QDate(2023, 8, 9), QTime(12, 0)))
                             .toString();
    // The field's list opens as the user opens it: the completions as the letters are typed, a drop-down with
    // Alt+Down, the calendar with the click into the field.
    enum class Opens { Typing, AltDown, Click };
    const struct {
        const char *pane;
        const char *field;
        QString typed;
        Opens opens;
        std::function<QString(const DocumentEntity &)> read;
        QString stored;
    } cases[] = {
        {"QVInfoTags", "tokenField", u"to"_s, Opens::Typing,
         [](const DocumentEntity &d) {
             QStringList tags;
             for (const TagEntity *tag : d.tags())
                 tags.append(tag->title());
             return tags.join(u',');
         },
         u"to"_s},
        {"QVInfoSender", "comboBox", u"Acm"_s, Opens::AltDown,
         [](const DocumentEntity &d) { return d.sender() ? d.sender()->title() : QString(); }, u"Acme"_s},
        {"QVInfoCategory", "comboBox", u"Tra"_s, Opens::AltDown,
         [](const DocumentEntity &d) { return d.category() ? d.category()->title() : QString(); }, u"Travel"_s},
        {"QVInfoDate", "dateTextField", date, Opens::Click,
         [](const DocumentEntity &d) { return d.date().toLocalTime().date().toString(Qt::ISODate); }, u"2023-08-09"_s},
    };
    int number = 10;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pane);
        QWidget *field = nullptr;
        ASSERT_NO_FATAL_FAILURE(clickField(typedOn, c.pane, c.field, &field));
        // The panes are made again for the new document: the field may be gone by then.
        const QPointer<QVDateTextField> dateField = qobject_cast<QVDateTextField *>(field);
        if (dateField)
            ASSERT_TRUE(
                testsupport::waitUntil([&] { return dateField->popover() && dateField->popover()->isVisible(); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        // Each key where the desktop sends it: to the open list, which hands it on to the field.
        for (const QChar letter : c.typed) {
            QWidget *popup = QApplication::activePopupWidget();
            QTest::keyClicks(popup ? popup : QApplication::focusWidget(), QString(letter));
        }
        if (c.opens == Opens::AltDown)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return dateField ? dateField->popover()->isVisible() : QApplication::activePopupWidget() != nullptr;
        })) << "the field's list is not open";

        QVManagedObjectID handed;
        ASSERT_NO_FATAL_FAILURE(handOver(++number, &handed));
        ASSERT_TRUE(testsupport::waitUntil([] { return !Program::library()->moc()->hasChanges(); }));
        auto *typedDocument = dynamic_cast<DocumentEntity *>(Program::library()->moc()->existingObject(typedOn));
        auto *newDocument = dynamic_cast<DocumentEntity *>(Program::library()->moc()->existingObject(handed));
        ASSERT_TRUE(typedDocument && newDocument);
        EXPECT_EQ(c.read(*typedDocument), c.stored);
        EXPECT_NE(c.read(*newDocument), c.stored);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the list stays open over the new document";
        if (dateField)
            EXPECT_FALSE(dateField->popover() && dateField->popover()->isVisible());
    }
}

} // namespace
