// The print document model: papers, columns and their margins, rows by column, column layout.

#include "PrintTestSupport.h"

#include "print/SFPrintFrameView.h"
#include "print/SFPrintPaper.h"
#include "print/SFPrintTableView.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

TEST(SFPrintPaper, SizeKeepsTheSmallerSideAsWidthAndTurnsForLandscape)
{
    // The size is passed larger side first, as 842 by 595, yet size() answers 595 by 842: the
    // constructor keeps the smaller side as width, and landscapeSize() is that same size turned.
    SFPrintPaper paper(QStringLiteral("A4"), QStringLiteral("A4"), QSizeF(842, 595));
    EXPECT_EQ(paper.size(), QSizeF(595, 842));
    EXPECT_EQ(paper.landscapeSize(), QSizeF(842, 595));
    // A landscape size set directly is not normalised: 100 by 200 is taller than wide and still
    // comes back as given.
    paper.setLandscapeSize(QSizeF(100, 200));
    EXPECT_EQ(paper.landscapeSize(), QSizeF(100, 200)) << "set directly, it is stored unchanged";
}

TEST(SFPrintPaper, PapersAreFoundByNameAndUnknownPrintersHaveNone)
{
    // paperNamed answers an empty optional for an unknown name, so a found paper must be checked
    // before it is dereferenced.
    const std::optional<SFPrintPaper> a4 = SFPrintPaper::paperNamed(QStringLiteral("A4"));
    ASSERT_TRUE(a4);
    EXPECT_EQ(a4->size(), QSizeF(595, 842)) << "whole points, as the PDF stores them";
    EXPECT_FALSE(SFPrintPaper::paperNamed(QStringLiteral("NoSuchPaper")));
    // An unknown printer gives an empty optional rather than an empty list, which is why
    // ASSERT/EXPECT_FALSE can test it directly.
    EXPECT_FALSE(SFPrintPaper::paperSizesAndNamesForPrinter(QStringLiteral("no printer of this name")));
    EXPECT_FALSE(SFPrintPaper::defaultPaper().size().isEmpty());
}

TEST(SFPrintDocumentSection, ColumnsTakeTheColumnMarginsSetBeforeThem)
{
    // Three sections show that column margins are copied into columns only when setColumns runs: a
    // default of 2 with nothing set, no effect when set afterwards, and the section margin applied
    // when set first.
    SFPrintDocumentSection unset;
    unset.setColumns({SFPrintColumn::columnWithIdentifier(QStringLiteral("a"))});
    EXPECT_EQ(unset.columns().first().margins(), SFPrintMargins::margins(2)) << "2 points while none are set";

    SFPrintDocumentSection late;
    late.setColumns({SFPrintColumn::columnWithIdentifier(QStringLiteral("a"))});
    late.setColumnMargins(SFPrintMargins::margins(5));
    EXPECT_EQ(late.columns().first().margins(), SFPrintMargins::margins(2)) << "set after the columns: no effect";

    SFPrintDocumentSection early;
    early.setColumnMargins(SFPrintMargins::margins(5));
    // Column b is built with width 0 and its own margins of 1, so the section's margins of 5 reach
    // only column a.
    early.setColumns({SFPrintColumn::columnWithIdentifier(QStringLiteral("a")),
                      SFPrintColumn::columnWithIdentifier(QStringLiteral("b"), 0, SFPrintMargins::margins(1))});
    EXPECT_EQ(early.columns().at(0).margins(), SFPrintMargins::margins(5));
    EXPECT_EQ(early.columns().at(1).margins(), SFPrintMargins::margins(1)) << "a column's own margins stay";
}

TEST(SFPrintDocumentSection, ValuesDictionaryBuildsRowsFromArraysOnly)
{
    SFPrintDocumentSection section;
    // Each array becomes one key across consecutive rows, so the row count is the longest array's
    // length: a gives three rows, b fills only the first, and c, holding a string, adds nothing to
    // any row.
    section.setValuesDictionary({{QStringLiteral("a"), QVariantList{1, 2, 3}},
                                 {QStringLiteral("b"), QVariantList{4}},
                                 {QStringLiteral("c"), QStringLiteral("not an array")}});
    const QList<QVariantMap> expected{
        {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 4}}, {{QStringLiteral("a"), 2}}, {{QStringLiteral("a"), 3}}};
    EXPECT_EQ(section.values(), expected);
}

TEST(SFPrintColumn, AnEmptyTransformerKeepsThePreviousOne)
{
    SFPrintColumn column = SFPrintColumn::columnWithIdentifier(QStringLiteral("a"));
    column.setValueTransformer([](const QVariant &) { return QVariant(QStringLiteral("x")); });
    // A default-constructed transformer is ignored by the setter, so the lambda set just before
    // still answers "x".
    column.setValueTransformer(SFPrintValueTransformer());
    ASSERT_TRUE(column.valueTransformer());
    EXPECT_EQ(column.valueTransformer()(QVariant(1)).toString(), QStringLiteral("x"));
}

TEST(SFPrintSubArrayFromIndex, TakesTheRestOrNothing)
{
    const QStringList list{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    struct Row {
        qsizetype index;
        QStringList expected;
    };
    // An index past the end, 3 or 7, gives an empty list, while -1 gives the whole list, the same
    // as index 0.
    const Row rows[] = {
        {0, list}, {2, {QStringLiteral("c")}}, {3, {}}, {7, {}}, {-1, list},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(SFPrintSubArrayFromIndex(list, row.index), row.expected);
    }
    EXPECT_TRUE(SFPrintSubArrayFromIndex(QList<QVariantMap>(), 0).isEmpty());
}

TEST(SFPrintTableView, DrawsItsChildrenAndNothingOfItsOwn)
{
    // The frame sits at 10,10 and is 20 points square with a 2-point line, so pixel (10,20) lies
    // on its left edge and turns black, while (20,20) inside it and (2,2) outside stay white: the
    // table paints no background or border of its own.
    SFPrintTableView table(QRectF(0, 0, 40, 40));
    auto frame = std::make_unique<SFPrintFrameView>(QRectF(10, 10, 20, 20));
    frame->setLineWidth(2);
    table.addSubview(std::move(frame));
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        table.paint(&painter);
    }
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(10, 20), QColor(Qt::black));
}

// A width of 0 marks a column as flexible; expectedWidths and expectedX give the laid-out result
// for each column in order.
struct ColumnCase {
    const char *name;
    QList<double> widths;
    QList<double> expectedWidths;
    QList<double> expectedX;
};

class ColumnLayout : public ::testing::TestWithParam<ColumnCase> {};

// A page 490 wide with 20-point margins: an inner width of 450.
TEST_P(ColumnLayout, FlexibleColumnsShareWhatTheFixedOnesLeave)
{
    const ColumnCase &c = GetParam();
    auto document = SFPrintDocument::create();
    SFPrintDocumentSection section;
    SFPrintPageView page(document.get(), &section, QRectF(0, 0, 490, 600));
    QList<SFPrintColumn> columns;
    for (double width : c.widths)
        columns.append(SFPrintColumn::columnWithIdentifier(QStringLiteral("c"), width));
    // setupColumns answers laid-out copies; the final check confirms the list passed in keeps x at
    // 0.
    const QList<SFPrintColumn> laidOut = page.setupColumns(columns);
    ASSERT_EQ(laidOut.size(), c.expectedWidths.size());
    for (qsizetype i = 0; i < laidOut.size(); ++i) {
        EXPECT_DOUBLE_EQ(laidOut.at(i).width(), c.expectedWidths.at(i)) << "column " << i;
        EXPECT_DOUBLE_EQ(laidOut.at(i).x(), c.expectedX.at(i)) << "column " << i;
    }
    EXPECT_EQ(columns.first().x(), 0) << "the section's columns are not changed";
}

// Worked cases on the 450 inner width: 450 - 100 - 50 leaves 300 for one flexible column, or 150
// each for two. Seven flexible columns get 450/7, about 64.29, each, and x is the running sum
// rounded down: 3 × 64.29 = 192.86 gives 192, 4 × 64.29 = 257.14 gives 257. Fixed widths of 400
// and 100 already exceed 450, so the flexible column is left with -50 and starts at x 500.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnLayout,
    ::testing::Values(ColumnCase{"one_flexible_beside_100_and_50", {100, 50, 0}, {100, 50, 300}, {0, 100, 150}},
                      ColumnCase{
                          "two_flexible_share_the_rest", {100, 50, 0, 0}, {100, 50, 150, 150}, {0, 100, 150, 300}},
                      ColumnCase{"three_flexible_x_rounded_down", {0, 0, 0}, {150, 150, 150}, {0, 150, 300}},
                      ColumnCase{"uneven_share_floors_x",
                                 {0, 0, 0, 0, 0, 0, 0},
                                 {450.0 / 7, 450.0 / 7, 450.0 / 7, 450.0 / 7, 450.0 / 7, 450.0 / 7, 450.0 / 7},
                                 {0, 64, 128, 192, 257, 321, 385}},
                      ColumnCase{"fixed_too_wide_are_not_shrunk", {400, 100, 0}, {400, 100, -50}, {0, 400, 500}}),
    [](const ::testing::TestParamInfo<ColumnCase> &info) { return std::string(info.param.name); });
