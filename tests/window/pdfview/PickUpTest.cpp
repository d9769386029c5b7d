// The pick-up on the document detail, driven with real mouse and key events offscreen: a click on a found amount
// or date with the keys of the click table, the same in each of the four display modes, the highlight notifications
// while the pointer rests on a value (Alt and Shift switching the field and the action, leaving resetting every field
// and the count of overlays), the focused tax field as tax mode, the inspector's gross field lit, and which drops
// replace the document's file.
#include "tests/support/LibraryTestSupport.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TestSupport.h"

#include "window/inspector/QVInfoViewController.h"
#include "window/inspector/QVViewControllersListedView.h"
#include "window/pdfview/QVPDFController.h"
#include "window/pdfview/QVPDFDetailViewController.h"

#include "model/DocumentEntity.h"
#include "model/DocumentInfo.h"
#include "model/FileEntity.h"
#include "model/FileStorageEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/ManagedObjectKit.h"
#include "model/QVOrdaloSettings.h"
#include "model/QVStorage.h"
#include "model/TaxValueEntity.h"

#include "recognition/QVFoundDate.h"
#include "recognition/QVFoundNumber.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/store/QVBaseUndoManager.h"
#include "platform/store/QVManagedObjectContext.h"

#include "kit/Color.h"
#include "kit/Digest.h"
#include "tests/support/TestValues.h"

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Each test starts from a fresh library holding one document with a stored marker PDF, three found
// amounts and one found date, shown in a detail controller that has already gone idle with all
// four overlays placed. Each highlight notification's userInfo is kept in m_lastHighlight,
// overwriting the one before.
class PickUpTest : public librarytest::LibraryTest {
protected:
    void SetUp() override
    {
        QVInfoViewController::registerClasses();
        QVPDFDetailViewController::registerClasses();
        // The tax field's pane and colour checks below rely on showTax being true unless a stored
        // value says otherwise.
        QVUserDefaults::standardUserDefaults().registerDefaults({{u"showTax"_s, true}});
        m_library = open(create());
        ASSERT_TRUE(m_library);
        // These rates decide the click table's tax lines: a tax of 10.50 on a gross of 160.50
        // leaves a net of 150, and 10.50 / 150 is exactly 7 %, so a "7:10.50" line appears; 14 on
        // 160.50 gives 14 / 146.50 ≈ 9.6 %, which matches no rate and stays a plain tax.
        m_library->settings()->setTaxRates({u"19"_s, u"7"_s});
        m_document = qv::makeWithMOC<DocumentEntity>(*m_library->moc());
        m_document->setCurrencyCode(u"EUR"_s);
        // The gross equals overlay 0's value, so a plain click on overlay 0 leaves it unchanged.
        m_document->setGross(dec("160.50"));
        // Called only once m_document exists, because storeFile writes under the document's
        // basePath and links the file to it.
        storeFile(pdffixture::makePdf({pdffixture::markerPage()}));
        // Amounts one under the other, then a date: overlays 0 to 3.
        QVariantList numbers, dates;
        // y is lowered before each use, so the amount boxes sit at 640, 580 and 520, all above the
        // date at 400; overlays 0 to 2 are the amounts in this order.
        int y = 700;
        for (const char *value : {"160.50", "10.50", "3.50"}) {
            auto found = std::make_shared<QVFoundNumber>(dec(value).amountIntegerValue(), 2);
            found->bbox = QRectF(150, y -= 60, 80, 16);
            numbers.append(qv::variantWithFoundElement(found));
        }
        auto date = std::make_shared<QVFoundDate>();
        // The date carries 23:59; a click on it is expected to set only the start of that day.
        date->date = QDateTime(QDate(2017, 12, 31), QTime(23, 59));
        date->bbox = QRectF(150, 400, 80, 16);
        dates.append(qv::variantWithFoundElement(date));
        DocumentInfo::setInfoObject(
            *m_document, QVariantMap{{u"info"_s, QVariantMap{{u"numbers"_s, numbers}, {u"dates"_s, dates}}}});
        // Saved so each test starts with no pending changes; the click cases check that every
        // pick-up leaves the context saved again.
        qv::saveAndHandleError(*m_library->moc());
        // The callback captures this, which is why TearDown removes the observer first.
        m_highlights = QVNotificationCenter::defaultCenter().addObserver(
            this, NOTIFICATION_shouldUpdateValueHighlights,
            [this](const QVNotification &note) { m_lastHighlight = note.userInfo; });

        m_detail = qv::make<QVPDFDetailViewController>();
        m_detail->view()->resize(1100, 850);
        m_detail->view()->show();
        QApplication::setActiveWindow(m_detail->view());
        m_detail->setRepresentedObject(QVariant::fromValue(m_document->objectID()));
        // The tests read overlay frames by index 0 to 3, so they need all four placed before they
        // start.
        ASSERT_TRUE(testsupport::waitUntil([&] { return view()->isIdle() && view()->overlays().size() == 4; }));
    }
    void TearDown() override
    {
        // Removed before the fixture is torn down, so no later notification reaches a callback
        // whose fixture is gone.
        QVNotificationCenter::defaultCenter().removeObserver(m_highlights);
        m_detail.reset();
        LibraryTest::TearDown();
    }

    // QSaveFile replaces the stored file only on commit; the size and MD5 are recorded from the
    // same bytes, and the new FileEntity is linked as the document's documentFile.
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

    QVPDFView *view() const { return m_detail->pdfController()->pdfView(); }
    // Hover and click both use this rounded centre, so they land on the same pixel of the overlay.
    QPoint centreOf(int overlay) const { return view()->overlayFrame(overlay).center().toPoint(); }
    // The pointer moved there with those keys held, as the window system reports it.
    void moveTo(const QPoint &point, Qt::KeyboardModifiers keys = {})
    {
        QWidget *viewport = view()->viewport();
        QTest::mouseMove(viewport, point);
        // QTest::mouseMove cannot pass modifiers, so a second move event carries the keys held.
        QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton, Qt::NoButton, keys);
        QApplication::sendEvent(viewport, &move);
    }
    // A modifier key pressed or released, and the window's notice of it.
    void key(Qt::Key which, bool press, Qt::KeyboardModifiers after)
    {
        if (press)
            QTest::keyPress(view()->viewport(), which, after);
        else
            QTest::keyRelease(view()->viewport(), which, after);
        // HighlightFollowsThePointerAndTheKeys reads the highlight only after this post, with the
        // new modifiers in effect.
        QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateConfirmButton);
    }
    QStringList lines() const
    {
        QStringList list;
        // Each tax line is written as percent:amount, for example "7:10.50"; an empty list means
        // no line.
        for (const TaxValueEntity *line : m_document->taxValues())
            list.append(u"%1:%2"_s.arg(line->percent()->toString(), line->amount()->stringValueWithPeriod()));
        return list;
    }
    // Empty before any notification or when the name is missing, since an absent value converts to
    // an empty string.
    QString highlighted() const { return m_lastHighlight.value(u"name"_s).toString(); }

    QVOrdaloLibrary *m_library = nullptr;
    DocumentEntity *m_document = nullptr;
    std::unique_ptr<QVPDFDetailViewController> m_detail;
    quint64 m_highlights = 0;
    QVariantMap m_lastHighlight;
};

TEST_F(PickUpTest, ClicksWithTheKeysOfTheClickTable)
{
    struct Case {
        const char *name;
        int overlay;
        Qt::KeyboardModifiers keys;
        const char *wantGross;
        const char *wantTax;
        QStringList wantLines;
    };
    // The cases run in order on one document, so each starts from the one before: Alt+Shift adds
    // overlay 2's 3.50 to the 10.50 tax to give 14.00, plain Alt then sets 3.50, Alt+Ctrl adds
    // 3.50 to that for 7.00, Shift alone sets the gross to 10.50 and keeps the 7.00 tax, and a
    // plain click on overlay 0 brings the gross back to 160.50.
    const Case cases[] = {
        {"Alt: 10.50 of 160.50 is 7 %", 1, Qt::AltModifier, "160.50", "10.50", {u"7:10.50"_s}},
        {"Alt+Shift adds 3.50 to it: 14 of 160.50 is 9.6 %, a plain tax",
         2,
         Qt::AltModifier | Qt::ShiftModifier,
         "160.50",
         "14.00",
         {}},
        {"Alt sets, never adds: 3.50 of 160.50 is 2.2 %", 2, Qt::AltModifier, "160.50", "3.50", {}},
        {"Alt+Ctrl adds as Alt+Shift does: 7 of 160.50 is 4.6 %",
         2,
         Qt::AltModifier | Qt::ControlModifier,
         "160.50",
         "7.00",
         {}},
        {"Shift without Alt sets the gross", 1, Qt::ShiftModifier, "10.50", "7.00", {}},
        {"a plain click sets the gross", 0, {}, "160.50", "7.00", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Hovering with the same keys first lets the highlight take the case's field and action
        // before the click.
        moveTo(centreOf(c.overlay), c.keys);
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, c.keys, centreOf(c.overlay));
        EXPECT_EQ(m_document->gross(), dec(c.wantGross));
        EXPECT_EQ(m_document->tax(), dec(c.wantTax));
        EXPECT_EQ(lines(), c.wantLines);
        EXPECT_FALSE(m_library->moc()->hasChanges()) << "saved";
    }
    // The date: the start of its day; Ctrl+Z in the window takes it back as one step.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, centreOf(3));
    EXPECT_EQ(m_document->date(), QDateTime(QDate(2017, 12, 31), QTime(0, 0)));
    // A single undo takes back the date; the gross reads 160.50 because the last case had set it
    // back.
    m_library->moc()->undoManager()->undo();
    EXPECT_FALSE(m_document->date().isValid());
    EXPECT_EQ(m_document->gross(), dec("160.50"));
}

TEST_F(PickUpTest, ThePickUpWorksTheSameInEveryDisplayMode)
{
    for (int mode :
         {QVPDFView::SinglePage, QVPDFView::SinglePageContinuous, QVPDFView::TwoUp, QVPDFView::TwoUpContinuous}) {
        SCOPED_TRACE(mode);
        view()->setDisplayMode(mode);
        // Changing the mode rebuilds the overlays, so the loop waits for all four again before it
        // reads a frame.
        ASSERT_TRUE(testsupport::waitUntil([&] { return view()->isIdle() && view()->overlays().size() == 4; }));
        moveTo(centreOf(1));
        EXPECT_EQ(m_detail->isPointerInsideOfButton(), 1);
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, centreOf(1));
        EXPECT_EQ(m_document->gross(), dec("10.50"));
        moveTo(centreOf(2), Qt::AltModifier);
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::AltModifier, centreOf(2));
        EXPECT_EQ(m_document->tax(), dec("3.50"));
        // Alt is released so the hover in the next mode is not read with Alt still down; the two
        // undos then take back this pass's gross and tax, so each mode starts from 160.50 and no
        // tax.
        QTest::keyRelease(view()->viewport(), Qt::Key_Alt, {});
        m_library->moc()->undoManager()->undo();
        m_library->moc()->undoManager()->undo();
        EXPECT_EQ(m_document->gross(), dec("160.50"));
        EXPECT_FALSE(m_document->tax());
        moveTo(QPoint(3, 3));
        EXPECT_EQ(m_detail->isPointerInsideOfButton(), 0);
    }
    // The loop ends in TwoUpContinuous; the mode is set back here.
    view()->setDisplayMode(QVPDFView::SinglePageContinuous);
}

TEST_F(PickUpTest, HighlightFollowsThePointerAndTheKeys)
{
    // The gross field may be absent, so its colour is checked only when it exists.
    QWidget *gross = m_detail->grossTextField();
    moveTo(centreOf(0));
    EXPECT_EQ(highlighted(), u"gross"_s);
    EXPECT_EQ(m_detail->isPointerInsideOfButton(), 1);
    if (gross) {
        QColor tint = qv::amountColor();
        // The lit gross field is the amount colour at a quarter alpha.
        tint.setAlphaF(0.25f);
        EXPECT_EQ(gross->palette().color(QPalette::Base), tint) << "the inspector's gross field is lit";
    }
    // Alt moves the target to the tax with the action "set"; adding Shift turns it to "add", the
    // same split the click table uses.
    key(Qt::Key_Alt, true, Qt::AltModifier);
    EXPECT_EQ(highlighted(), u"tax"_s);
    EXPECT_EQ(m_lastHighlight.value(u"action"_s), u"set"_s);
    EXPECT_EQ(view()->overlays().at(1).color, qv::taxColor()) << "amounts in tax colour";
    key(Qt::Key_Shift, true, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(m_lastHighlight.value(u"action"_s), u"add"_s);
    key(Qt::Key_Shift, false, Qt::AltModifier);
    key(Qt::Key_Alt, false, {});
    EXPECT_EQ(highlighted(), u"gross"_s);
    EXPECT_EQ(view()->overlays().at(1).color, qv::amountColor());
    // Rebuilding the overlays for the colour change must not lose the count while the pointer
    // still rests on overlay 0.
    EXPECT_EQ(m_detail->isPointerInsideOfButton(), 1) << "the rebuilt overlays keep the count even";
    moveTo(centreOf(3));
    EXPECT_EQ(highlighted(), u"date"_s);
    // (3, 3) lies on no overlay: the name clears, the colour returns to its default, the count
    // drops to 0 and the pointing-hand cursor goes.
    moveTo(QPoint(3, 3));
    EXPECT_EQ(highlighted(), u""_s);
    EXPECT_EQ(m_lastHighlight.value(u"color"_s), m_lastHighlight.value(u"defaultColor"_s));
    EXPECT_EQ(m_detail->isPointerInsideOfButton(), 0);
    EXPECT_NE(view()->viewport()->cursor().shape(), Qt::PointingHandCursor);
    if (gross) {
        EXPECT_EQ(gross->palette().color(QPalette::Base), m_lastHighlight.value(u"defaultColor"_s).value<QColor>());
    }
}

TEST_F(PickUpTest, AFocusedTaxFieldIsTaxMode)
{
    // The tax field is reached through the inspector's tax pane; clicking it gives it focus, and
    // that focus alone makes the detail report "tax" as its active key path.
    auto *inspector = qobject_cast<QVInfoViewController *>(m_detail->infoController());
    ASSERT_TRUE(inspector);
    QVViewController *taxPane = inspector->listViewController()->paneController(u"QVInfoTaxValues"_s);
    ASSERT_TRUE(taxPane);
    auto *tax = taxPane->view()->findChild<QLineEdit *>(u"textField"_s);
    ASSERT_TRUE(tax);
    QTest::mouseClick(tax, Qt::LeftButton);
    ASSERT_TRUE(tax->hasFocus());
    EXPECT_EQ(m_detail->currentActiveKeyPath(), u"tax"_s);
    EXPECT_TRUE(m_detail->isTaxMode());
    EXPECT_EQ(view()->overlays().at(2).color, qv::taxColor());
    // In tax mode a plain click, with no Alt, sets the tax to 10.50 and leaves the gross as it
    // was.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, centreOf(1));
    EXPECT_EQ(m_document->tax(), dec("10.50"));
    EXPECT_EQ(m_document->gross(), dec("160.50"));
}

TEST_F(PickUpTest, OnlyAReadableLocalFileFirstReplacesTheDocumentsFile)
{
    QTemporaryDir folder;
    const QString pdf = folder.filePath(u"new.pdf"_s), other = folder.filePath(u"other.pdf"_s);
    for (const QString &path : {pdf, other}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pdffixture::makePdf({pdffixture::markerPage()}));
    }
    const QString locked = folder.filePath(u"locked.pdf"_s);
    QFile::copy(pdf, locked);
    // Only the owner's write permission is left, so the file cannot be read; where the permission
    // takes no effect, lockHolds is false and that check is skipped.
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    const bool lockHolds = !QFileInfo(locked).isReadable();
    struct Case {
        const char *name;
        QList<QUrl> urls;
        QString want;
    };
    // want is the path replacementFile must return; the drag enter is expected to be accepted
    // exactly when it is non-empty. The case with a web address first shows that a local file
    // later in the list does not count.
    const QList<Case> cases = {
        {"one file", {QUrl::fromLocalFile(pdf)}, pdf},
        {"two files: the first", {QUrl::fromLocalFile(pdf), QUrl::fromLocalFile(other)}, pdf},
        {"a web address first", {QUrl(u"https://example.org/a.pdf"_s), QUrl::fromLocalFile(pdf)}, {}},
        {"a folder", {QUrl::fromLocalFile(folder.path())}, {}},
        {"a file that is gone", {QUrl::fromLocalFile(folder.filePath(u"gone.pdf"_s))}, {}},
        {"nothing", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData mime;
        mime.setUrls(c.urls);
        EXPECT_EQ(QVPDFDropTargetView::replacementFile(&mime), c.want);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(m_detail->dropImage(), &enter);
        EXPECT_EQ(enter.isAccepted(), !c.want.isEmpty());
    }
    if (lockHolds) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(locked)});
        EXPECT_TRUE(QVPDFDropTargetView::replacementFile(&mime).isEmpty()) << "unreadable";
    }
}

} // namespace
