// The preview on a document of a library: which found amounts and dates get an overlay, in which colour and
// whether active (gross, tax lines, tax mode, the same day at another time, a gross of 0, an element past the last
// page, an element without extent), a click on an overlay reported with its element, and the preview following
// the document's stored file after an import.
#include "tests/support/LibraryTestSupport.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TestSupport.h"

#include "window/bank/QVInfoBank.h"
#include "window/inspector/InspectedDocuments.h"
#include "window/pdfview/PdfPageEdit.h"
#include "window/pdfview/QVPDFController.h"
#include "window/pdfview/QVPDFDetailViewController.h"

#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/DocumentInfo.h"
#include "model/FileEntity.h"
#include "model/FileStorageEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/ManagedObjectKit.h"
#include "model/QVStorage.h"
#include "model/QVUndoManager.h"

#include "recognition/QVFoundDate.h"
#include "recognition/QVFoundNumber.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/store/QVManagedObjectContext.h"

#include "gui/widgets/QVClassRegistry.h"
#include "gui/widgets/QVView.h"

#include "kit/Color.h"
#include "kit/Digest.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Polls through testsupport::waitUntil and returns whether the predicate came true; rendering and
// page edits finish later than the call that starts them, so every check on the view's state
// follows such a wait.
bool waitForPreview(const std::function<bool()> &done)
{
    return testsupport::waitUntil(done);
}

// Builds a found amount with the given integer value and 2 as the second constructor argument,
// placed on a page at a box; the defaults put it at one fixed spot on the first page, so table
// cases need give only the value.
std::shared_ptr<QVFoundNumber> number(qint64 cents, QRectF box = QRectF(150, 500, 60, 14), int page = 0)
{
    auto found = std::make_shared<QVFoundNumber>(cents, 2);
    found->bbox = box;
    found->page = page;
    return found;
}

// A found date at a fixed box above the default amount box, so dates and amounts can share a page
// without a test choosing coordinates.
std::shared_ptr<QVFoundDate> date(const QDateTime &when, int page = 0)
{
    auto found = std::make_shared<QVFoundDate>();
    found->date = when;
    found->bbox = QRectF(150, 400, 60, 14);
    found->page = page;
    return found;
}

class PdfPreviewTest : public librarytest::LibraryTest {
protected:
    // Every test starts from a new library holding one document whose stored file is a one-page
    // marker PDF; tests that need more pages call storeFile again, which points the document at a
    // second file and record.
    void SetUp() override
    {
        m_library = open(create());
        ASSERT_TRUE(m_library);
        m_document = qv::makeWithMOC<DocumentEntity>(*m_library->moc());
        storeFile(pdffixture::makePdf({pdffixture::markerPage()}));
    }

    // Writes the bytes under the storage path keyed by a fresh storage record's uid, then sets
    // that record's size and md5 from the same bytes, so the record matches the file on disk.
    // QSaveFile only replaces the target on commit, and the assertion covers open, a full-length
    // write and commit together; the ASSERT returns from this helper only, not from the test.
    void storeFile(const QByteArray &bytes)
    {
        QVManagedObjectContext &moc = *m_library->moc();
        FileStorageEntity *storage = FileStorageEntity::make(moc);
        QSaveFile out(QVStorage(m_document->basePath()).storagePathForKey(storage->uid()));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit());
        storage->setSize(bytes.size());
        storage->setMd5(qv::md5HexString(bytes));
        auto *file = qv::makeWithMOC<FileEntity>(moc);
        file->setStorage(storage);
        m_document->setToOne(u"documentFile"_s, file);
    }

    // Wraps each element as a variant and stores the lists under info/numbers and info/dates, the
    // layout foundNumbers reads back; list order is kept, and the overlay tests index overlays by
    // that order.
    void setFound(const QList<QVFoundElementPtr> &numbers, const QList<QVFoundElementPtr> &dates)
    {
        QVariantList n, d;
        for (const auto &element : numbers)
            n.append(qv::variantWithFoundElement(element));
        for (const auto &element : dates)
            d.append(qv::variantWithFoundElement(element));
        DocumentInfo::setInfoObject(*m_document,
                                    QVariantMap{{u"info"_s, QVariantMap{{u"numbers"_s, n}, {u"dates"_s, d}}}});
    }

    // The preview shown with the document, once its page is rendered.
    std::unique_ptr<QVPDFController> show(bool taxMode = false)
    {
        // The tax-mode provider captures its flag by value, so the mode stays fixed for the
        // controller's life; settings are not remembered, so one test's display settings cannot
        // reach the next, and the fixed size gives pages a known scale for the coordinates the
        // tests compute.
        auto controller = qv::make<QVPDFController>();
        controller->setTaxModeProvider([taxMode] { return taxMode; });
        controller->pdfView()->setRemembersSettings(false);
        controller->pdfView()->resize(600, 850);
        controller->pdfView()->show();
        controller->setRepresentedObject(QVariant::fromValue(m_document->objectID()));
        EXPECT_TRUE(waitForPreview([&] { return controller->pdfView()->isIdle(); }));
        return controller;
    }

    // Set in SetUp and set again by tests that close and reopen the library; the document pointer
    // belongs to the first library only.
    QVOrdaloLibrary *m_library = nullptr;
    DocumentEntity *m_document = nullptr;
};

// Each case gives the document a gross and tax, lists found amounts, and states per overlay the
// colour and whether it is active, in the order the amounts were stored.
TEST_F(PdfPreviewTest, OverlaysSayWhatEachFoundValueIsToTheDocument)
{
    struct Expect {
        QColor color;
        bool active;
    };
    struct Case {
        const char *name;
        std::optional<QVDecimal> gross;
        std::optional<QVDecimal> tax;
        bool taxMode;
        QList<qint64> amounts;
        QList<Expect> expected;
    };
    // Gross and tax are built from the same integers the found amounts use, so an amount matches
    // gross or tax exactly when the integers are equal.
    const QVDecimal d119 = QVDecimal::fromAmountInteger(11900), d19 = QVDecimal::fromAmountInteger(1900);
    // First case traced: 11900 equals gross, so each of its three overlays is amount-coloured and
    // active; 1900 equals tax, so tax-coloured and active; 10000 matches neither, so
    // amount-coloured and inactive. In tax mode the unmatched 10000 takes the tax colour instead.
    const Case cases[] = {
        {"gross three times, a tax and another amount",
         d119,
         d19,
         false,
         {11900, 11900, 11900, 1900, 10000},
         {{qv::amountColor(), true},
          {qv::amountColor(), true},
          {qv::amountColor(), true},
          {qv::taxColor(), true},
          {qv::amountColor(), false}}},
        {"a gross of 0 marks no amount", QVDecimal::fromAmountInteger(0), {}, false, {0}, {{qv::amountColor(), false}}},
        {"gross and tax alike", d19, d19, false, {1900}, {{qv::amountColor(), true}}},
        {"tax mode",
         d119,
         d19,
         true,
         {11900, 1900, 10000},
         {{qv::amountColor(), true}, {qv::taxColor(), true}, {qv::taxColor(), false}}},
    };
    // Each case builds its own controller, and detaching it at the end means the next case's
    // changes to the same document happen with no preview attached.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_document->setGross(c.gross);
        m_document->setTax(c.tax);
        QList<QVFoundElementPtr> numbers;
        for (const qint64 cents : c.amounts)
            numbers.append(number(cents));
        setFound(numbers, {});
        auto controller = show(c.taxMode);
        // Overlays come back in the order of the stored found elements, so index i here is amount
        // i of the case.
        const QList<PdfOverlayItem> &items = controller->pdfView()->overlays();
        ASSERT_EQ(items.size(), c.expected.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items.at(i).color, c.expected.at(i).color) << i;
            EXPECT_EQ(items.at(i).active, c.expected.at(i).active) << i;
        }
        controller->setRepresentedObject({});
    }
}

TEST_F(PdfPreviewTest, DatesPagesAndSizes)
{
    // The day date is noon, so the first found date below differs only in time of day and the
    // second is two days later.
    m_document->setDayDate(QDateTime(QDate(2017, 12, 31), QTime(12, 0)));
    // The first amount has a box of zero width and height; the second sits on page index 3, which
    // the one-page fixture does not have, so it gets no overlay.
    setFound({number(500, QRectF(150, 500, 0, 0)), number(700, QRectF(150, 500, 40, 10), 3)},
             {date(QDateTime(QDate(2017, 12, 31), QTime(23, 59))), date(QDateTime(QDate(2018, 1, 2), QTime(0, 0)))});
    auto controller = show();
    QVPDFView *view = controller->pdfView();
    const QList<PdfOverlayItem> &items = view->overlays();
    // The amount on page 4 of a one-page PDF has none; amounts come before dates.
    ASSERT_EQ(items.size(), 3);
    // An element without extent still gets a frame, which must come out 5 by 3 in view units so it
    // can be seen and hit.
    const QRectF frame = view->overlayFrame(0);
    EXPECT_DOUBLE_EQ(frame.width(), 5);
    EXPECT_DOUBLE_EQ(frame.height(), 3);
    // Index 1 is the date on the document's day, shown in the date colour and active; index 2, two
    // days later, is inactive.
    EXPECT_EQ(items.at(1).color, qv::dateColor());
    EXPECT_TRUE(items.at(1).active);
    EXPECT_FALSE(items.at(2).active);
    EXPECT_TRUE(items.at(1).toolTip.startsWith(u"Click to set date '"_s));
    controller->setRepresentedObject({});
}

TEST_F(PdfPreviewTest, AClickOnAnOverlayReportsItsElement)
{
    m_document->setGross(QVDecimal::fromAmountInteger(11900));
    // The wider box gives the overlay a centre well inside the frame for the pointer.
    const auto gross = number(11900, QRectF(150, 500, 90, 14));
    setFound({gross}, {});
    auto controller = show();
    // Both signals hand back the element pointer itself, so the checks below compare identity with
    // the object built above, not an equal value.
    QVFoundElementPtr entered, clicked;
    QObject::connect(controller.get(), &QVPDFController::didMouseEnter,
                     [&](const QVFoundElementPtr &e) { entered = e; });
    QObject::connect(controller.get(), &QVPDFController::didClick, [&](const QVFoundElementPtr &e) { clicked = e; });
    QWidget *viewport = controller->pdfView()->viewport();
    const QPoint centre = controller->pdfView()->overlayFrame(0).center().toPoint();
    // A MouseMove event is also sent directly, so the enter signal does not rest on
    // QTest::mouseMove alone producing an event.
    QTest::mouseMove(viewport, centre);
    QMouseEvent move(QEvent::MouseMove, centre, viewport->mapToGlobal(centre), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(viewport, &move);
    EXPECT_EQ(entered, gross);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centre);
    EXPECT_EQ(clicked, gross);
    controller->setRepresentedObject({});
}

TEST_F(PdfPreviewTest, ThePreviewFollowsAReplacedFile)
{
    auto controller = show();
    // The path of the file shown right after loading; it must be set for the later comparisons to
    // mean anything.
    const QString before = controller->pdfFilePath();
    ASSERT_FALSE(before.isEmpty());
    // An import of another document leaves the preview as it is.
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_didImportItem);
    // The document's file did not change, so the notification must leave the path as it was.
    EXPECT_EQ(controller->pdfFilePath(), before);
    QList<pdffixture::Page> pages(2, pdffixture::markerPage());
    // storeFile makes a new storage record with a new uid, so the document now names a different
    // path with two pages.
    storeFile(pdffixture::makePdf(pages));
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_didImportItem);
    // The path changes as soon as the notification is handled, while the new page count appears
    // only after rendering, hence the wait.
    EXPECT_NE(controller->pdfFilePath(), before);
    ASSERT_TRUE(waitForPreview([&] { return controller->pdfView()->pageCount() == 2; }));
    controller->setRepresentedObject({});
}

TEST_F(PdfPreviewTest, TheDetailPaneShowsTheSelectedDocumentOrSaysWhyNot)
{
    auto detail = qv::make<QVPDFDetailViewController>();
    detail->view()->resize(500, 700);
    detail->view()->show();
    // The pane is shown before the document is set, so loading happens into a visible view.
    detail->setRepresentedObject(QVariant::fromValue(m_document->objectID()));
    QVPDFView *view = detail->pdfController()->pdfView();
    ASSERT_TRUE(waitForPreview([&] { return view->state() == QVPDFView::State::Ready; }));
    EXPECT_TRUE(detail->view()->isAncestorOf(view));
    // A document without a stored PDF shows a message, not an empty pane.
    auto *bare = qv::makeWithMOC<DocumentEntity>(*m_library->moc());
    // A document made with no documentFile; the pane must switch to the Empty state at once, with
    // no wait, and carry a message.
    detail->setRepresentedObject(QVariant::fromValue(bare->objectID()));
    EXPECT_EQ(view->state(), QVPDFView::State::Empty);
    EXPECT_FALSE(view->message().isEmpty());
}

// Stands in for the inspector, which lives above this folder: a pane that needs 280 pixels of width.
class WideInspector : public QVViewController {
public:
    // Public so the test can raise the button's minimum width after the pane is on screen.
    QPushButton *button = nullptr;

protected:
    // The button's minimum width reaches the view through the layout, so the inspector view's
    // minimumSizeHint is at least 280 wide.
    void loadView() override
    {
        auto *view = new QWidget;
        auto *layout = new QVBoxLayout(view);
        button = new QPushButton(u"Confirm"_s);
        button->setMinimumWidth(280);
        layout->addWidget(button);
        setView(view);
    }
};

TEST_F(PdfPreviewTest, ANarrowDetailPaneShrinksThePageNotTheInspector)
{
    // Registering this factory under the inspector's name makes the detail controller build
    // WideInspector in its place; the cast below confirms it did.
    QVClassRegistry::registerViewController(u"QVInfoViewController"_s,
                                            [] { return std::unique_ptr<QVViewController>(new WideInspector); });
    auto detail = qv::make<QVPDFDetailViewController>();
    // The view is requested before the inspector is looked up, and the assertion after the lookup
    // shows the inspector exists by then.
    detail->view();
    auto *inspector = dynamic_cast<WideInspector *>(detail->infoController());
    ASSERT_TRUE(inspector);
    // As in the library window: the list beside a pane that places the detail by hand, the pane given too little.
    QSplitter window;
    window.addWidget(new QWidget);
    auto *pane = new QVView;
    window.addWidget(pane);
    pane->setViewController(detail.get());
    window.resize(1000, 600);
    // The pane gets 200 pixels, less than the 280 the inspector alone asks for.
    window.setSizes({800, 200});
    window.show();
    // A short wait lets the splitter and pane layouts run before widths are read.
    QTest::qWait(20);
    EXPECT_GE(inspector->view()->width(), inspector->view()->minimumSizeHint().width());
    // The page gives way first, down to nothing, so a narrow window keeps the fields: no width is held for it.
    EXPECT_LT(pane->minimumWidth(), inspector->view()->minimumSizeHint().width() + 200);
    // More width goes to the page.
    window.setSizes({300, 700});
    QTest::qWait(20);
    EXPECT_GT(detail->pdfController()->pdfView()->width(), inspector->view()->width());
    // A button that asks for more once shown (Confirm's longer title) is not cut off either.
    window.setSizes({800, 200});
    // The button asks for more after being shown, while the pane is narrow again; the inspector
    // must still grow to fit it.
    inspector->button->setMinimumWidth(340);
    QTest::qWait(20);
    EXPECT_GE(inspector->view()->width(), inspector->view()->minimumSizeHint().width());
    EXPECT_GE(inspector->button->width(), 340);
    // Once another pane shows, the pane may be narrow again.
    pane->setViewController(nullptr);
    // Detaching the controller must drop the minimum width the pane took on for the inspector.
    EXPECT_EQ(pane->minimumWidth(), 0);
}

// Hash of a file's current bytes, or an empty string when the file cannot be opened, so a missing
// file never matches a non-empty stored md5.
QString fileMd5(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? qv::md5HexString(file.readAll()) : QString();
}

TEST_F(PdfPreviewTest, APageEditStoresANewCompleteFileAndThenPointsTheRecordAtIt)
{
    auto controller = show();
    const QString before = controller->pdfFilePath();
    // The uid is read before the edit so the test can tell a new storage record from the same one
    // changed in place.
    const QString oldUid = m_document->documentFile()->storage()->uid();
    std::optional<bool> result;
    // editFinished also carries a string; only the success flag is kept.
    QObject::connect(controller.get(), &QVPDFController::editFinished, [&](bool ok, const QString &) { result = ok; });
    // One turn left must leave the first page at a rotation of 270 in both the written file and
    // the reloaded view.
    controller->doPDFPageRotateLeft();
    ASSERT_TRUE(waitForPreview([&] { return result.has_value(); }));
    ASSERT_TRUE(*result);
    FileStorageEntity *storage = m_document->documentFile()->storage();
    // A new uid shows the edit wrote a new file under a new record rather than overwriting the old
    // one.
    EXPECT_NE(storage->uid(), oldUid);
    const QString after = DocumentFiles::pdfFilePath(*m_document);
    // Record and file agree on both hash and size, read from the file the document now names.
    EXPECT_EQ(storage->md5(), fileMd5(after));
    EXPECT_EQ(storage->size().toLongLong(), QFileInfo(after).size());
    EXPECT_TRUE(QFileInfo::exists(before)); // kept for undo
    EXPECT_EQ(PdfDocument::openFile(after)->pageInfo(0).rotation, 270);
    ASSERT_TRUE(waitForPreview([&] { return controller->pdfView()->isIdle(); }));
    // Only after the view is idle again does the controller show the edited path.
    EXPECT_EQ(controller->pdfFilePath(), after);
    EXPECT_EQ(controller->pdfView()->pageInfo(0).rotation, 270);
    controller->setRepresentedObject({});
}

TEST_F(PdfPreviewTest, AFailedWriteKeepsTheRecordAndTheFileAndSaysSo)
{
    auto controller = show();
    const QString before = controller->pdfFilePath();
    const QString oldMd5 = fileMd5(before);
    FileStorageEntity *oldStorage = m_document->documentFile()->storage();
    // A folder where the new file should go: the atomic write cannot finish.
    ASSERT_TRUE(QDir().mkpath(QVStorage(m_document->basePath()).storagePathForKey(u"blocked.pdf"_s)));
    // Fixes the key of the next stored file to the blocked one; the empty function set after the
    // wait clears that again for later edits.
    PdfPageEdit::setKeyMaker([] { return u"blocked.pdf"_s; });
    std::optional<bool> result;
    QObject::connect(controller.get(), &QVPDFController::editFinished, [&](bool ok, const QString &) { result = ok; });
    controller->doPDFPageRotateRight();
    ASSERT_TRUE(waitForPreview([&] { return result.has_value(); }));
    PdfPageEdit::setKeyMaker({});
    EXPECT_FALSE(*result);
    // The document keeps the same storage record object, and the file it names keeps its bytes.
    EXPECT_EQ(m_document->documentFile()->storage(), oldStorage);
    EXPECT_EQ(fileMd5(before), oldMd5);
    // Exactly one alert reaches the test presenter, and it explains the failure in its informative
    // text.
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_FALSE(m_presenter.alerts.first().informativeText.isEmpty());
    controller->setRepresentedObject({});
}

// Reads info/numbers back from the document and returns each amount's integer value with its page,
// in stored order; every entry there is taken to be a QVFoundNumber.
QList<std::pair<qint64, int>> foundNumbers(const DocumentEntity &document)
{
    QList<std::pair<qint64, int>> numbers;
    const QVariantMap recognition = DocumentInfo::infoObjectForKey(document, u"info"_s).toMap();
    for (const QVariant &value : recognition.value(u"numbers"_s).toList()) {
        const auto found = std::dynamic_pointer_cast<QVFoundNumber>(qv::foundElement(value));
        numbers.append({found->integerValue(), found->page});
    }
    return numbers;
}

TEST_F(PdfPreviewTest, RemovingAPageDropsItsFoundValuesAndUndoBringsThemBack)
{
    QList<pdffixture::Page> pages(3, pdffixture::markerPage());
    storeFile(pdffixture::makePdf(pages));
    // One amount per page and a date on the last page, so removing the middle page both drops a
    // value and moves others.
    setFound({number(100, {}, 0), number(200, {}, 1), number(300, {}, 2)}, {date(QDateTime::currentDateTime(), 2)});
    const QString original = DocumentFiles::pdfFilePath(*m_document);
    auto controller = show();
    QVPDFView *view = controller->pdfView();
    view->goToPage(1);
    // The page under the pointer when the menu opens is the one the page commands act on.
    const QPoint onPage = view->pageRect(1).center().toPoint();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, onPage, view->viewport()->mapToGlobal(onPage));
    // The context menu runs its own loop while open; this timer closes the popup so sendEvent
    // returns and the test goes on.
    QTimer::singleShot(50, [] {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    });
    QApplication::sendEvent(view->viewport(), &menuEvent);
    // Opening the menu over page 1 makes it the current page, the one doPDFPageRemove acts on.
    ASSERT_EQ(view->currentPageIndex(), 1);
    QVUndoManager *undo = m_library->undoManager();
    ASSERT_TRUE(undo);
    QTest::qWait(20); // the set-up's own undo group closes with its turn
    // Counted only after the set-up's undo group has closed, so the removal's steps can be counted
    // alone.
    const int steps = undo->undoCount();
    std::optional<bool> result;
    QObject::connect(controller.get(), &QVPDFController::editFinished, [&](bool ok, const QString &) { result = ok; });
    controller->doPDFPageRemove();
    ASSERT_TRUE(waitForPreview([&] { return result.has_value(); }));
    ASSERT_TRUE(*result);
    // Traced: page 1 goes, so 200 is dropped and 300 moves from page 2 to page 1, while 100 stays
    // on page 0.
    const QList<std::pair<qint64, int>> removed{{100, 0}, {300, 1}};
    const QList<std::pair<qint64, int>> all{{100, 0}, {200, 1}, {300, 2}};
    EXPECT_EQ(foundNumbers(*m_document), removed);
    const QVariantMap recognition = DocumentInfo::infoObjectForKey(*m_document, u"info"_s).toMap();
    // The date on page 2 moves to page 1 the same way.
    EXPECT_EQ(qv::foundElement(recognition.value(u"dates"_s).toList().value(0))->page, 1);
    const QString edited = DocumentFiles::pdfFilePath(*m_document);
    EXPECT_EQ(PdfDocument::openFile(edited)->pageCount(), 2);
    ASSERT_TRUE(waitForPreview([&] { return view->isIdle() && view->pageCount() == 2; }));
    // The edited file opens where the user was, not back at the first page.
    EXPECT_TRUE(view->visiblePages().contains(1));
    QTest::qWait(20);
    // The whole removal, file and found values together, is exactly one undo step.
    EXPECT_EQ(undo->undoCount(), steps + 1);

    // One Undo: the three pages and every found value on its own page again, shown so.
    undo->undo();
    EXPECT_EQ(DocumentFiles::pdfFilePath(*m_document), original);
    EXPECT_EQ(foundNumbers(*m_document), all);
    ASSERT_TRUE(waitForPreview([&] { return view->isIdle() && view->pageCount() == 3; }));
    EXPECT_EQ(controller->pdfFilePath(), original);
    // Four overlays: three amounts and the one date, each back on a page of the three-page file.
    EXPECT_EQ(view->overlays().size(), 4);
    EXPECT_TRUE(view->visiblePages().contains(1));
    // Read back from the file too, not only from the cache.
    DocumentInfo::clearCache();
    // After the cache is cleared the values come from the info file, which must hold the restored
    // pages as well.
    EXPECT_EQ(foundNumbers(*m_document), all);
    QTest::qWait(20);
    EXPECT_EQ(undo->undoCount(), steps);
    EXPECT_EQ(undo->redoCount(), 1);

    // Redo removes it again; both files are still there.
    undo->redo();
    EXPECT_EQ(DocumentFiles::pdfFilePath(*m_document), edited);
    EXPECT_EQ(foundNumbers(*m_document), removed);
    ASSERT_TRUE(waitForPreview([&] { return view->isIdle() && view->pageCount() == 2; }));
    // Both files stay on disk while undo and redo can still reach them.
    EXPECT_TRUE(QFileInfo::exists(original));
    EXPECT_TRUE(QFileInfo::exists(edited));
    QTest::qWait(20);
    EXPECT_EQ(undo->undoCount(), steps + 1);
    EXPECT_EQ(undo->redoCount(), 0);
    controller->setRepresentedObject({});
}

// The page command of the page's menu, as the user picks it.
QAction *pageCommand(QMenu &menu, const QString &name)
{
    for (QAction *action : menu.actions())
        if (QMenu *pages = action->menu())
            for (QAction *item : pages->actions())
                if (item->objectName() == name)
                    return item;
    return nullptr;
}

// Five rotations, the last one undone: once the library closes only the file the document shows is left, with its
// one record; every file and record the edits let go of is gone.
TEST_F(PdfPreviewTest, APageEditLeavesNoFileOrRecordBehindOnceItCanNoLongerBeUndone)
{
    // Saving first puts the starting file and its record on disk, so the count after closing
    // covers only what the edits left.
    m_library->saveDocument();
    auto controller = show();
    std::optional<bool> result;
    QObject::connect(controller.get(), &QVPDFController::editFinished, [&](bool ok, const QString &) { result = ok; });
    for (int i = 0; i < 5; ++i) {
        result.reset();
        // The test owns each menu and it is rebuilt per turn, so the command's enabled state
        // reflects the file shown at that moment.
        std::unique_ptr<QMenu> menu(controller->menuForPage(0));
        QAction *rotate = pageCommand(*menu, u"doPDFPageRotateRight"_s);
        ASSERT_TRUE(rotate && rotate->isEnabled());
        rotate->trigger();
        ASSERT_TRUE(waitForPreview([&] { return result.has_value(); }));
        ASSERT_TRUE(*result);
        QTest::qWait(20); // each edit its own step for Undo
        // The page menu offers the edit again once the view shows the edited file.
        ASSERT_TRUE(waitForPreview([&] {
            return controller->pdfView()->state() == QVPDFView::State::Ready && controller->pdfView()->isIdle();
        }));
    }
    // Undoing the fifth turn leaves four turns right, a full circle, so the shown page's rotation
    // is 0.
    m_library->undoManager()->undo();
    const QString shown = DocumentFiles::pdfFilePath(*m_document);
    EXPECT_EQ(PdfDocument::openFile(shown)->pageInfo(0).rotation, 0) << "four turns right";
    const QString documents = QVStorage(m_document->basePath()).storageFolder();
    // Six files: the original and the five edited ones, since each may still be needed by undo or
    // redo.
    EXPECT_EQ(QDir(documents).entryList(QDir::Files).size(), 6) << "Undo and Redo may still want each";
    controller->setRepresentedObject({});
    // The controller goes before the library closes, so nothing holds the shown file or context
    // open during cleanup.
    controller.reset();
    const QUrl url = m_library->fileURL();
    closeAll();

    // After closing, the storage folder holds only the file the document last showed.
    EXPECT_EQ(QDir(documents).entryList(QDir::Files), QStringList{QFileInfo(shown).fileName()});
    m_library = open(url);
    ASSERT_TRUE(m_library);
    // On reopening exactly one storage record remains and no alert is raised.
    EXPECT_EQ(qv::count(*m_library->moc(), FileStorageEntity::entityName()), 1);
    EXPECT_TRUE(m_presenter.alerts.isEmpty()) << "nothing is brought back";
}

// A kill at any moment of a page's removal leaves found values that fit the PDF the store names: the moved values
// reach the disk only with the record of the new file, in one save.
TEST_F(PdfPreviewTest, AKillDuringAPageRemovalNeverLeavesFoundValuesOnTheWrongPages)
{
    QList<pdffixture::Page> pages(3, pdffixture::markerPage());
    storeFile(pdffixture::makePdf(pages));
    setFound({number(100, {}, 0), number(200, {}, 1), number(300, {}, 2)}, {date(QDateTime::currentDateTime(), 2)});
    // The three pages and their found values are saved first, so the disk holds a consistent
    // starting state.
    m_library->saveDocument();
    const QString infoFile = DocumentInfo::infoFilePath(*m_document);
    const auto bytesOf = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray infoBefore = bytesOf(infoFile);
    ASSERT_FALSE(infoBefore.isEmpty());
    // Reads the stored file key with the sqlite3 command straight from the database file,
    // bypassing the open context, to see what a kill would leave; the join follows document to
    // file to storage record.
    const QString store = m_library->packagePath() + u"/Database.sqlite"_s;
    const auto storedKey = [&] {
        int status = -1;
        return QString::fromUtf8(testsupport::runCommand(u"sqlite3"_s,
                                                         {store, u"SELECT s.uid FROM DocumentEntity d JOIN FileEntity "
                                                                 "f ON d.documentFile = f.Z_PK JOIN FileStorageEntity "
                                                                 "s ON f.storage = s.Z_PK"_s},
                                                         &status))
            .trimmed();
    };
    const QString keyBefore = storedKey();
    ASSERT_EQ(keyBefore, m_document->documentFile()->storage()->uid());

    auto controller = show();
    QVPDFView *view = controller->pdfView();
    view->goToPage(1);
    // What a kill right after the edit, before its save, would leave on the disk.
    std::optional<bool> result;
    QByteArray infoAtEdit;
    QString keyAtEdit;
    // Snapshots the info file and the stored key at the moment the edit reports, before any save.
    QObject::connect(controller.get(), &QVPDFController::editFinished, [&](bool ok, const QString &) {
        infoAtEdit = bytesOf(infoFile);
        keyAtEdit = storedKey();
        result = ok;
    });
    // "Remove page" picked from the menu of the second page.
    bool picked = false;
    // While the menu is open, the timer finds the remove command in its page submenu, triggers it
    // only if enabled, and closes the popup.
    QTimer::singleShot(50, [&] {
        auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QAction *remove = popup ? pageCommand(*popup, u"doPDFPageRemove"_s) : nullptr;
        picked = remove && remove->isEnabled();
        if (picked)
            remove->trigger();
        if (popup)
            popup->close();
    });
    const QPoint onPage = view->pageRect(1).center().toPoint();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, onPage, view->viewport()->mapToGlobal(onPage));
    QApplication::sendEvent(view->viewport(), &menuEvent);
    // Confirms the command was offered and enabled, not only that the edit finished.
    ASSERT_TRUE(picked);
    ASSERT_TRUE(waitForPreview([&] { return result.has_value(); }));
    ASSERT_TRUE(*result);
    EXPECT_EQ(keyAtEdit, keyBefore) << "the store names the old file still";
    EXPECT_EQ(infoAtEdit, infoBefore) << "so the found values on the disk are still those of its pages";

    // Once saved, the new file and the moved values come back together.
    controller->setRepresentedObject({});
    controller.reset();
    const QUrl url = m_library->fileURL();
    QTest::qWait(20);
    closeAll();
    DocumentInfo::clearCache();
    m_library = open(url);
    ASSERT_TRUE(m_library);
    const auto documents = qv::fetchAll(*m_library->moc(), DocumentEntity::entityName());
    ASSERT_TRUE(documents && documents->size() == 1);
    auto *document = static_cast<DocumentEntity *>(documents->first());
    EXPECT_EQ(PdfDocument::openFile(DocumentFiles::pdfFilePath(*document))->pageCount(), 2);
    // After reopening, the two-page file and the moved values match the in-session result of the
    // removal test.
    EXPECT_EQ(foundNumbers(*document), (QList<std::pair<qint64, int>>{{100, 0}, {300, 1}}));
}

TEST_F(PdfPreviewTest, TheContextMenuOffersWhatFitsWhereItOpens)
{
    m_document->setGross(QVDecimal::fromAmountInteger(11900));
    setFound({number(11900, QRectF(150, 500, 90, 14))}, {});
    auto controller = show();
    QVPDFView *view = controller->pdfView();
    // Lists a menu's entries as their titles, with each separator as "-", so order and separators
    // can be compared.
    const auto titles = [](QMenu *menu) {
        QStringList list;
        for (QAction *action : menu->actions())
            list.append(action->isSeparator() ? u"-"_s : action->text());
        return list;
    };
    // Away from any overlay: the selection items first, disabled without a selection; the only page stays.
    const QPoint corner(2, 2);
    // A move to the corner leaves no element under the pointer, so the menu built next has no
    // element items.
    QMouseEvent away0(QEvent::MouseMove, corner, view->viewport()->mapToGlobal(corner), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(view->viewport(), &away0);
    ASSERT_FALSE(controller->currentElement());
    std::unique_ptr<QMenu> away(controller->menuForPage(0));
    QStringList items = titles(away.get());
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.first(), u"Set selection as contact"_s);
    EXPECT_FALSE(away->actions().first()->isEnabled());
    EXPECT_FALSE(items.contains(u"Payment with purpose"_s));
    // The four display modes are choices of one: one exclusive group, the view's own mode marked.
    QActionGroup *modes = nullptr;
    for (const QString &mode :
         {u"Single Page"_s, u"Single Page Continuous"_s, u"Two Pages"_s, u"Two Pages Continuous"_s}) {
        // A missing title gives index -1, for which value returns nullptr and the assertion names
        // the mode.
        QAction *item = away->actions().value(int(items.indexOf(mode)));
        ASSERT_TRUE(item) << qPrintable(mode);
        ASSERT_TRUE(item->actionGroup()) << qPrintable(mode);
        // The first group found is the one all four must share.
        modes = modes ? modes : item->actionGroup();
        EXPECT_EQ(item->actionGroup(), modes);
    }
    EXPECT_TRUE(modes->isExclusive());
    ASSERT_TRUE(modes->checkedAction());
    // The checked action's position in the group must equal the view's display mode, so group
    // order follows the mode numbering.
    EXPECT_EQ(modes->actions().indexOf(modes->checkedAction()), view->displayMode());
    // The last action with a submenu is taken as the page menu, checked by its object name.
    QMenu *pages = nullptr;
    for (QAction *action : away->actions())
        if (action->menu())
            pages = action->menu();
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->objectName(), u"pdfDocumentMenu"_s);
    // Removing a page is disabled when the document has only one.
    for (QAction *action : pages->actions()) {
        if (action->objectName() == "doPDFPageRemove"_L1) {
            EXPECT_FALSE(action->isEnabled());
        }
    }

    // On an amount: "Set Amount", one tax item a rate, a separator, then the selection items.
    const QPoint centre = view->overlayFrame(0).center().toPoint();
    QMouseEvent move(QEvent::MouseMove, centre, view->viewport()->mapToGlobal(centre), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(view->viewport(), &move);
    ASSERT_TRUE(controller->currentElement());
    std::unique_ptr<QMenu> on(controller->menuForPage(0));
    items = titles(on.get());
    // One "Set Tax as" item per configured rate, in settings order, between "Set Amount" and the
    // separator.
    const QList<QVDecimal> rates = m_library->settings()->taxRatesForAnalyze();
    // More items than rates plus two, so the separator and the first selection item are at known
    // indexes.
    ASSERT_GT(items.size(), rates.size() + 2);
    EXPECT_EQ(items.at(0), u"Set Amount"_s);
    for (qsizetype i = 0; i < rates.size(); ++i)
        EXPECT_EQ(items.at(1 + i), u"Set Tax as %1%"_s.arg(rates.at(i).toString()));
    EXPECT_EQ(items.at(1 + rates.size()), u"-"_s);
    EXPECT_EQ(items.at(2 + rates.size()), u"Set selection as contact"_s);
    // "Set Amount" gives the document the value.
    m_document->setGross(QVDecimal::fromAmountInteger(100));
    on->actions().first()->trigger();
    EXPECT_EQ(m_document->gross(), QVDecimal::fromAmountInteger(11900));
    controller->setRepresentedObject({});
}

TEST_F(PdfPreviewTest, PaymentWithPurposeOnlyWhileABankPaneTakesIt)
{
    m_document->setCredit(false);
    m_document->setGross(QVDecimal::fromAmountInteger(11900));
    auto controller = show();
    QVPDFView *view = controller->pdfView();
    // The user drags over the words of the total.
    const QList<PdfWord> words = PdfDocument::openFile(controller->pdfFilePath())->pageText(0).words;
    ASSERT_FALSE(words.isEmpty());
    // The start lies just inside the word's box and the end past its right edge, so the selection
    // covers the word.
    const QPoint from = view->convertFromPage(0, words.last().box).topLeft().toPoint() + QPoint(1, 2);
    const QPoint to = view->convertFromPage(0, words.last().box).bottomRight().toPoint() + QPoint(10, -2);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
    // Sent directly with the left button held, so the drag extends the selection between press and
    // release.
    QMouseEvent move(QEvent::MouseMove, to, view->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
    ASSERT_FALSE(view->isCurrentSelectionEmpty());
    // True only when the top-level payment action exists, is enabled and visible.
    const auto offered = [&] {
        std::unique_ptr<QMenu> menu(controller->menuForPage(0));
        for (QAction *action : menu->actions())
            if (action->objectName() == "doCreatePayment"_L1)
                return action->isEnabled() && action->isVisible();
        return false;
    };
    QStringList purposes;
    // The observer is keyed by the list's address and removed by the same key at the end.
    QVNotificationCenter::defaultCenter().addObserver(
        &purposes, NOTIFICATION_shouldPerformPayment,
        [&](const QVNotification &n) { purposes.append(n.object.toString()); });

    // No bank pane: the purpose would go nowhere, so it is neither offered nor sent.
    EXPECT_FALSE(QVInfoBank::isReceivingPayments());
    EXPECT_FALSE(offered());
    // Called directly with no bank pane, nothing is posted.
    controller->doCreatePayment();
    EXPECT_TRUE(purposes.isEmpty());

    QVInfoBank::registerClasses();
    auto bank = qv::make<QVInfoBank>();
    InspectedDocuments shown(m_library->moc(), {m_document->objectID()});
    // A bank pane showing this document makes payments receivable, and the action is then offered.
    bank->setRepresentedObject(QVariant::fromValue<QObject *>(&shown));
    ASSERT_TRUE(QVInfoBank::isReceivingPayments());
    EXPECT_TRUE(offered());
    // A queued answer for a question the call may put; the selection text is posted as the purpose
    // either way.
    m_presenter.answers = {u"Open settings"_s};
    controller->doCreatePayment();
    EXPECT_EQ(purposes, QStringList{view->normalizedSelectionString()});

    // An income is never paid, pane or not.
    m_document->setCredit(true);
    EXPECT_FALSE(offered());
    bank->setRepresentedObject({});
    QVNotificationCenter::defaultCenter().removeObserver(&purposes);
    controller->setRepresentedObject({});
}

TEST_F(PdfPreviewTest, RemovingThePdfAsksFirst)
{
    setFound({number(100)}, {});
    auto controller = show();
    // Cancel leaves the file attached after the one alert.
    m_presenter.answers = {u"Cancel"_s};
    controller->doPDFRemove();
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_TRUE(m_document->documentFile());
    // Remove detaches the file, drops the found values, and leaves the view Empty with a message.
    m_presenter.answers = {u"Remove"_s};
    controller->doPDFRemove();
    EXPECT_FALSE(m_document->documentFile());
    EXPECT_FALSE(DocumentInfo::infoObject(*m_document).has_value());
    EXPECT_EQ(controller->pdfView()->state(), QVPDFView::State::Empty);
    EXPECT_FALSE(controller->pdfView()->message().isEmpty());
    controller->setRepresentedObject({});
}

} // namespace
