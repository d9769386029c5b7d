// The preview's page view driven offscreen: a word's box maps onto its pixels on pages turned 0/90/180/270 and
// with an offset crop box (and the search highlight covers the same place), the display modes and what they
// show, the keys that page and zoom, a fast scroll through a long PDF that renders only where it stops, a mouse drag
// that selects text (also from one page into the next), and the messages in place of a PDF that cannot be shown.
#include "tests/support/PdfFixtures.h"
#include "tests/support/TestSupport.h"

#include "window/pdfview/QVPDFView.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/pdf/PdfDocument.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

bool waitUntil(const std::function<bool()> &done)
{
    return testsupport::waitUntil(done);
}

struct ShownView {
    std::unique_ptr<QVPDFView> view = std::make_unique<QVPDFView>();
    explicit ShownView(const QByteArray &pdf, int mode = 1, QSize size = QSize(700, 900))
    {
        view->setRemembersSettings(false);
        view->setDisplayMode(mode);
        view->setAutoScales(true);
        view->resize(size);
        view->show();
        view->setDocumentData(pdf);
        EXPECT_TRUE(waitUntil([this] { return view->isIdle(); }));
    }
};

// The share of dark pixels inside the rectangle of the viewport's picture.
double darkShare(const QImage &image, const QRect &rect)
{
    int dark = 0, all = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (!image.rect().contains(x, y))
                continue;
            ++all;
            if (qGray(image.pixel(x, y)) < 100)
                ++dark;
        }
    return all ? double(dark) / all : 0;
}

TEST(PdfView, WordBoxesLandOnTheirPixelsOnTurnedAndCroppedPages)
{
    struct Case {
        const char *name;
        int rotate;
        QRectF crop;
    };
    const Case cases[] = {
        {"upright", 0, {}},
        {"quarter turn", 90, {}},
        {"upside down", 180, {}},
        {"three quarters", 270, {}},
        {"offset crop box", 0, QRectF(100, 300, 400, 400)},
        {"offset crop box turned", 90, QRectF(100, 300, 400, 400)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray pdf = pdffixture::makePdf({pdffixture::markerPage(c.rotate, c.crop)});
        const auto document = PdfDocument::openData(pdf);
        ASSERT_TRUE(document);
        QRectF wordBox;
        for (const PdfWord &word : document->pageText(0).words)
            if (word.text == "Marker"_L1)
                wordBox = word.box;
        ASSERT_FALSE(wordBox.isEmpty());

        ShownView shown(pdf);
        QVPDFView &view = *shown.view;
        const QRectF inView = view.convertFromPage(0, wordBox);
        ASSERT_FALSE(inView.isEmpty());
        // A word is wider than high when upright and higher than wide when turned a quarter.
        EXPECT_EQ(inView.width() > inView.height(), c.rotate % 180 == 0);
        const QImage picture = view.viewport()->grab().toImage();
        EXPECT_GT(darkShare(picture, inView.toAlignedRect()), 0.15);
        // The same box just beside the word holds paper only.
        const QRectF beside = c.rotate % 180 == 0 ? inView.translated(0, inView.height() * 1.5)
                                                  : inView.translated(inView.width() * 1.5, 0);
        EXPECT_LT(darkShare(picture, beside.toAlignedRect()), 0.02);

        bool searched = false;
        QObject::connect(&view, &QVPDFView::searchFinished, &view, [&] { searched = true; });
        view.setSearchString(u"marker"_s);
        ASSERT_TRUE(waitUntil([&] { return searched; }));
        ASSERT_EQ(view.searchFound().value(0).size(), 1);
        const QRectF highlight = view.convertFromPage(0, view.searchFound().value(0).first());
        EXPECT_GT((highlight & inView).width() * (highlight & inView).height(), 0.8 * inView.width() * inView.height());
    }
}

// A page of 200 by 200 inches (the most a PDF allows) at the largest zoom asked for thirteen billion pixels, and the
// view never became ready. Its picture is bounded, drawn enlarged, and shows the page.
TEST(PdfView, AHugePageAtTheLargestZoomIsShown)
{
    pdffixture::Page huge;
    huge.width = 14400;
    huge.height = 14400;
    huge.words = {{QStringLiteral("MMMMMMMM"), 20, 14400 - 80, 60}};
    ShownView shown(pdffixture::makePdf({huge}), 0, QSize(700, 900));
    QVPDFView &view = *shown.view;
    view.setScaleFactor(8.0);
    ASSERT_TRUE(waitUntil([&] { return view.isIdle(); })) << "the page's picture came";
    const QRectF word = view.convertFromPage(0, QRectF(20, 14400 - 80, 300, 60));
    const QImage picture = view.viewport()->grab().toImage();
    EXPECT_GT(darkShare(picture, word.toAlignedRect().intersected(picture.rect())), 0.1) << "the word is drawn";
}

TEST(PdfView, DisplayModesShowTheirPages)
{
    QList<pdffixture::Page> pages(6, pdffixture::markerPage());
    const QByteArray pdf = pdffixture::makePdf(pages);
    struct Case {
        int mode;
        QList<int> visible;
        bool allCountVisible;
    };
    // A view as high as about two pages at its width.
    const Case cases[] = {{0, {0}, false}, {1, {0, 1}, true}, {2, {0, 1}, false}, {3, {0, 1, 2, 3, 4, 5}, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        ShownView shown(pdf, c.mode, QSize(400, 1000));
        EXPECT_EQ(shown.view->visiblePages(), c.visible);
        EXPECT_EQ(shown.view->isPageVisible(5), c.allCountVisible);
        shown.view->goToPage(4);
        EXPECT_TRUE(shown.view->visiblePages().contains(4));
    }
}

TEST(PdfView, KeysPageAndZoomAsInAPdfReader)
{
    QList<pdffixture::Page> pages(6, pdffixture::markerPage());
    const QByteArray pdf = pdffixture::makePdf(pages);
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ShownView shown(pdf, mode, QSize(400, 500));
        QVPDFView &view = *shown.view;
        // Fitted to its width, the view shows no horizontal scroll bar for the rounding of the scale.
        EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
        QTest::keyClick(&view, Qt::Key_End);
        EXPECT_TRUE(view.visiblePages().contains(5));
        QTest::keyClick(&view, Qt::Key_Home);
        EXPECT_EQ(view.currentPage(), 0);
        for (int i = 0; i < 8 && !view.visiblePages().contains(1); ++i)
            QTest::keyClick(&view, Qt::Key_PageDown);
        EXPECT_TRUE(view.visiblePages().contains(1));
        for (int i = 0; i < 8 && (view.currentPage() > 0 || view.verticalScrollBar()->value() > 0); ++i)
            QTest::keyClick(&view, Qt::Key_PageUp);
        EXPECT_EQ(view.currentPage(), 0);

        struct Zoom {
            const char *name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            bool in;
        };
        // Ctrl with + as typed (with Shift on most layouts, or on the keypad), with =, and with -.
        const Zoom zooms[] = {{"ctrl plus", Qt::Key_Plus, Qt::ControlModifier, true},
                              {"ctrl shift plus", Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, true},
                              {"ctrl keypad plus", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, true},
                              {"ctrl equal", Qt::Key_Equal, Qt::ControlModifier, true},
                              {"ctrl minus", Qt::Key_Minus, Qt::ControlModifier, false},
                              {"ctrl keypad minus", Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, false}};
        for (const Zoom &zoom : zooms) {
            SCOPED_TRACE(zoom.name);
            const double before = view.scaleFactor();
            QTest::keyClick(&view, zoom.key, zoom.modifiers);
            EXPECT_EQ(view.scaleFactor() > before, zoom.in);
            EXPECT_NE(view.scaleFactor(), before);
        }
        QTest::keyClick(&view, Qt::Key_0, Qt::ControlModifier);
        EXPECT_TRUE(view.autoScales());
    }
}

// The page takes the keyboard: a Tab into it shows, by a frame in the selection colour, that the focus is there.
TEST(PdfView, ThePageWithTheKeyboardFocusIsFramed)
{
    ShownView shown(pdffixture::makePdf({pdffixture::markerPage()}), 1, QSize(400, 500));
    QVPDFView &view = *shown.view;
    QLineEdit before;
    before.show();
    QApplication::setActiveWindow(&view);
    view.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.hasFocus(); }));
    const QColor frame = view.palette().color(QPalette::Highlight);
    const QPoint edges[] = {
        {0, 100}, {100, 0}, {view.viewport()->width() - 1, 100}, {100, view.viewport()->height() - 1}};
    QImage focused = view.viewport()->grab().toImage();
    for (const QPoint &edge : edges)
        EXPECT_EQ(focused.pixelColor(edge), frame) << edge.x() << "," << edge.y();
    view.clearFocus();
    QImage unfocused = view.viewport()->grab().toImage();
    for (const QPoint &edge : edges)
        EXPECT_NE(unfocused.pixelColor(edge), frame) << edge.x() << "," << edge.y();
}

TEST(PdfView, DisplayModeAndScalingAreRemembered)
{
    QVUserDefaults &defaults = QVUserDefaults::standardUserDefaults();
    QVPDFView view;
    EXPECT_EQ(view.displayMode(), 1);
    EXPECT_TRUE(view.autoScales());
    view.setDisplayMode(3);
    view.setScaleFactor(2.0);
    EXPECT_EQ(defaults.integerForKey(u"QVPDFDisplayMode"_s), 3);
    EXPECT_FALSE(defaults.boolForKey(u"QVPDFAutoScales"_s));
    QVPDFView next;
    EXPECT_EQ(next.displayMode(), 3);
    EXPECT_FALSE(next.autoScales());
    next.setDisplayMode(1);
    next.setAutoScales(true);
}

TEST(PdfView, AFastScrollRendersOnlyWhereItStops)
{
    QList<pdffixture::Page> pages(200, pdffixture::markerPage());
    ShownView shown(pdffixture::makePdf(pages), 1, QSize(500, 700));
    QVPDFView &view = *shown.view;
    int rendered = 0;
    QObject::connect(&view, &QVPDFView::pageRendered, &view, [&] { ++rendered; });
    QScrollBar *bar = view.verticalScrollBar();
    // Every step of the scroll asks for its pages; none is waited for.
    for (int value = 0; value <= bar->maximum(); value += bar->pageStep() / 4)
        bar->setValue(value);
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitUntil([&] { return view.isIdle(); }));
    EXPECT_TRUE(view.visiblePages().contains(199));
    EXPECT_LT(rendered, 12);
}

TEST(PdfView, DraggingSelectsTheWordsBetween)
{
    pdffixture::Page page;
    page.words = {{u"Invoice"_s, 72, 700, 20}, {u"number"_s, 160, 700, 20}, {u"4711"_s, 240, 700, 20}};
    const QByteArray pdf = pdffixture::makePdf({page});
    ShownView shown(pdf);
    QVPDFView &view = *shown.view;
    const auto document = PdfDocument::openData(pdf);
    const QList<PdfWord> words = document->pageText(0).words;
    ASSERT_EQ(words.size(), 3);
    const QPoint from = view.convertFromPage(0, words.at(1).box).center().toPoint();
    const QPoint to = view.convertFromPage(0, words.at(2).box).center().toPoint() + QPoint(20, 0);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view.viewport(), to);
    QMouseEvent move(QEvent::MouseMove, to, view.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to);
    EXPECT_TRUE(view.normalizedSelectionString().endsWith(u"4711"_s));
    EXPECT_TRUE(u"number 4711"_s.endsWith(view.normalizedSelectionString()));
    EXPECT_GE(view.normalizedSelectionString().size(), 6);
    EXPECT_FALSE(view.selectionRects().isEmpty());
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_TRUE(view.isCurrentSelectionEmpty());
}

TEST(PdfView, ADragIntoTheNextPageSelectsAcrossBoth)
{
    pdffixture::Page first, second;
    first.height = second.height = 300;
    first.words = {{u"Alpha beta"_s, 72, 220, 20}, {u"gamma"_s, 72, 120, 20}};
    second.words = {{u"delta epsilon"_s, 72, 220, 20}, {u"zeta"_s, 72, 120, 20}};
    const QByteArray pdf = pdffixture::makePdf({first, second});
    ShownView shown(pdf);
    QVPDFView &view = *shown.view;
    ASSERT_EQ(view.visiblePages(), (QList<int>{0, 1}));
    QTest::qWait(20); // the visible pages' text comes with the pictures
    const auto document = PdfDocument::openData(pdf);
    // Just inside the word's first or last letter.
    const auto wordEnd = [&](int page, const QString &text, bool start) {
        for (const PdfWord &word : document->pageText(page).words) {
            if (word.text != text)
                continue;
            const QRectF box = view.convertFromPage(page, word.box);
            return QPointF(start ? box.left() + 2 : box.right() - 2, box.center().y()).toPoint();
        }
        ADD_FAILURE() << qPrintable(text);
        return QPoint();
    };
    struct Case {
        const char *name;
        QPoint from, to;
    };
    // Either way the text comes in reading order: the rest of the first page, then the next one up to the end.
    const Case cases[] = {{"down", wordEnd(0, u"beta"_s, true), wordEnd(1, u"delta"_s, false)},
                          {"up", wordEnd(1, u"delta"_s, false), wordEnd(0, u"beta"_s, true)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, c.from);
        // Through the gap between the pages, as a hand would drag.
        const QPoint gap((c.from.x() + c.to.x()) / 2, (c.from.y() + c.to.y()) / 2);
        for (const QPoint &at : {gap, c.to}) {
            QMouseEvent move(QEvent::MouseMove, at, view.viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(view.viewport(), &move);
        }
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, c.to);
        const QString selected = view.normalizedSelectionString();
        EXPECT_EQ(selected, u"beta gamma delta"_s);
        EXPECT_EQ(view.selectionPage(), 0);
        QList<int> pages;
        for (const QRectF &rect : view.selectionRects())
            pages.append(view.pageAt(rect.center()));
        EXPECT_TRUE(pages.contains(0) && pages.contains(1));
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), selected);
        QTest::keyClick(&view, Qt::Key_Escape);
        EXPECT_TRUE(view.isCurrentSelectionEmpty());
    }
}

TEST(PdfView, ADragHeldBelowTheViewScrollsOnAndSelectsIntoTheNextPage)
{
    QList<pdffixture::Page> pages(3, pdffixture::markerPage());
    const QByteArray pdf = pdffixture::makePdf(pages);
    ShownView shown(pdf, 1, QSize(400, 500));
    QVPDFView &view = *shown.view;
    ASSERT_EQ(view.visiblePages(), QList<int>{0});
    QTest::qWait(20);
    const QList<PdfWord> words = PdfDocument::openData(pdf)->pageText(0).words;
    ASSERT_FALSE(words.isEmpty());
    const QRectF first = view.convertFromPage(0, words.first().box);
    const QPoint from = QPointF(first.left() + 1, first.center().y()).toPoint();
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
    // Held still below the bottom edge: no more events, the view scrolls on by itself.
    const QPoint below(from.x(), view.viewport()->height() + 40);
    QMouseEvent move(QEvent::MouseMove, below, view.viewport()->mapToGlobal(below), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(view.viewport(), &move);
    ASSERT_TRUE(waitUntil([&] { return view.visiblePages().contains(1) && view.selectionRects().size() > 2; }));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, below);
    const int stopped = view.verticalScrollBar()->value();
    QTest::qWait(100);
    EXPECT_EQ(view.verticalScrollBar()->value(), stopped); // the release ends it
    EXPECT_TRUE(view.normalizedSelectionString().startsWith(u"Marker Total 119.00 M"_s))
        << qPrintable(view.normalizedSelectionString());
}

TEST(PdfView, APdfThatCannotBeShownSaysSo)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {{"no PDF", "this is not a PDF"}, {"cut short", pdffixture::makePdf({}).left(40)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVPDFView view;
        view.resize(400, 400);
        view.show();
        view.setDocumentData(c.bytes);
        ASSERT_TRUE(waitUntil([&] { return view.state() != QVPDFView::State::Loading; }));
        EXPECT_EQ(view.state(), QVPDFView::State::Failed);
        EXPECT_FALSE(view.message().isEmpty());
        EXPECT_TRUE(view.visiblePages().isEmpty());
    }
}

} // namespace
