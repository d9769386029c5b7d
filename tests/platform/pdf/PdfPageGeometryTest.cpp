// The page geometry: page space to view space and back at every rotation, with offset boxes and scale.

#include "platform/pdf/PdfPageGeometry.h"

#include <gtest/gtest.h>

// One row: the page box, its rotation, a rectangle in page space and the rectangle it must become
// in view space.
struct GeometryCase {
    const char *name;
    int rotation;
    QRectF box;
    QRectF page;
    QRectF view;
};

class GeometryTable : public testing::TestWithParam<GeometryCase> {};

// Maps the page rectangle to view space and compares all four values, then maps the result back
// and compares the origin only.
TEST_P(GeometryTable, MapsBothWays)
{
    const GeometryCase &c = GetParam();
    // Upright, page y grows up and view y down: view y = 792 - (274.148 + 10.8) = 507.052. At 270
    // with box (50, 60, 500, 700), view x = 700 - (274.148 - 60 + 10.8) = 475.052 and view y = 500
    // - (306 - 50 + 39.456) = 204.544.
    const PdfPageGeometry geometry(c.box, c.rotation);
    const QRectF view = geometry.toView(c.page);
    EXPECT_NEAR(view.x(), c.view.x(), 1e-9);
    EXPECT_NEAR(view.y(), c.view.y(), 1e-9);
    EXPECT_NEAR(view.width(), c.view.width(), 1e-9);
    EXPECT_NEAR(view.height(), c.view.height(), 1e-9);
    const QRectF back = geometry.toPage(view);
    EXPECT_NEAR(back.x(), c.page.x(), 1e-9);
    EXPECT_NEAR(back.y(), c.page.y(), 1e-9);
}

// A word at x 306…345.456, y 274.148…284.948 on a US Letter page (values read from poppler and pdftotext).
INSTANTIATE_TEST_SUITE_P(
    Rotations, GeometryTable,
    testing::Values(
        GeometryCase{"upright", 0, {0, 0, 612, 792}, {306, 274.148, 39.456, 10.8}, {306, 507.052, 39.456, 10.8}},
        GeometryCase{"quarter_turn", 90, {0, 0, 612, 792}, {306, 274.148, 39.456, 10.8}, {274.148, 306, 10.8, 39.456}},
        GeometryCase{
            "half_turn", 180, {0, 0, 612, 792}, {306, 274.148, 39.456, 10.8}, {266.544, 274.148, 39.456, 10.8}},
        GeometryCase{"three_quarters_offset_crop",
                     270,
                     {50, 60, 500, 700},
                     {306, 274.148, 39.456, 10.8},
                     {475.052, 204.544, 10.8, 39.456}},
        GeometryCase{"negative_rotation",
                     -90,
                     {0, 0, 612, 792},
                     {306, 274.148, 39.456, 10.8},
                     {507.052, 266.544, 10.8, 39.456}}),
    [](const testing::TestParamInfo<GeometryCase> &info) { return std::string(info.param.name); });

// A quarter turn swaps the sides, so 595 by 842 becomes 842 by 595, and scale 2 doubles both to
// 1684 by 1190. normalizedRotation brings 450 to 90 and -180 to 180.
TEST(PdfPageGeometry, ViewSizeSwapsAtQuarterTurnsAndScales)
{
    EXPECT_EQ(PdfPageGeometry(QRectF(0, 0, 595, 842), 90, 2).viewSize(), QSizeF(1684, 1190));
    EXPECT_EQ(PdfPageGeometry(QRectF(0, 0, 595, 842), 180).viewSize(), QSizeF(595, 842));
    EXPECT_EQ(PdfPageGeometry::normalizedRotation(450), 90);
    EXPECT_EQ(PdfPageGeometry::normalizedRotation(-180), 180);
}
