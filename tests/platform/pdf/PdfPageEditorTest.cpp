// Page edits with qpdf on PDFs made by hand: quarter turns add up, appended pages keep their order, the only page
// is never removed, an image becomes a page of its size, and bytes that are no PDF are refused.
#include "tests/support/PdfFixtures.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPageEditor.h"

#include <QImage>
#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Builds a PDF whose pages each carry one word, the prefix plus the page's number counted from 1,
// at x 72, y 700 in size 20, so later reads can tell pages and their order apart. For example,
// numberedPdf(3, "Own ") gives pages reading "Own 1", "Own 2" and "Own 3".
QByteArray numberedPdf(int pages, const QString &prefix)
{
    QList<pdffixture::Page> list;
    for (int i = 1; i <= pages; ++i) {
        pdffixture::Page page;
        page.words = {{prefix + QString::number(i), 72, 700, 20}};
        list.append(page);
    }
    return pdffixture::makePdf(list);
}

// Returns each page's text in page order. When openData yields nothing, the `document &&` test
// ends the loop at once and the list is empty, so a comparison with expected texts fails instead
// of dereferencing null.
QStringList pageTexts(const QByteArray &pdf)
{
    QStringList texts;
    const auto document = PdfDocument::openData(pdf);
    for (int page = 0; document && page < document->pageCount(); ++page)
        texts.append(document->pageText(page).text);
    return texts;
}

TEST(PdfPageEditor, QuarterTurnsAddUp)
{
    struct Case {
        const char *name;
        QList<int> turns;
        int rotation;
    };
    // Turns go to page index 1 only and add up modulo 360 into 0..359. So -90 alone gives 270, -90
    // - 90 + 90 = -90 also gives 270, and four times 90 makes 360, which is 0.
    const Case cases[] = {{"left", {-90}, 270},
                          {"right", {90}, 90},
                          {"left, left, right", {-90, -90, 90}, 270},
                          {"four right", {90, 90, 90, 90}, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = PdfPageEditor::open(numberedPdf(2, u"Page "_s));
        ASSERT_TRUE(editor);
        for (const int turn : c.turns)
            ASSERT_TRUE(editor->rotatePage(1, turn));
        const auto written = editor->write();
        ASSERT_TRUE(written);
        // Rotation is read from the written bytes, reopened, so it must hold in the saved file and
        // not only in the editor; page 0 must stay unturned.
        const auto document = PdfDocument::openData(*written);
        EXPECT_EQ(document->pageInfo(0).rotation, 0);
        EXPECT_EQ(document->pageInfo(1).rotation, c.rotation);
    }
}

TEST(PdfPageEditor, AppendedPagesFollowInOrder)
{
    auto editor = PdfPageEditor::open(numberedPdf(3, u"Own "_s));
    ASSERT_TRUE(editor);
    // The two added pages must come after all three own pages, in their own order.
    ASSERT_TRUE(editor->appendPdf(numberedPdf(2, u"Added "_s)));
    const auto written = editor->write();
    ASSERT_TRUE(written);
    EXPECT_EQ(pageTexts(*written), (QStringList{u"Own 1"_s, u"Own 2"_s, u"Own 3"_s, u"Added 1"_s, u"Added 2"_s}));
}

TEST(PdfPageEditor, RemovesPagesButNeverTheLast)
{
    auto two = PdfPageEditor::open(numberedPdf(2, u"Page "_s));
    ASSERT_TRUE(two->removePage(0));
    EXPECT_EQ(pageTexts(*two->write()), QStringList{u"Page 2"_s});

    auto one = PdfPageEditor::open(numberedPdf(1, u"Page "_s));
    QVError error;
    // Removing the only page fails with a description, and index 5 fails too; afterwards the
    // single page is still there.
    EXPECT_FALSE(one->removePage(0, &error));
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    EXPECT_FALSE(one->removePage(5));
    EXPECT_EQ(pageTexts(*one->write()), QStringList{u"Page 1"_s});
}

// A page number beyond the document is refused and named as the user counts (from 1): the largest int made
// "page -2147483648".
TEST(PdfPageEditor, APageThatIsNotThereIsRefusedByItsNumber)
{
    auto editor = PdfPageEditor::open(numberedPdf(2, u"Page "_s));
    ASSERT_TRUE(editor);
    // Indexes count from 0 and messages from 1: 2 names page 3 and -1 names page 0. The largest
    // int names 2147483648, one more than an int holds, so the number in the message is not formed
    // in int.
    const struct {
        int page;
        const char *named;
    } cases[] = {{2, "no page 3."}, {-1, "no page 0."}, {std::numeric_limits<int>::max(), "no page 2147483648."}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        QVError rotated, removed;
        EXPECT_FALSE(editor->rotatePage(c.page, 90, &rotated));
        EXPECT_FALSE(editor->removePage(c.page, &removed));
        for (const QVError &error : {rotated, removed})
            EXPECT_TRUE(error.localizedDescription().endsWith(QString::fromLatin1(c.named)))
                << qPrintable(error.localizedDescription());
    }
    EXPECT_EQ(pageTexts(*editor->write()), (QStringList{u"Page 1"_s, u"Page 2"_s}));
}

TEST(PdfPageEditor, AnImageBecomesAPageOfItsSize)
{
    QImage image(300, 150, QImage::Format_RGB32);
    image.fill(Qt::black);
    // int(150 / 0.0254) truncates 5905.5 to 5905 dots per metre, about 149.99 dpi, so the page
    // comes out near 144.01 by 72.01 points, well inside the 1.5 tolerance below.
    image.setDotsPerMeterX(int(150 / 0.0254)); // 150 dpi: 144 by 72 points
    image.setDotsPerMeterY(int(150 / 0.0254));
    auto editor = PdfPageEditor::open(numberedPdf(1, u"Page "_s));
    ASSERT_TRUE(editor->appendImage(image));
    // A null image is refused; the count of 2 below shows it added no page.
    EXPECT_FALSE(editor->appendImage(QImage()));
    const auto document = PdfDocument::openData(*editor->write());
    ASSERT_EQ(document->pageCount(), 2);
    const QSizeF size = document->shownPageSize(1);
    EXPECT_NEAR(size.width(), 144, 1.5);
    EXPECT_NEAR(size.height(), 72, 1.5);
    // The page shows the image: its middle is dark.
    const QImage rendered = document->renderPage(1, QSize(144, 72));
    // Rendering at 144 by 72 pixels gives one pixel per point, so (72, 36) is the page's middle,
    // and a gray value under 60 of 255 counts as dark.
    EXPECT_LT(qGray(rendered.pixel(72, 36)), 60);
}

TEST(PdfPageEditor, RefusesWhatIsNoPdf)
{
    QVError error;
    EXPECT_FALSE(PdfPageEditor::open("no PDF at all", &error));
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    auto editor = PdfPageEditor::open(numberedPdf(1, u"Page "_s));
    // Bytes with a PDF header but no valid body fail to append, and the page count staying 1 shows
    // a failed append adds no pages.
    EXPECT_FALSE(editor->appendPdf("%PDF-1.4 broken"));
    EXPECT_EQ(editor->pageCount(), 1);
}

} // namespace
