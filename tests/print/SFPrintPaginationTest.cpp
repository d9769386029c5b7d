// Pagination: where rows land, which are rejected, header rows, hooks, page placement in the stack.

#include "PrintTestSupport.h"

#include "print/SFPrintCellView.h"
#include "print/SFPrintDocumentDelegate.h"
#include "print/SFPrintPaper.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace printtest;

namespace {
// Page 200 high with 20-point margins: an inner height of 160.
const QSizeF kSmallPage(300, 200);

// A row without "n", such as a header, gives 0 here, since QVariant::toInt on an invalid value
// answers 0.
int rowNumber(const SFPrintRowView *row)
{
    return row->values().value(QStringLiteral("n")).toInt();
}

// Header rows are written as -1 so expected page layouts can show where the header sits.
QList<int> rowNumbers(const SFPrintPageView *page)
{
    QList<int> numbers;
    for (const SFPrintRowView *row : page->rows())
        numbers.append(row->values().contains(QStringLiteral("header")) ? -1 : rowNumber(row));
    return numbers;
}

// Heights by row number; the header row (no "n") gets `headerHeight`.
std::function<std::optional<double>(SFPrintRowView *)> heights(QList<double> byRow, double headerHeight = 0)
{
    // Data rows are looked up by their "n" value, so byRow must have an entry for every row
    // number; header rows are recognised by the "header" key.
    return [byRow, headerHeight](SFPrintRowView *row) -> std::optional<double> {
        if (row->values().contains(QStringLiteral("header")))
            return headerHeight;
        return byRow.at(rowNumber(row));
    };
}

// Records each section reported as added, in order, and counts how often rendering reports that it
// has finished.
class RecordingDelegate : public SFPrintDocumentDelegate {
public:
    QList<SFPrintDocumentSection *> sections;
    int finished = 0;
    void didAddSection(SFPrintDocument *, SFPrintDocumentSection *section) override { sections.append(section); }
    void didFinishRenderingPages(SFPrintDocument *, const QList<SFPrintPageView *> &) override { ++finished; }
};
} // namespace

// heights gives each row's height by row number; pages lists, for each page, the numbers of the
// rows placed on it.
struct FitCase {
    const char *name;
    QList<double> heights;
    QList<QList<int>> pages;
};

class RowFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(RowFit, RowsFillTheInnerHeightExactly)
{
    const FitCase &c = GetParam();
    auto document = SFPrintDocument::create();
    auto section = makeSection(kSmallPage, numberedRows(int(c.heights.size())));
    section->height = heights(c.heights);
    document->setSections({section});
    ASSERT_TRUE(renderAndWait(document.get()));
    const QList<SFPrintPageView *> pages = document->documentView()->pages();
    QList<QList<int>> placed;
    for (const SFPrintPageView *page : pages)
        placed.append(rowNumbers(page));
    EXPECT_EQ(placed, c.pages);
}

// On the 160-point inner height: 100 + 60 = 160 fits exactly on one page, 100 + 61 = 161 moves row
// 1 to a new page, a 160 row fills a page on its own, and a 161 row can never fit, so it is
// dropped and row 2 follows row 0 on the same page.
INSTANTIATE_TEST_SUITE_P(Cases, RowFit,
                         ::testing::Values(FitCase{"exactly_fitting_row_is_placed", {100, 60}, {{0, 1}}},
                                           FitCase{"one_point_over_starts_a_new_page", {100, 61}, {{0}, {1}}},
                                           FitCase{"row_as_tall_as_the_inner_height", {160, 1}, {{0}, {1}}},
                                           FitCase{
                                               "row_taller_than_the_inner_height_is_dropped", {50, 161, 50}, {{0, 2}}}),
                         [](const ::testing::TestParamInfo<FitCase> &info) { return std::string(info.param.name); });

TEST(SFPrintPagination, RejectedRowUsesUpItsIndex)
{
    auto document = SFPrintDocument::create();
    auto section = makeSection(kSmallPage, numberedRows(3));
    // Row 1, at 500 points, exceeds the 160 inner height, so it is reported through
    // didRejectRowView and placed nowhere.
    section->height = heights({50, 500, 50});
    document->setSections({section});
    ASSERT_TRUE(renderAndWait(document.get()));
    EXPECT_EQ(section->rejected, QList<qsizetype>{1});
    const QList<SFPrintRowView *> rows = document->documentView()->pages().first()->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0)->index(), 0);
    EXPECT_EQ(rows.at(1)->index(), 2) << "the row after a rejected one takes the next number";
    // 70 is the 20-point top margin plus row 0's 50 points, so the rejected row takes no space.
    EXPECT_EQ(rows.at(1)->frame().y(), 70) << "placed right below the first row";
}

TEST(SFPrintPagination, HeaderRowIsRepeatedAndNeverCarriedOver)
{
    auto document = SFPrintDocument::create();
    auto section = makeSection(kSmallPage, numberedRows(20));
    section->headers = [](qsizetype) { return QVariantMap{{QStringLiteral("header"), true}}; };
    // 40 + 4 × 30 = 160 fills each page exactly, so 20 rows give 5 pages of four rows, each under
    // a fresh header whose row index is 0.
    section->height = heights(QList<double>(20, 30), 40); // header 40 + four rows of 30 = 160
    document->setSections({section});
    ASSERT_TRUE(renderAndWait(document.get()));
    const QList<SFPrintPageView *> pages = document->documentView()->pages();
    ASSERT_EQ(pages.size(), 5);
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const int first = int(p) * 4;
        EXPECT_EQ(rowNumbers(pages.at(p)), (QList<int>{-1, first, first + 1, first + 2, first + 3})) << "page " << p;
        EXPECT_EQ(pages.at(p)->rows().first()->index(), 0);
    }
}

TEST(SFPrintPagination, FirstRowThatFitsOnlyAnEmptyPageIsRejectedBelowTheHeader)
{
    auto document = SFPrintDocument::create();
    auto section = makeSection(kSmallPage, numberedRows(3));
    section->headers = [](qsizetype) { return QVariantMap{{QStringLiteral("header"), true}}; };
    // The header takes row index 0, so data row 0 becomes index 1, which is the rejected index.
    // Page one then holds the header and row 1 (50 of the 60 left); row 2 no longer fits the
    // remaining 10 and starts page two under a new header.
    section->height = heights({80, 50, 50}, 100); // 80 fits 160 but not the 60 below the header
    document->setSections({section});
    ASSERT_TRUE(renderAndWait(document.get()));
    const QList<SFPrintPageView *> pages = document->documentView()->pages();
    EXPECT_EQ(section->rejected, QList<qsizetype>{1});
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(rowNumbers(pages.at(0)), (QList<int>{-1, 1}));
    EXPECT_EQ(rowNumbers(pages.at(1)), (QList<int>{-1, 2}));
}

TEST(SFPrintPagination, PageBreakHooksEndPagesAtDataRows)
{
    auto document = SFPrintDocument::create();
    auto section = makeSection(kSmallPage, numberedRows(6));
    // Breaking before row 2 and after row 3 closes a page after rows 1 and 3, giving three pages
    // of two rows each.
    section->breakBefore = [](const QVariantMap &row) { return row.value(QStringLiteral("n")).toInt() == 2; };
    section->breakAfter = [](const QVariantMap &row) { return row.value(QStringLiteral("n")).toInt() == 3; };
    document->setSections({section});
    ASSERT_TRUE(renderAndWait(document.get()));
    QList<QList<int>> placed;
    for (const SFPrintPageView *page : document->documentView()->pages())
        placed.append(rowNumbers(page));
    EXPECT_EQ(placed, (QList<QList<int>>{{0, 1}, {2, 3}, {4, 5}}));
}

TEST(SFPrintPagination, SectionWithoutRowsHasNoPageButIsReported)
{
    RecordingDelegate delegate;
    auto document = SFPrintDocument::create(&delegate);
    // The empty section yields no page, yet the delegate still hears of it, in order before the
    // full one, and rendering reports finishing once for the whole document.
    auto empty = makeSection(kSmallPage, {});
    auto full = makeSection(kSmallPage, numberedRows(2));
    document->setSections({empty, full});
    ASSERT_TRUE(renderAndWait(document.get()));
    EXPECT_EQ(document->documentView()->pages().size(), 1);
    EXPECT_TRUE(empty->pages().isEmpty());
    EXPECT_EQ(delegate.sections, (QList<SFPrintDocumentSection *>{empty.get(), full.get()}));
    EXPECT_EQ(delegate.finished, 1);
}

TEST(SFPrintPagination, CellsFollowValuesAndContentWidth)
{
    auto document = SFPrintDocument::create();
    SFPrintDocumentSection section;
    section.setPageSize(QSizeF(300, 200));
    SFPrintPageView page(document.get(), &section, QRectF(0, 0, 300, 200));
    // With 2-point margins on each side, "narrow" at 14 leaves a content width of 10 and gets no
    // cell, while "wide_enough" at 15 leaves 11 and does; a null value and a missing key get no
    // cell either.
    const QList<SFPrintColumn> columns = page.setupColumns(
        {SFPrintColumn::columnWithIdentifier(QStringLiteral("narrow"), 14, SFPrintMargins::margins(2)),
         SFPrintColumn::columnWithIdentifier(QStringLiteral("wide_enough"), 15, SFPrintMargins::margins(2)),
         SFPrintColumn::columnWithIdentifier(QStringLiteral("number"), 60, SFPrintMargins::margins(2)),
         SFPrintColumn::columnWithIdentifier(QStringLiteral("null"), 60, SFPrintMargins::margins(2)),
         SFPrintColumn::columnWithIdentifier(QStringLiteral("missing"), 60, SFPrintMargins::margins(2))});
    const QVariantMap values{{QStringLiteral("narrow"), QStringLiteral("x")},
                             {QStringLiteral("wide_enough"), QStringLiteral("x")},
                             {QStringLiteral("number"), 1.5},
                             {QStringLiteral("null"), QVariant::fromValue(nullptr)}};
    const std::unique_ptr<SFPrintRowView> row = page.rowViewForValues(values, columns, false);
    const QStringList made = row->cells().keys();
    EXPECT_EQ(QSet<QString>(made.begin(), made.end()),
              (QSet<QString>{QStringLiteral("wide_enough"), QStringLiteral("number")}));
    EXPECT_EQ(static_cast<SFPrintCellView *>(row->cells().value(QStringLiteral("number")))->attributedString().text(),
              QStringLiteral("1.5"));
    EXPECT_GE(row->frame().height(), 10);

    const std::unique_ptr<SFPrintRowView> empty =
        page.rowViewForValues({{QStringLiteral("narrow"), QStringLiteral("x")}}, columns, false);
    EXPECT_TRUE(empty->cells().isEmpty());
    EXPECT_EQ(empty->frame().height(), 10) << "a row without cells is still 10 points high";
    // x 20 and width 260 are the page's 300 points less its 20-point margins on both sides.
    EXPECT_EQ(empty->frame().x(), 20);
    EXPECT_EQ(empty->frame().width(), 260);
}

TEST(SFPrintPagination, ImageCellTakesTheContentWidthAndItsOwnRatio)
{
    auto document = SFPrintDocument::create();
    SFPrintDocumentSection section;
    SFPrintPageView page(document.get(), &section, QRectF(0, 0, 300, 200));
    const QList<SFPrintColumn> columns =
        page.setupColumns({SFPrintColumn::columnWithIdentifier(QStringLiteral("a"), 104, SFPrintMargins::margins(2))});
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::red);
    const std::unique_ptr<SFPrintRowView> row = page.rowViewForValues({{QStringLiteral("a"), image}}, columns, false);
    SFPrintView *cell = row->cells().value(QStringLiteral("a"));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->frame(), QRectF(2, 2, 100, 50));
    EXPECT_EQ(row->frame().height(), 54);
}

TEST(SFPrintPagination, HeaderRowIsNotTransformed)
{
    auto document = SFPrintDocument::create();
    SFPrintDocumentSection section;
    SFPrintPageView page(document.get(), &section, QRectF(0, 0, 300, 200));
    SFPrintColumn column = SFPrintColumn::columnWithIdentifier(QStringLiteral("a"), 100);
    column.setValueTransformer([](const QVariant &v) { return QVariant(v.toString() + QStringLiteral("!")); });
    const QList<SFPrintColumn> columns = page.setupColumns({column});
    const QVariantMap values{{QStringLiteral("a"), QStringLiteral("v")}};
    auto text = [](const std::unique_ptr<SFPrintRowView> &row) {
        return static_cast<SFPrintCellView *>(row->cells().value(QStringLiteral("a")))->attributedString().text();
    };
    EXPECT_EQ(text(page.rowViewForValues(values, columns, false)), QStringLiteral("v!"));
    // The last argument marks a header row, whose values skip the column's transformer, so no "!"
    // is added.
    EXPECT_EQ(text(page.rowViewForValues(values, columns, true)), QStringLiteral("v"));
}

TEST(SFPrintPagination, LongTextWrapsAndGrowsTheRow)
{
    auto document = SFPrintDocument::create();
    SFPrintDocumentSection section;
    SFPrintPageView page(document.get(), &section, QRectF(0, 0, 300, 200));
    const QList<SFPrintColumn> columns =
        page.setupColumns({SFPrintColumn::columnWithIdentifier(QStringLiteral("a"), 60)});
    const double one =
        page.rowViewForValues({{QStringLiteral("a"), QStringLiteral("short")}}, columns, false)->height();
    const double many =
        page.rowViewForValues(
                {{QStringLiteral("a"), QStringLiteral("a text that is much too long for a column of sixty points")}},
                columns, false)
            ->height();
    // A row of several wrapped lines must be more than three times the short row's height less 4,
    // and its height must be a whole number.
    EXPECT_GT(many, 3 * (one - 4));
    EXPECT_EQ(many, std::ceil(many)) << "row frames are integral";
}

TEST(SFPrintPagination, NarrowerPagesAreCentredOnTheWidest)
{
    auto document = SFPrintDocument::create();
    auto portrait = makeSection(QSizeF(595, 842), numberedRows(1));
    auto landscape = makeSection(QSizeF(842, 595), numberedRows(1));
    document->setSections({portrait, landscape});
    ASSERT_TRUE(renderAndWait(document.get()));
    SFPrintDocumentView *view = document->documentView();
    EXPECT_EQ(view->pageWidth(), 842);
    ASSERT_EQ(view->pages().size(), 2);
    // The widest page is 842, so the 595-wide page is centred: x = floor(20 + (842 - 595) / 2) =
    // floor(143.5) = 143. The second page starts at 20 + 842 + 20 = 882, and the view is 842 + 2 ×
    // 20 = 882 wide and 882 + 595 + 20 = 1497 high.
    EXPECT_EQ(view->pages().at(0)->frame(), QRectF(143, 20, 595, 842)) << "floor(20 + 123.5)";
    EXPECT_EQ(view->pages().at(1)->frame(), QRectF(20, 882, 842, 595));
    EXPECT_EQ(view->frame(), QRectF(0, 0, 882, 1497));
}

TEST(SFPrintPagination, FrameIsRefreshedForTheFirstFivePagesThenEveryTwentyFifth)
{
    auto document = SFPrintDocument::create();
    auto section = makeSection(kSmallPage, numberedRows(60));
    // A break after every row gives one row per page, so 60 rows make 60 pages; refreshes come at
    // pages 1 to 5, then 26 and 51, 25 apart, and once more at 60 when rendering ends.
    section->breakAfter = [](const QVariantMap &) { return true; };
    document->setSections({section});
    SFPrintDocumentView *view = document->documentView();
    QList<qsizetype> pagesAtRefresh;
    QObject::connect(view, &SFPrintDocumentView::frameRefreshed, [&] { pagesAtRefresh.append(view->pages().size()); });
    ASSERT_TRUE(renderAndWait(document.get()));
    EXPECT_EQ(pagesAtRefresh, (QList<qsizetype>{1, 2, 3, 4, 5, 26, 51, 60}));
}

TEST(SFPrintPagination, LandscapePaperGivesLandscapePages)
{
    // Dereferenced without a check: the test assumes A5 is always found by name.
    const SFPrintPaper paper = *SFPrintPaper::paperNamed(QStringLiteral("A5"));
    auto document = SFPrintDocument::create();
    auto section = makeSection(paper.landscapeSize(), numberedRows(200));
    document->setSections({section});
    ASSERT_TRUE(renderAndWait(document.get()));
    const QList<SFPrintPageView *> pages = document->documentView()->pages();
    ASSERT_GT(pages.size(), 1);
    for (const SFPrintPageView *page : pages)
        EXPECT_GT(page->frame().width(), page->frame().height());
    const QSizeF portrait = paper.size();
    EXPECT_EQ(pages.first()->frame().size(), QSizeF(portrait.height(), portrait.width()));
    // Fewer rows fit a landscape page than a portrait one of the same paper.
    auto upright = SFPrintDocument::create();
    upright->setSections({makeSection(portrait, numberedRows(200))});
    ASSERT_TRUE(renderAndWait(upright.get()));
    // Rows are counted by pages: the landscape layout needs more pages for the same 200 rows
    // because each page is shorter.
    EXPECT_GT(pages.size(), upright->documentView()->pages().size());
}
