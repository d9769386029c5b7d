// What comes out: a page painted to an image matches the same page of the saved PDF, and the preview
// widget shows the pages as the PDF does, at one pixel per point.

#include "PrintTestSupport.h"

#include "print/SFPrintCellView.h"
#include "print/SFPrintFrameView.h"

#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace printtest;

namespace {
// Rows with wrapped text, numbers, a right-aligned column, a striped background and rules: the things
// whose measurement could differ between the devices.
std::shared_ptr<ScriptedSection> richSection(const QSizeF &pageSize, bool rules = true)
{
    // Forty rows with long, wrapping names make the section run over at least two pages, which the
    // output test asserts.
    auto section = std::make_shared<ScriptedSection>();
    section->setPageSize(pageSize);
    section->setColumnMargins(SFPrintMargins::margins(4));
    SFPrintColumn amount = SFPrintColumn::columnWithIdentifier(QStringLiteral("amount"), 90);
    amount.setTextAlignment(Qt::AlignRight);
    SFPrintColumn title = SFPrintColumn::columnWithIdentifier(QStringLiteral("title"));
    QFont bold(QStringLiteral("Helvetica"));
    bold.setPointSizeF(11);
    bold.setBold(true);
    title.setFont(bold);
    section->setColumns({SFPrintColumn::columnWithIdentifier(QStringLiteral("name")), title, amount});
    QList<QVariantMap> rows;
    for (int i = 0; i < 40; ++i) {
        rows.append({{QStringLiteral("name"), QStringLiteral("Row %1 with a name long enough to wrap onto a second "
                                                             "line in its column")
                                                  .arg(i)},
                     {QStringLiteral("title"), QStringLiteral("Title %1").arg(i)},
                     {QStringLiteral("amount"), 1234.5 + i}});
    }
    section->setValues(rows);
    // The headers callback returns the same map whatever page index it is given.
    section->headers = [](qsizetype) {
        return QVariantMap{{QStringLiteral("name"), QStringLiteral("Name")},
                           {QStringLiteral("title"), QStringLiteral("Title")},
                           {QStringLiteral("amount"), QStringLiteral("Amount")}};
    };
    // Runs for each page once its rows are laid out. With rules false, the loop breaks before
    // touching any row, so the preview test gets no stripes or hairlines but still gets the
    // footer. Otherwise odd rows turn grey and every row gets a 0.5 pt frame along its bottom
    // edge.
    section->pageAdded = [rules](SFPrintPageView *page) {
        for (SFPrintRowView *row : page->rows()) {
            if (!rules)
                break;
            if (row->index() % 2)
                row->setBackgroundColor(QColor::fromRgbF(0.9, 0.9, 0.9));
            auto rule = std::make_unique<SFPrintFrameView>(
                QRectF(row->frame().x(), row->frame().bottom(), row->frame().width(), 0.5));
            rule->setLineWidth(0.5);
            page->addSubview(std::move(rule));
        }
        const QRectF inner = page->innerRect();
        // Footer cell 18 pt above the page bottom and 14 pt high across the inner width, numbered
        // from 1.
        page->addSubview(SFPrintCellView::cellViewWithFrame(
            QRectF(inner.x(), page->frame().height() - 18, inner.width(), 14),
            QStringLiteral("Page %1").arg(page->index() + 1), QFont(QStringLiteral("Helvetica"), 8), Qt::AlignRight));
    };
    return section;
}

QImage paintPage(const SFPrintPageView *page, double scale)
{
    // The image is the page size in points times scale. At scale 2 it matches pdftoppm at 144 dpi,
    // since a PDF has 72 points per inch: a 595×842 page gives 1190×1684 pixels in both.
    QImage image((page->frame().size() * scale).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    page->paint(&painter);
    return image;
}

QImage renderPdfPage(const QString &pdf, int page, int dpi, const QString &prefix)
{
    // -f and -l select a single page, and -singlefile writes prefix.png without a page suffix; the
    // result is converted to RGB32 so it can be read by scanline like the painted images.
    testsupport::runCommand(QStringLiteral("pdftoppm"),
                            {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                             QString::number(page), QStringLiteral("-l"), QString::number(page),
                             QStringLiteral("-singlefile"), pdf, prefix});
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// The largest difference of mean grey over blocks of `block` pixels: glyph edges may be smoothed
// differently, but a line moved, broken elsewhere or drawn at another size changes whole blocks.
int worstBlockDifference(const QImage &a, const QImage &b, int block)
{
    // Only whole blocks are compared, so a strip narrower than block at the right or bottom is
    // ignored; b must be at least as large as a, which callers ensure by asserting equal sizes
    // first. Example: a 16-pixel block all white (255) in one image and averaging 231 in the other
    // gives 6144 / 256 = 24, which already fails a tolerance of 24.
    int worst = 0;
    for (int by = 0; by + block <= a.height(); by += block) {
        for (int bx = 0; bx + block <= a.width(); bx += block) {
            long sumA = 0;
            long sumB = 0;
            for (int y = by; y < by + block; ++y) {
                const QRgb *lineA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
                const QRgb *lineB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
                for (int x = bx; x < bx + block; ++x) {
                    sumA += qGray(lineA[x]);
                    sumB += qGray(lineB[x]);
                }
            }
            worst = qMax(worst, int(std::abs(sumA - sumB) / (block * block)));
        }
    }
    return worst;
}

// The share of pixels that are clearly dark, so that an empty page cannot pass as equal.
double inkShare(const QImage &image)
{
    // Pixels with grey below 128 count as dark, and the result is their share of all pixels, e.g.
    // more than 1% for a page with text.
    long dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(line[x]) < 128;
    }
    return double(dark) / (image.width() * image.height());
}

// Blocks of 16×16 pixels; a block fails when its mean grey differs by 24 or more out of 255.
constexpr int kBlock = 16;
constexpr int kTolerance = 24;
} // namespace

// The parameter is the page size in points.
class PrintOutput : public ::testing::TestWithParam<QSizeF> {
protected:
    QTemporaryDir m_dir;
};

TEST_P(PrintOutput, PagePaintedToAnImageMatchesThePdfPage)
{
    auto document = SFPrintDocument::create();
    document->setSections({richSection(GetParam())});
    const QString pdf = m_dir.filePath(QStringLiteral("page.pdf"));
    ASSERT_TRUE(saveAndWait(document.get(), pdf)->succeeded());
    // The page views are taken from the document view after saving, so they are the pages that
    // went into the PDF.
    const QList<SFPrintPageView *> pages = document->documentView()->pages();
    ASSERT_GE(pages.size(), 2);

    for (int n : {1, 2}) {
        const QImage painted = paintPage(pages.at(n - 1), 2);
        const QImage fromPdf = renderPdfPage(pdf, n, 144, m_dir.filePath(QStringLiteral("p%1").arg(n)));
        ASSERT_EQ(fromPdf.size(), painted.size()) << "page " << n;
        EXPECT_GT(inkShare(painted), 0.01);
        EXPECT_LT(worstBlockDifference(painted, fromPdf, kBlock), kTolerance) << "page " << n;
    }
    // The comparison does see a page that is off by two points.
    QImage shifted(paintPage(pages.first(), 2).size(), QImage::Format_RGB32);
    shifted.fill(Qt::white);
    QPainter(&shifted).drawImage(QPointF(0, 4), paintPage(pages.first(), 2));
    EXPECT_GE(worstBlockDifference(shifted, renderPdfPage(pdf, 1, 144, m_dir.filePath(QStringLiteral("q"))), kBlock),
              kTolerance);
}

INSTANTIATE_TEST_SUITE_P(Papers, PrintOutput, ::testing::Values(QSizeF(595, 842), QSizeF(842, 595)),
                         [](const ::testing::TestParamInfo<QSizeF> &info) {
                             // The test name comes from the orientation: width below height is
                             // portrait, anything else landscape.
                             return info.param.width() < info.param.height() ? std::string("portrait")
                                                                             : std::string("landscape");
                         });

TEST(SFPrintPreview, ScrollAreaShowsThePagesAsThePdfDoes)
{
    QTemporaryDir dir;
    auto document = SFPrintDocument::create();
    // Without hairline rules: the two renderers thicken those differently at one pixel per point.
    document->setSections({richSection(QSizeF(595, 842), false)});
    QScrollArea scrollArea;
    scrollArea.resize(700, 900);
    document->addToScrollView(&scrollArea);
    scrollArea.show();
    ASSERT_TRUE(renderAndWait(document.get()));
    QWidget *canvas = scrollArea.widget();
    ASSERT_TRUE(canvas);
    // The canvas has exactly the size of the document view's frame, one pixel per point.
    EXPECT_EQ(QSizeF(canvas->size()), document->documentView()->frame().size());

    const QImage shown = canvas->grab(QRect(0, 0, 635, 882)).toImage().convertToFormat(QImage::Format_RGB32);
    // No page covers the corner pixel at (5,5), so it must show the document's background colour.
    EXPECT_EQ(QColor(shown.pixel(5, 5)), document->backgroundColor());
    const QString pdf = dir.filePath(QStringLiteral("preview.pdf"));
    ASSERT_TRUE(saveAndWait(document.get(), pdf)->succeeded());
    // 72 dpi gives one pixel per point, the same scale as the widget.
    const QImage fromPdf = renderPdfPage(pdf, 1, 72, dir.filePath(QStringLiteral("p")));
    const QRect page = document->documentView()->pages().first()->frame().toRect();
    // The first page's frame, in canvas coordinates, is cut out of the grab, which must be large
    // enough to hold it.
    const QImage sheet = shown.copy(page);
    ASSERT_EQ(sheet.size(), fromPdf.size());
    EXPECT_LT(worstBlockDifference(sheet, fromPdf, 16), kTolerance)
        << "one point per pixel, text the size of the PDF's";
}
