// The document list driven offscreen on a library made through the model: the marks of a row, the filter bar
// per node, and the commands (confirm moving on, references, star, trash and restore, duplicate, the row of a
// context menu acting alone, selecting by uid that gives up, what may be opened).
#include "tests/support/ColourContrast.h"
#include "tests/support/LibraryTestSupport.h"
#include "tests/support/RowMenu.h"

#include "window/list/DocumentCellDelegate.h"
#include "window/list/DocumentListCommands.h"
#include "window/list/DocumentListModel.h"
#include "window/list/DocumentMarks.h"
#include "window/list/DocumentTableView.h"
#include "window/list/QVDocumentListViewController.h"
#include "window/list/QVFilterViewController.h"
#include "window/sidebar/ListNodeResolver.h"

#include "import/QVPasteboardHelper.h"
#include "kit/QVLocalize.h"

#include "model/CategoryEntity.h"
#include "model/DocumentEntity.h"
#include "model/DocumentInfo.h"
#include "model/FileEntity.h"
#include "model/FileStorageEntity.h"
#include "model/ManagedObjectKit.h"
#include "model/QVStorage.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/plist/QVPropertyList.h"

#include "gui/widgets/WidgetPalette.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDrag>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Local time on the hour, noon unless hour is given.
QDateTime at(int year, int month, int day, int hour = 12)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0));
}

TEST(DocumentMarks, TableOfStatesAndTheNotPaidThresholds)
{
    using M = DocumentMarks;
    // Every case's date is an offset from this fixed now, so the day counts do not depend on when
    // the test runs.
    const QDateTime now = at(2026, 3, 20);
    // The Y fields are compared only where the mark is drawn; an empty image name means no mark.
    struct Case {
        const char *name;
        M::State state;
        QString node;
        bool showPayment;
        bool star;
        int starY;
        QString confirm;
        int confirmY;
        QString unpaid;
        int unpaidY;
        QString days;
    };
    const QDateTime d = now;
    // Read across the table: a star alone stands at 15; with a confirm or unpaid mark beside it
    // the star moves to 5 and the mark to 25. Duplicate shows only in filter/recent; unpaid
    // disappears when payment is hidden. In filter/notpaid no star is drawn and the unpaid mark
    // sits at 25; 11 to 14 days are orange, 15 red; a future or missing date is plain, with no
    // count.
    const Case cases[] = {
        {"confirmed paid", {false, true, true, 0, d}, u"all"_s, true, false, 15, {}, 15, {}, 15, {}},
        {"confirmed paid starred", {true, true, true, 0, d}, u"all"_s, true, true, 15, {}, 15, {}, 15, {}},
        {"unconfirmed", {false, false, false, 0, d}, u"all"_s, true, false, 15, u"Unconfirmed"_s, 15, {}, 15, {}},
        {"unconfirmed starred", {true, false, false, 0, d}, u"all"_s, true, true, 5, u"Unconfirmed"_s, 25, {}, 15, {}},
        {"duplicate in recent",
         {false, true, true, 333, d},
         u"filter/recent"_s,
         true,
         false,
         15,
         u"Duplicate"_s,
         15,
         {},
         15,
         {}},
        {"duplicate elsewhere", {false, true, true, 333, d}, u"all"_s, true, false, 15, {}, 15, {}, 15, {}},
        {"unpaid", {false, true, false, 0, d}, u"all"_s, true, false, 15, {}, 15, u"Unpaid"_s, 15, {}},
        {"unpaid starred", {true, true, false, 0, d}, u"all"_s, true, true, 5, {}, 15, u"Unpaid"_s, 25, {}},
        {"unpaid, payment hidden", {false, true, false, 0, d}, u"all"_s, false, false, 15, {}, 15, {}, 15, {}},
        {"not paid: today",
         {true, false, false, 0, d},
         u"filter/notpaid"_s,
         true,
         false,
         15,
         {},
         15,
         u"Unpaid"_s,
         25,
         {}},
        {"not paid: yesterday",
         {false, true, false, 0, d.addDays(-1)},
         u"filter/notpaid"_s,
         true,
         false,
         15,
         {},
         15,
         u"Unpaid"_s,
         25,
         {}},
        {"not paid: 10 days",
         {false, true, false, 0, d.addDays(-10)},
         u"filter/notpaid"_s,
         true,
         false,
         15,
         {},
         15,
         u"Unpaid"_s,
         25,
         u"10d"_s},
        {"not paid: 11 days",
         {false, true, false, 0, d.addDays(-11)},
         u"filter/notpaid"_s,
         true,
         false,
         15,
         {},
         15,
         u"Unpaid-Orange"_s,
         25,
         u"11d"_s},
        {"not paid: 14 days",
         {false, true, false, 0, d.addDays(-14)},
         u"filter/notpaid"_s,
         true,
         false,
         15,
         {},
         15,
         u"Unpaid-Orange"_s,
         25,
         u"14d"_s},
        {"not paid: 15 days",
         {false, true, false, 0, d.addDays(-15)},
         u"filter/notpaid"_s,
         true,
         false,
         15,
         {},
         15,
         u"Unpaid-Red"_s,
         25,
         u"15d"_s},
        {"not paid: future",
         {false, true, false, 0, d.addDays(5)},
         u"filter/notpaid"_s,
         true,
         false,
         15,
         {},
         15,
         u"Unpaid"_s,
         25,
         {}},
        {"not paid: paid while shown",
         {false, true, true, 0, d.addDays(-498)},
         u"filter/notpaid"_s,
         true,
         false,
         15,
         {},
         15,
         {},
         15,
         {}},
        {"not paid: no date",
         {false, true, false, 0, QDateTime()},
         u"filter/notpaid"_s,
         true,
         false,
         15,
         {},
         15,
         u"Unpaid"_s,
         25,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const M marks = M::forState(c.state, c.node, c.showPayment, now);
        EXPECT_EQ(marks.star, c.star);
        if (marks.star) {
            EXPECT_EQ(marks.starY, c.starY);
        }
        EXPECT_EQ(marks.confirmImage, c.confirm);
        if (!c.confirm.isEmpty()) {
            EXPECT_EQ(marks.confirmY, c.confirmY);
        }
        EXPECT_EQ(marks.unpaidImage, c.unpaid);
        if (!c.unpaid.isEmpty()) {
            EXPECT_EQ(marks.unpaidY, c.unpaidY);
        }
        EXPECT_EQ(marks.dueDays, c.days);
    }
    // Across the end of daylight saving time (25 October in Berlin) the days are calendar days: a document
    // of the 14th seen late on the 28th is 14 days old, not 13 because one day had 25 hours.
    const M dst = M::forState({false, true, false, 0, at(2026, 10, 14, 23)}, QStringLiteral("filter/notpaid"), true,
                              at(2026, 10, 28, 0));
    EXPECT_EQ(dst.dueDays, QStringLiteral("14d"));
    // 14 days falls in the same orange band as the 11- and 14-day rows of the table.
    EXPECT_EQ(dst.unpaidImage, QStringLiteral("Unpaid-Orange"));
}

TEST(DocumentListCommands, OnlyWebMailAndPlainFilesAreOpened)
{
    QTemporaryDir dir;
    // Writes a one-byte file, made executable by its owner if asked, and returns its URL.
    auto write = [&](const QString &name, bool executable) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return QUrl::fromLocalFile(dir.filePath(name));
    };
    const QUrl pdf = write(QStringLiteral("a.pdf"), false);
    const QUrl program = write(QStringLiteral("run.sh"), true);
    const QUrl entry = write(QStringLiteral("x.desktop"), false);
    // A link named like a PDF pointing at a program; refused, so the suffix alone does not make a
    // file openable.
    QFile::link(program.toLocalFile(), dir.filePath(QStringLiteral("link.pdf")));
    const struct {
        const char *name;
        QUrl url;
        bool openable;
    } cases[] = {
        {"https", QUrl(QStringLiteral("https://example.org/invoice")), true},
        {"http", QUrl(QStringLiteral("http://example.org/")), true},
        {"mailto", QUrl(QStringLiteral("mailto:a@example.org")), true},
        {"mailto, capitals", QUrl(QStringLiteral("MAILTO:A@Example.org")), true},
        {"mailto with an attachment", QUrl(QStringLiteral("mailto:a@example.org?attach=/home/u/.ssh/id_ed25519")),
         false},
        {"mailto with a subject only", QUrl(QStringLiteral("mailto:a@example.org?subject=Invoice")), false},
        {"mailto with an empty query", QUrl(QStringLiteral("mailto:a@example.org?")), false},
        {"mailto with a query in escapes", QUrl(QStringLiteral("mailto:a@example.org%3Fattach=%2Fetc%2Fpasswd")),
         false},
        {"mailto with a fragment", QUrl(QStringLiteral("mailto:a@example.org#x")), false},
        {"mailto of two", QUrl(QStringLiteral("mailto:a@example.org,b@example.org")), false},
        {"mailto of nobody", QUrl(QStringLiteral("mailto:")), false},
        {"pdf", pdf, true},
        {"executable", program, false},
        {"desktop entry", entry, false},
        {"link to a program", QUrl::fromLocalFile(dir.filePath(QStringLiteral("link.pdf"))), false},
        {"folder", QUrl::fromLocalFile(dir.path()), false},
        {"missing", QUrl::fromLocalFile(dir.filePath(QStringLiteral("none.pdf"))), false},
        {"javascript", QUrl(QStringLiteral("javascript:alert(1)")), false},
        {"smb", QUrl(QStringLiteral("smb://host/share")), false},
        {"empty", QUrl(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DocumentListCommands::isOpenable(c.url), c.openable) << c.name;
}

TEST(DocumentListCommands, ConfirmMovesToTheNextUnconfirmedRow)
{
    namespace C = DocumentListCommands;
    // Searches after the given row and wraps: from row 2 of {t,f,t,f,t}, row 3 is the first false.
    // With none false it returns -1; a start past the end, 7 in two rows, still finds row 1.
    EXPECT_EQ(C::nextUnconfirmedRow({true, false, true, false, true}, 2), 3);
    EXPECT_EQ(C::nextUnconfirmedRow({false, true, true, true, true}, 3), 0); // wraps to the top
    EXPECT_EQ(C::nextUnconfirmedRow({true, true}, 0), -1);                   // every one confirmed: stays
    EXPECT_EQ(C::nextUnconfirmedRow({true, false}, 7), 1);                   // the last selected is gone
}

class ListWindowTest : public librarytest::LibraryTest {
protected:
    void SetUp() override
    {
        library = open(create());
        ASSERT_TRUE(library);
        // Payment on, so unpaid marks are drawn; the dark-list test needs the Unpaid image.
        QVUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("showPayment"));
        list = qv::make<QVDocumentListViewController>();
        list->view();
        // events collects the object of each tracking notification, such as "confirm" or
        // "data_star"; nodeRequests counts requests to select a sidebar node.
        QVNotificationCenter::defaultCenter().addObserver(
            this, NOTIFICATION_shouldTrackEvent,
            [this](const QVNotification &n) { events.append(n.object.toString()); });
        QVNotificationCenter::defaultCenter().addObserver(this, NOTIFICATION_shouldSelectTreeNode,
                                                          [this](const QVNotification &) { ++nodeRequests; });
    }
    void TearDown() override
    {
        // Observers go first, since their lambdas capture this fixture.
        QVNotificationCenter::defaultCenter().removeObserver(this);
        list.reset();
        librarytest::LibraryTest::TearDown();
    }

    // Left unsaved; show() saves. day falls in January of the fixture's year, so a larger day
    // sorts newer.
    DocumentEntity *add(const QString &title, bool confirmed = false, int day = 1)
    {
        auto *document = qv::makeWithMOC<DocumentEntity>(*library->moc());
        document->setTitle(title);
        document->setValue(QStringLiteral("confirmed"), confirmed);
        document->setDate(at(2026, 1, day));
        return document;
    }
    // Saves first so the list's query sees new documents, then settles until its rows are in.
    void show(const QString &uid)
    {
        EXPECT_TRUE(library->moc()->save());
        QString why;
        const auto node = ListNodeResolver::nodeForUID(*library, uid, &why);
        ASSERT_TRUE(node) << why.toStdString();
        list->setNode(*node);
        settle();
    }
    // Two rounds of events and query waits, so work started by the first round's events is
    // finished too.
    void settle()
    {
        QCoreApplication::processEvents();
        list->model()->waitForQuery();
        QCoreApplication::processEvents();
        list->model()->waitForQuery();
    }
    QStringList titles(const QList<DocumentEntity *> &documents) const
    {
        QStringList list;
        for (const auto *d : documents)
            list.append(d->title());
        return list;
    }

    QVOrdaloLibrary *library = nullptr;
    std::unique_ptr<QVDocumentListViewController> list;
    QStringList events;
    int nodeRequests = 0;
};

TEST_F(ListWindowTest, FilterButtonsHideWhatTheNodeImpliesAndCombineByAnd)
{
    auto *category = qv::makeWithMOC<CategoryEntity>(*library->moc());
    category->setTitle(QStringLiteral("Office"));
    category->setUid(QStringLiteral("cat1"));
    // A dated document gives the journal its year, so journal/2026 resolves below.
    add(QStringLiteral("A")); // the journal's year 2026
    show(QStringLiteral("all"));
    QVFilterViewController *bar = list->filterViewController();
    struct Case {
        QString node;
        // In the order of allButtons().
        QList<bool> visible; // period, category, contact, tag, features
    };
    // A category node hides the category button, a journal year the period button; every other
    // button stays.
    for (const Case &c :
         {Case{u"all"_s, {true, true, true, true, true}}, Case{u"cat1"_s, {true, false, true, true, true}},
          Case{u"journal/2026"_s, {false, true, true, true, true}}}) {
        SCOPED_TRACE(c.node.toStdString());
        show(c.node);
        QList<bool> visible;
        for (QVFilterButton *button : bar->allButtons())
            visible.append(!button->isHidden());
        EXPECT_EQ(visible, c.visible);
        EXPECT_FALSE(bar->predicate());
    }
    show(QStringLiteral("all"));
    auto choose = [](QVFilterButton *button, const QString &title) {
        for (QAction *item : button->items())
            if (item->text() == title)
                button->doSetValue(item);
    };
    // Two choices on one button replace each other: the predicate keeps one part, Debit's.
    choose(bar->buttonAmount(), QStringLiteral("Credit"));
    choose(bar->buttonAmount(), QStringLiteral("Debit"));
    EXPECT_EQ(*bar->predicate(), QVPredicate::andPredicate({*QVPredicate::parse(QStringLiteral("credit <> TRUE"))}));
    EXPECT_TRUE(bar->buttonAmount()->isChecked());
    EXPECT_EQ(bar->buttonAmount()->text(), QStringLiteral("Debit \u25BE"));
    choose(bar->buttonCategory(), QStringLiteral("Office"));
    EXPECT_EQ(bar->predicate()->subpredicates().size(), 2);
    // With All the button is unchecked and shows its own name again.
    choose(bar->buttonAmount(), QStringLiteral("All"));
    EXPECT_FALSE(bar->buttonAmount()->isChecked());
    EXPECT_EQ(bar->buttonAmount()->text(), QStringLiteral("Features \u25BE"));
    // Typing becomes one query once it pauses.
    settle();
    // Four changes within the delay start no query; once the delay has passed, exactly one.
    const int beforeTyping = list->model()->queryCount();
    for (const char *text : {"a", "am", "ama", "amaz"})
        library->setSearchString(QString::fromLatin1(text));
    settle();
    EXPECT_EQ(list->model()->queryCount(), beforeTyping);
    QTest::qWait(QVDocumentListViewController::kSearchDelayMs + 100);
    settle();
    EXPECT_EQ(list->model()->queryCount(), beforeTyping + 1);
    // A new node clears every choice, and the search text, before its one query.
    library->setSearchString(QStringLiteral("nothing matches this"));
    settle();
    const int queries = list->model()->queryCount();
    show(QStringLiteral("filter/inbox"));
    EXPECT_FALSE(bar->predicate());
    EXPECT_TRUE(library->searchString().isEmpty());
    EXPECT_EQ(list->model()->queryCount(), queries + 1);
}

// However narrow the list, its filter buttons read apart: each keeps the first letters of its name ("Category" and
// "Contact" were both "C…", in German "Kategorie" and "Kontakt" both "K…"), and its tooltip names it whole.
TEST_F(ListWindowTest, AtTheNarrowestBarNoTwoFilterButtonsLookAlike)
{
    show(QStringLiteral("all"));
    QVFilterViewController *bar = list->filterViewController();
    QWidget *buttons = bar->buttonCategory()->parentWidget();
    ASSERT_TRUE(buttons);
    buttons->window()->show();
    // Narrow enough that the category and contact buttons must elide, as checked below.
    buttons->resize(120, buttons->height());
    QCoreApplication::processEvents();
    QList<QPair<QString, QImage>> drawn;
    for (QVFilterButton *button : bar->allButtons()) {
        if (button->isHidden())
            continue;
        // Elided, the tooltip names it.
        if (button->width() < button->sizeHint().width()) {
            EXPECT_EQ(button->toolTip(), button->text());
        }
        // Images are compared pixel for pixel; two equal ones could not be told apart by the user.
        drawn.append({button->text(), button->grab().toImage()});
    }
    // Without both buttons elided the comparison would prove nothing about narrow bars.
    for (const QVFilterButton *button : {bar->buttonCategory(), bar->buttonContact()})
        EXPECT_LT(button->width(), button->sizeHint().width()) << "the bar is narrower than its buttons";
    ASSERT_GE(drawn.size(), 4);
    for (qsizetype i = 0; i < drawn.size(); ++i)
        for (qsizetype j = i + 1; j < drawn.size(); ++j)
            EXPECT_NE(drawn[i].second, drawn[j].second)
                << drawn[i].first.toStdString() << " looks like " << drawn[j].first.toStdString();
}

TEST_F(ListWindowTest, ConfirmMovesTheSelectionAndNumbersEachDocument)
{
    QVUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("showReference"));
    // The counter starts at 41; confirmation draws consecutive numbers from it.
    library->settings()->setObjectForKey(QVariant::fromValue(qint64(41)), QStringLiteral("referenceCounter"));
    for (int i = 0; i < 6; ++i)
        add(QStringLiteral("D%1").arg(i), i == 1 || i == 5, 28 - i);
    show(QStringLiteral("all")); // by date, newest first: D0 … D5
    // Rows 2 to 4 are D2 to D4, all unconfirmed.
    list->arrayController()->setSelectionIndexes({2, 3, 4});
    list->doConfirm();
    settle();
    QStringList references;
    for (DocumentEntity *d : list->model()->documentsAt({2, 3, 4}))
        references.append(d->name());
    ASSERT_FALSE(references.first().isEmpty());
    EXPECT_EQ(references.size(), QSet<QString>(references.begin(), references.end()).size());
    const auto numbers = list->model()->documentsAt({2, 3, 4});
    // Numbers follow row order, each one more than the row before.
    EXPECT_EQ(numbers.at(1)->referenceNumber(), numbers.at(0)->referenceNumber() + 1);
    EXPECT_EQ(numbers.at(2)->referenceNumber(), numbers.at(1)->referenceNumber() + 1);
    EXPECT_TRUE(events.contains(QStringLiteral("confirm")));
    // Nothing unconfirmed after row 4: the selection goes to the first from the top.
    EXPECT_EQ(titles(list->arrayController()->selectedObjects()), QStringList{QStringLiteral("D0")});
    // A context menu on another row confirms that row alone and leaves the selection.
    list->contextMenuForRow(1);
    list->doUnconfirm();
    list->forgetContextMenuDocuments();
    settle();
    EXPECT_EQ(titles(list->arrayController()->selectedObjects()), QStringList{QStringLiteral("D0")});
    EXPECT_FALSE(list->model()->documentAt(1)->value(QStringLiteral("confirmed")).toBool());
    EXPECT_FALSE(list->model()->documentAt(0)->value(QStringLiteral("confirmed")).toBool());
    // The menu's own action confirms D1 only; D0 stays unconfirmed and selected.
    QMenu *menu = list->contextMenuForRow(1);
    QAction *confirm = menu->findChild<QAction *>(QStringLiteral("doConfirm"));
    ASSERT_TRUE(confirm);
    confirm->trigger();
    list->forgetContextMenuDocuments();
    settle();
    EXPECT_TRUE(list->model()->documentAt(1)->value(QStringLiteral("confirmed")).toBool());
    EXPECT_FALSE(list->model()->documentAt(0)->value(QStringLiteral("confirmed")).toBool());
    EXPECT_EQ(titles(list->arrayController()->selectedObjects()), QStringList{QStringLiteral("D0")});
}

TEST_F(ListWindowTest, ContextMenuTitlesWithAnEllipsisReadInTheProgramsLanguage)
{
    // Read as Latin-1, their "…" became "â€¦" and the German program showed them in English.
    struct Case {
        const char *action;
        QString english;
        QString german;
    };
    const QList<Case> cases = {
        {"doPrintDocuments", u"Print Documents…"_s, u"Dokumente drucken…"_s},
        {"doPrintFormatted", u"Print Documents Formatted…"_s, u"Dokumente formatiert drucken…"_s},
        {"doExport", u"Export…"_s, u"Exportieren…"_s},
        {"doReport", u"Report…"_s, u"Bericht…"_s},
    };
    add(QStringLiteral("A"));
    show(QStringLiteral("all"));
    for (const bool german : {false, true}) {
        SCOPED_TRACE(german ? "German" : "English");
        if (german) {
            ASSERT_TRUE(qv::setLocalizationLanguage(QStringLiteral("de_DE")));
        }
        QMenu *menu = list->contextMenuForRow(0);
        for (const Case &c : cases) {
            const auto *item = menu->findChild<QAction *>(QString::fromLatin1(c.action));
            ASSERT_TRUE(item) << c.action;
            // Without the mark of its letter.
            EXPECT_EQ(QString(item->text()).remove(u'&'), german ? c.german : c.english);
        }
        list->forgetContextMenuDocuments();
    }
    // Back to English so later tests read English titles.
    qv::setLocalizationLanguage(QStringLiteral("en"));
}

TEST_F(ListWindowTest, StarTrashRestoreAndDuplicate)
{
    // Days 3, 2, 1 give the rows A, B, C; only A starts starred.
    auto *a = add(QStringLiteral("A"), true, 3);
    auto *b = add(QStringLiteral("B"), true, 2);
    auto *c = add(QStringLiteral("C"), true, 1);
    a->setValue(QStringLiteral("inbox"), true);
    show(QStringLiteral("all"));
    list->arrayController()->setSelectionIndexes({0, 1});
    // One tracking event for the command, not one per document.
    list->doFlag(); // each inverted on its own
    EXPECT_FALSE(a->value(QStringLiteral("inbox")).toBool());
    EXPECT_TRUE(b->value(QStringLiteral("inbox")).toBool());
    EXPECT_EQ(events.count(QStringLiteral("data_star")), 1);

    list->arrayController()->setSelectionIndexes({1});
    // Outside the trash, delete archives: B leaves the list of all but stays in the trash.
    list->doDelete();
    settle();
    EXPECT_TRUE(b->isArchived());
    EXPECT_EQ(list->model()->count(), 2);
    show(QStringLiteral("journal/trash"));
    ASSERT_EQ(list->model()->count(), 1);
    list->arrayController()->setSelectionIndexes({0});
    list->doMenuRestore();
    EXPECT_FALSE(b->isArchived());

    show(QStringLiteral("all"));
    list->arrayController()->setSelectionIndexes({0, 1, 2});
    const qsizetype before = list->model()->count();
    list->doDuplicateEntry();
    settle();
    // Three copies are added; the one selected is the copy of the last row, C.
    EXPECT_EQ(list->model()->count(), before + 3);
    const auto selected = list->arrayController()->selectedObjects();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first()->title(), c->title()); // the copy of the third
    EXPECT_NE(selected.first(), c);
    EXPECT_NE(selected.first()->uid(), c->uid());
}

// Deleted for good, a document's stored PDF and info file go with the save of its record, not when the program ends:
// a crash in between left a file no record names.
TEST_F(ListWindowTest, TrashInTheTrashNodeAsksFirstThenDeletesWithTheFilesAtOnce)
{
    auto *a = add(QStringLiteral("A"), true);
    a->setArchived(true);
    // A file record with its storage, linked as the document's file, then given bytes and an info
    // file so both paths exist on disk.
    auto *file = qv::makeWithMOC<FileEntity>(*library->moc());
    auto *stored = FileStorageEntity::make(*library->moc());
    file->setStorage(stored);
    a->setToOne(QStringLiteral("documentFile"), file);
    const QVStorage storage(packagePath());
    ASSERT_TRUE(storage.writeFile(stored->uid(), "%PDF-1.4").error.isNull());
    DocumentInfo::setInfoObject(*a, QVariantMap{{QStringLiteral("info"), QVariantMap()}});
    const QStringList files{storage.storagePathForKey(stored->uid()), DocumentInfo::infoFilePath(*a)};
    show(QStringLiteral("journal/trash"));
    librarytest::ScriptedPresenter presenter;
    // Cancel leaves the document; the next attempt asks again and is answered Delete, so the
    // question is counted twice.
    presenter.answers = {QStringLiteral("Cancel")};
    list->arrayController()->setSelectionIndexes({0});
    list->doDelete();
    settle();
    EXPECT_EQ(list->model()->count(), 1);
    presenter.answers = {QStringLiteral("Delete")};
    list->doDelete();
    settle();
    EXPECT_EQ(list->model()->count(), 0);
    EXPECT_EQ(presenter.messages().count(QStringLiteral("This will delete permanently")), 2);
    // No pending changes: the deletion was saved along with the removal of the files.
    EXPECT_FALSE(library->moc()->hasChanges());
    for (const QString &path : files)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    EXPECT_FALSE(library->undoManager()->canUndo()) << "no Undo brings back a record without its file";
    EXPECT_EQ(presenter.alerts.last().buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Delete")}))
        << "Cancel is the default";
}

TEST_F(ListWindowTest, SelectingAHiddenDocumentAsksForAllOnceThenGivesUp)
{
    add(QStringLiteral("Seen"), false);
    // Confirmed, so not in the inbox shown; posting its uid asks the sidebar once for another
    // node, and twenty settles show the request is not repeated.
    auto *hidden = add(QStringLiteral("Hidden"), true);
    show(QStringLiteral("filter/inbox"));
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectDocumentEntity, hidden->uid());
    for (int i = 0; i < 20; ++i)
        settle();
    EXPECT_EQ(nodeRequests, 1);
    // Shown documents are selected at once; an object that is not a uid is ignored.
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectDocumentEntity, 42);
    show(QStringLiteral("all"));
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectDocumentEntity, hidden->uid());
    settle();
    EXPECT_EQ(titles(list->arrayController()->selectedObjects()), QStringList{QStringLiteral("Hidden")});
    EXPECT_EQ(nodeRequests, 1);
}

TEST_F(ListWindowTest, TheSidebarHandsItsNodeAsTheRepresentedObject)
{
    add(QStringLiteral("A"));
    EXPECT_TRUE(library->moc()->save());
    list->setRepresentedObject(QVariant::fromValue(*ListNodeResolver::nodeForUID(*library, QStringLiteral("all"))));
    settle();
    EXPECT_EQ(list->node().uid, QStringLiteral("all"));
    EXPECT_EQ(library->currentTreeObjectUID(), QStringLiteral("all"));
    EXPECT_EQ(list->model()->count(), 1);
    // Clearing it leaves no node and clears the library's current tree object too.
    list->setRepresentedObject({}); // the pane's controller is replaced
    EXPECT_FALSE(list->node().isValid());
    EXPECT_TRUE(library->currentTreeObjectUID().isEmpty());
}

// At start-up the first rows take a moment to come: "No Documents" would be a false answer meanwhile.
TEST_F(ListWindowTest, AListStillBeingReadShowsNoPlaceholderUntilItsAnswer)
{
    using Pane = QVDocumentListArrayController::Pane;
    list->setNode(*ListNodeResolver::nodeForUID(*library, QStringLiteral("all")));
    // Right after setNode the query is still running; only its empty answer brings the
    // placeholder.
    ASSERT_TRUE(list->model()->isQuerying());
    EXPECT_NE(list->arrayController()->pane(), Pane::Placeholder);
    settle();
    EXPECT_EQ(list->arrayController()->pane(), Pane::Placeholder);
}

// Rows dragged out carry their documents under a small picture that hangs below and to the right of the pointer:
// the sidebar node under the pointer, where they are dropped, stays in sight.
TEST_F(ListWindowTest, DraggedRowsLeaveTheDropTargetUnderThePointerInSight)
{
    for (int i = 0; i < 4; ++i)
        add(QStringLiteral("D%1").arg(i), false, 20 - i);
    show(QStringLiteral("all"));
    auto *table = qobject_cast<DocumentTableView *>(list->tableView());
    ASSERT_TRUE(table) << "the list's table is the one that makes the drag";
    list->view()->resize(500, 400);
    list->view()->show();
    list->arrayController()->setSelectionIndexes({1, 2});
    std::unique_ptr<QDrag> drag(table->makeDrag());
    ASSERT_TRUE(drag);
    // The picture in coordinates where the pointer is the origin: its top left is minus the hot
    // spot.
    const QRect picture(-drag->hotSpot(), drag->pixmap().deviceIndependentSize().toSize());
    // Grown up and left by the gap less one, the picture still misses the pointer: it starts at
    // least the gap to the right of it or below it.
    EXPECT_FALSE(picture.adjusted(-DocumentTableView::kPointerGap + 1, -DocumentTableView::kPointerGap + 1, 0, 0)
                     .contains(QPoint(0, 0)))
        << "nothing of the picture within the gap around the pointer";
    EXPECT_LE(picture.width(), 240);
    EXPECT_LT(picture.width(), table->viewport()->width());
    const QString internal = QVPasteboardHelper::mimeFormatForType(QVPasteboardHelper::kInternalType);
    // The internal payload carries one entry for each of the two selected rows.
    EXPECT_EQ(QVPropertyList::parse(drag->mimeData()->data(internal)).toList().size(), 2);
}

// Where the desktop was asked to open an address.
class OpenedAddresses : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Called by name through setUrlHandler's "open", so it must stay a slot.
    void open(const QUrl &url) { urls.append(url); }
};

// Right click > Open Web Address hands a web page or a mail address alone to the desktop; an address from the
// document that carries more (a mail program attaches the file `attach=` names and sends it) is shown to the user,
// not handed over.
TEST_F(ListWindowTest, OpenWebAddressHandsOverOnlyAPageOrAMailAddressAlone)
{
    OpenedAddresses opened;
    for (const QString &scheme : {u"mailto"_s, u"https"_s})
        QDesktopServices::setUrlHandler(scheme, &opened, "open");
    // Unregisters both schemes however the test ends, so later tests reach the desktop again.
    const auto unset = qScopeGuard([] {
        for (const QString &scheme : {u"mailto"_s, u"https"_s})
            QDesktopServices::unsetUrlHandler(scheme);
    });
    DocumentEntity *document = add(u"Invoice"_s);
    show(u"all"_s);
    list->view()->resize(600, 400);
    list->view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->view()));
    const struct {
        QString address;
        bool handed;
    } cases[] = {
        {u"mailto:someone@example.org?attach=%1&subject=Invoice"_s.arg(QDir::homePath() + u"/.ssh/id_ed25519"_s),
         false},
        {u"mailto:someone@example.org%3Fattach=/etc/passwd"_s, false},
        {u"mailto:someone@example.org"_s, true},
        {u"https://example.org/invoice/7"_s, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        document->setValue(u"urlString"_s, c.address);
        ASSERT_TRUE(library->moc()->save());
        opened.urls.clear();
        m_presenter.alerts.clear();
        ASSERT_TRUE(testsupport::chooseFromRowMenu(list->tableView(), 0, u"doMenuOpenOriginalSourceURL"_s));
        // Lets queued work of the command run before the checks.
        QCoreApplication::processEvents();
        if (c.handed) {
            EXPECT_EQ(opened.urls, QList<QUrl>{QUrl(c.address)});
            EXPECT_TRUE(m_presenter.alerts.isEmpty());
        } else {
            EXPECT_TRUE(opened.urls.isEmpty());
            ASSERT_EQ(m_presenter.alerts.size(), 1);
            EXPECT_EQ(m_presenter.alerts[0].message, u"The web address was not opened"_s);
            EXPECT_TRUE(m_presenter.alerts[0].informativeText.endsWith(c.address));
        }
    }
}

TEST_F(ListWindowTest, PaneFollowsTheSelection)
{
    show(QStringLiteral("all"));
    using Pane = QVDocumentListArrayController::Pane;
    EXPECT_EQ(list->arrayController()->pane(), Pane::Placeholder);
    add(QStringLiteral("A"));
    add(QStringLiteral("B"));
    show(QStringLiteral("filter/inbox")); // selects the first row
    EXPECT_EQ(list->arrayController()->pane(), Pane::Detail);
    list->arrayController()->setSelectionIndexes({0, 1});
    EXPECT_EQ(list->arrayController()->pane(), Pane::Dashboard);
    EXPECT_EQ(list->arrayController()->currentDocuments().size(), 2);
    show(QStringLiteral("all")); // no selection: the dashboard of every document
    EXPECT_EQ(list->arrayController()->pane(), Pane::Dashboard);
    EXPECT_TRUE(list->arrayController()->selectedObjects().isEmpty());
}

using testsupport::contrast;

// The colour in `area` that stands out most from the field: the strokes of what was painted there.
QColor strongest(const QImage &image, const QRect &area, const QColor &field)
{
    // Scans every pixel of area, edges included, keeping the one with most contrast to field; a
    // uniform area gives field back.
    QColor best = field;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (contrast(image.pixelColor(x, y), field) > contrast(best, field))
                best = image.pixelColor(x, y);
    return best;
}

TEST_F(ListWindowTest, CreditAmountAndUnpaidMarkReadOnADarkList)
{
    DocumentEntity *credit = add(u"Refund"_s, true);
    credit->setCredit(true);
    credit->setGross(QVDecimal::fromString(u"595.00"));
    credit->setCurrencyCode(u"EUR"_s);
    QStandardItemModel rows;
    auto *item = new QStandardItem;
    // The delegate reads the document from a raw pointer in this role; no list model or query is
    // involved.
    item->setData(QVariant::fromValue<void *>(credit), DocumentListModel::DocumentRole);
    rows.appendRow(item);

    DocumentCellDelegate delegate;
    // Node all with a confirmed, unpaid credit gives the Unpaid mark, as the table of states has
    // it.
    delegate.setNodeUID([] { return u"all"_s; });
    ASSERT_EQ(delegate.marksForIndex(rows.index(0, 0)).unpaidImage, u"Unpaid"_s);
    // A dark scheme whose list is a mid-dark grey, where a dark green or grey drawn for a white list fades.
    for (const QColor &field : {QColor(0x3d, 0x3d, 0x3d), QColor(Qt::white)}) {
        SCOPED_TRACE(field.name().toStdString());
        QPalette palette = field == Qt::white ? QPalette() : qv::darkDesktopPalette();
        palette.setColor(QPalette::Base, field);
        // The window colour differs from the list's base in both schemes, lighter for white,
        // darker for grey.
        palette.setColor(QPalette::Window, field == Qt::white ? QColor(0xef, 0xef, 0xef) : field.darker(150));
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 300, DocumentCellDelegate::kRowHeight);
        option.palette = palette;
        option.state = QStyle::State_Enabled;
        QImage image(option.rect.size(), QImage::Format_RGB32);
        image.fill(field);
        QPainter painter(&image);
        delegate.paint(&painter, option, rows.index(0, 0));
        painter.end();

        // The amount is looked for in the upper half of the right part of the row; green must
        // exceed red by 40, and the contrast must reach 3.0.
        const QColor amount = strongest(image, QRect(200, 3, 92, DocumentCellDelegate::kRowHeight / 2 - 3), field);
        EXPECT_GT(amount.green(), amount.red() + 40) << "a credit is green";
        EXPECT_GE(contrast(amount, field), 3.0) << amount.name().toStdString();
        // The marks column on the left, the full row high.
        const QColor mark =
            strongest(image, QRect(0, 0, DocumentCellDelegate::kMarksWidth, option.rect.height()), field);
        EXPECT_GE(contrast(mark, field), 3.0) << mark.name().toStdString();
    }
}

} // namespace

#include "ListWindowTest.moc"
