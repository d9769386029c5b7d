// The preview on a document of a library: which found amounts and dates get an overlay, in which colour and
// whether active (gross, tax lines, tax mode, the same day at another time, a gross of 0, an element past the last
// page, an element without extent), a click on an overlay reported with its element, and the preview following
// the document's stored file after an import.
#include "tests/model/LibraryTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/window/pdfview/PdfFixtures.h"

#include "window/pdfview/QVPDFController.h"
#include "window/pdfview/QVPDFDetailViewController.h"

#include "model/DocumentEntity.h"
#include "model/FileEntity.h"
#include "model/FileStorageEntity.h"
#include "model/QVDocumentFiles.h"
#include "model/QVDocumentInfo.h"
#include "model/QVManagedObjectKit.h"
#include "model/QVStorage.h"

#include "recognition/QVFoundDate.h"
#include "recognition/QVFoundNumber.h"

#include "platform/notify/QVNotificationCenter.h"
#include "platform/notify/QVNotificationNames.h"
#include "platform/store/QVManagedObjectContext.h"

#include "kit/QVColor.h"
#include "kit/QVDigest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

bool waitUntil(const std::function<bool()> &done)
{
    return testsupport::waitUntil(done, 20000);
}

std::shared_ptr<QVFoundNumber> number(qint64 cents, QRectF box = QRectF(150, 500, 60, 14), int page = 0)
{
    auto found = std::make_shared<QVFoundNumber>(cents, 2);
    found->bbox = box;
    found->page = page;
    return found;
}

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
    void SetUp() override
    {
        m_library = open(create());
        ASSERT_TRUE(m_library);
        m_document = qv::makeWithMOC<DocumentEntity>(*m_library->moc());
        storeFile(pdffixture::makePdf({pdffixture::markerPage()}));
    }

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

    void setFound(const QList<QVFoundElementPtr> &numbers, const QList<QVFoundElementPtr> &dates)
    {
        QVariantList n, d;
        for (const auto &element : numbers)
            n.append(qv::variantWithFoundElement(element));
        for (const auto &element : dates)
            d.append(qv::variantWithFoundElement(element));
        QVDocumentInfo::setInfoObject(*m_document,
                                      QVariantMap{{u"info"_s, QVariantMap{{u"numbers"_s, n}, {u"dates"_s, d}}}});
    }

    // The preview shown with the document, once its page is rendered.
    std::unique_ptr<QVPDFController> show(bool taxMode = false)
    {
        auto controller = qv::make<QVPDFController>();
        controller->setTaxModeProvider([taxMode] { return taxMode; });
        controller->pdfView()->setRemembersSettings(false);
        controller->pdfView()->resize(600, 850);
        controller->pdfView()->show();
        controller->setRepresentedObject(QVariant::fromValue(m_document->objectID()));
        EXPECT_TRUE(waitUntil([&] { return controller->pdfView()->isIdle(); }));
        return controller;
    }

    QVOrdaloLibrary *m_library = nullptr;
    DocumentEntity *m_document = nullptr;
};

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
    const QVDecimal d119 = QVDecimal::fromAmountInteger(11900), d19 = QVDecimal::fromAmountInteger(1900);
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_document->setGross(c.gross);
        m_document->setTax(c.tax);
        QList<QVFoundElementPtr> numbers;
        for (const qint64 cents : c.amounts)
            numbers.append(number(cents));
        setFound(numbers, {});
        auto controller = show(c.taxMode);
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
    m_document->setDayDate(QDateTime(QDate(2017, 12, 31), QTime(12, 0)));
    setFound({number(500, QRectF(150, 500, 0, 0)), number(700, QRectF(150, 500, 40, 10), 3)},
             {date(QDateTime(QDate(2017, 12, 31), QTime(23, 59))), date(QDateTime(QDate(2018, 1, 2), QTime(0, 0)))});
    auto controller = show();
    QVPDFView *view = controller->pdfView();
    const QList<PdfOverlayItem> &items = view->overlays();
    // The amount on page 4 of a one-page PDF has none; amounts come before dates.
    ASSERT_EQ(items.size(), 3);
    const QRectF frame = view->overlayFrame(0);
    EXPECT_DOUBLE_EQ(frame.width(), 5);
    EXPECT_DOUBLE_EQ(frame.height(), 3);
    EXPECT_EQ(items.at(1).color, qv::dateColor());
    EXPECT_TRUE(items.at(1).active);
    EXPECT_FALSE(items.at(2).active);
    EXPECT_TRUE(items.at(1).toolTip.startsWith(u"Click to set date '"_s));
    controller->setRepresentedObject({});
}

TEST_F(PdfPreviewTest, AClickOnAnOverlayReportsItsElement)
{
    m_document->setGross(QVDecimal::fromAmountInteger(11900));
    const auto gross = number(11900, QRectF(150, 500, 90, 14));
    setFound({gross}, {});
    auto controller = show();
    QVFoundElementPtr entered, clicked;
    QObject::connect(controller.get(), &QVPDFController::didMouseEnter,
                     [&](const QVFoundElementPtr &e) { entered = e; });
    QObject::connect(controller.get(), &QVPDFController::didClick, [&](const QVFoundElementPtr &e) { clicked = e; });
    QWidget *viewport = controller->pdfView()->viewport();
    const QPoint centre = controller->pdfView()->overlayFrame(0).center().toPoint();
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
    const QString before = controller->pdfFilePath();
    ASSERT_FALSE(before.isEmpty());
    // An import of another document leaves the preview as it is.
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_didImportItem);
    EXPECT_EQ(controller->pdfFilePath(), before);
    QList<pdffixture::Page> pages(2, pdffixture::markerPage());
    storeFile(pdffixture::makePdf(pages));
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_didImportItem);
    EXPECT_NE(controller->pdfFilePath(), before);
    ASSERT_TRUE(waitUntil([&] { return controller->pdfView()->pageCount() == 2; }));
    controller->setRepresentedObject({});
}

TEST_F(PdfPreviewTest, TheDetailPaneShowsTheSelectedDocumentOrSaysWhyNot)
{
    auto detail = qv::make<QVPDFDetailViewController>();
    detail->view()->resize(500, 700);
    detail->view()->show();
    detail->setRepresentedObject(QVariant::fromValue(m_document->objectID()));
    QVPDFView *view = detail->pdfController()->pdfView();
    ASSERT_TRUE(waitUntil([&] { return view->state() == QVPDFView::State::Ready; }));
    EXPECT_TRUE(detail->view()->isAncestorOf(view));
    // A document without a stored PDF shows a message, not an empty pane.
    auto *bare = qv::makeWithMOC<DocumentEntity>(*m_library->moc());
    detail->setRepresentedObject(QVariant::fromValue(bare->objectID()));
    EXPECT_EQ(view->state(), QVPDFView::State::Empty);
    EXPECT_FALSE(view->message().isEmpty());
}

} // namespace
