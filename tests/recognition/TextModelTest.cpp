// The text model: OCR marks, page flags, PDF text normalisation, per-page caching and plain-text fixtures.

#include "recognition/PlainTextDocument.h"
#include "recognition/QVPDFDocument.h"
#include "recognition/QVPDFPage.h"
#include "recognition/QVReceiptDocument.h"

#include <gtest/gtest.h>

// One row: the PDF creator and producer strings and whether the pair marks the document as OCR
// text.
struct OcrCase {
    const char *name;
    const char *creator;
    const char *producer;
    bool ocr;
};

class OcrMarkTable : public testing::TestWithParam<OcrCase> {};

TEST_P(OcrMarkTable, ReadsCreatorThenProducer)
{
    const OcrCase &c = GetParam();
    // Matching ignores case and a known prefix of the creator is enough; a creator that is set but
    // doesn't mark OCR decides alone, as creator_decides_before_producer shows with a producer
    // that would otherwise mark it.
    EXPECT_EQ(QVPDFDocument::isOCRCreatorProducer(QString::fromUtf8(c.creator), QString::fromUtf8(c.producer)), c.ocr);
}

INSTANTIATE_TEST_SUITE_P(
    OcrMarks, OcrMarkTable,
    testing::Values(OcrCase{"own_marker", "Ordalo/1234 (OCR)", "", true},
                    OcrCase{"own_marker_lower_case", "ordalo/1.0 (ocr)", "", true},
                    OcrCase{"own_name_without_marker", "Ordalo/1.0", "", false},
                    OcrCase{"scanner_maker", "ScanSnap Manager #iX500", "", true},
                    OcrCase{"prefix_counts", "Canonical Writer", "", true},
                    OcrCase{"acrobat_paper_capture", "", "Adobe Acrobat Pro DC 15.0 Paper Capture Plug-in", true},
                    OcrCase{"creator_decides_before_producer", "Word",
                            "Adobe Acrobat Pro DC 15.0 Paper Capture Plug-in", false},
                    OcrCase{"quartz", "", "macOS Version 10.13.4 (Build 17E199) Quartz PDFContext", false}),
    [](const testing::TestParamInfo<OcrCase> &info) { return std::string(info.param.name); });

TEST(QVPDFPage, A4AndLandscapeFlags)
{
    struct Row {
        QRectF box;
        bool letter, landscape;
    };
    // Boxes are in points: 595x842 in both orientations and the rounded 595.276x841.89 set
    // isLetter, 612x792 in either orientation doesn't; landscape follows width over height, and a
    // box moved to 100,100 keeps its flags.
    const Row rows[] = {{{0, 0, 595, 842}, true, false},  {{0, 0, 842, 595}, true, true},
                        {{0, 0, 612, 792}, false, false}, {{0, 0, 595.276, 841.89}, true, false},
                        {{0, 0, 792, 612}, false, true},  {{100, 100, 595, 842}, true, false}};
    for (const Row &row : rows) {
        // The page is built over a one-page plain-text source laid out on the row's page box.
        QVReceiptDocument document(std::make_shared<PlainTextDocument>(QStringList{QStringLiteral("x")}, row.box));
        const QVPDFPage page(&document, 0);
        EXPECT_EQ(page.isLetter(), row.letter) << row.box.width() << "x" << row.box.height();
        EXPECT_EQ(page.isLandscape(), row.landscape) << row.box.width() << "x" << row.box.height();
    }
}

TEST(QVPDFPage, EmptyPageKeepsFlagsAndHasNoText)
{
    QVReceiptDocument document(std::make_shared<PlainTextDocument>(QStringList{QString()}, QRectF(0, 0, 842, 595)));
    QVPDFPage page(&document, 0);
    // work() returns false for a page with no text, yet the size flags still come from the page
    // box.
    EXPECT_FALSE(page.work());
    EXPECT_TRUE(page.isLetter());
    EXPECT_TRUE(page.isLandscape());
    EXPECT_TRUE(page.lines().isEmpty());
    // An empty page has no attributed string, and a page index past the end gives null as well.
    EXPECT_EQ(document.attributedStringForPage(0), nullptr);
    EXPECT_EQ(document.attributedStringForPage(0), nullptr); // from the cache
    EXPECT_EQ(document.attributedStringForPage(5), nullptr);
}

TEST(QVPDFPage, NormalizesLookAlikesOfPdfText)
{
    // Non-breaking space and newline become blanks, the em dash a hyphen and curly quotes straight
    // ones.
    EXPECT_EQ(QVPDFPage::normalizePDFString(QStringLiteral("a\u00A0b\u2014c\u2019d\u201Ce\u201D\nf")),
              QStringLiteral("a b-c'd\"e\" f"));
    // A NUL character becomes a blank and a bullet a hyphen.
    EXPECT_EQ(QVPDFPage::normalizePDFString(QString(QChar(0)) + QStringLiteral("x\u2022")), QStringLiteral(" x-"));
}

TEST(QVPDFPage, LinesTopDownAndRows)
{
    QVReceiptDocument document(
        std::make_shared<PlainTextDocument>(QStringList{QStringLiteral("Top line\nSecond \u2013 line\n\nLast")}));
    const QVPDFPage page(&document, 0);
    // The empty line yields no line, so three remain, and the en dash is normalised to a hyphen.
    ASSERT_EQ(page.lines().size(), 3);
    EXPECT_EQ(page.lines().at(1).string, QStringLiteral("Second - line"));
    // Ranges count characters of the page text: "Top line\n" is 9 characters, so the second line
    // starts at 9, and "Second - line" is 13 long.
    EXPECT_EQ(page.lines().at(1).range, (TextRange{9, 13}));
    // y grows upward, so the top line has the larger y.
    EXPECT_GT(page.lines().at(0).bbox.y(), page.lines().at(2).bbox.y());
    EXPECT_EQ(page.string(), QStringLiteral("Top line\nSecond - line\nLast"));
    // The range attribute is written as location and length in braces.
    EXPECT_EQ(page.lines().at(0).attributes().value(QStringLiteral("QVPDFLineRange")).toString(),
              QStringLiteral("{0, 8}"));
}

TEST(QVReceiptDocument, TextBoundsAndFonts)
{
    QVReceiptDocument document(std::make_shared<PlainTextDocument>(
        QStringList{QStringLiteral("Total 12,50"), QString(), QStringLiteral("Page three")}));
    EXPECT_EQ(document.pageCount(), 3);
    // Pages are joined with one newline each, so the empty middle page leaves two newlines in a
    // row.
    EXPECT_EQ(document.text(), QStringLiteral("Total 12,50\n\nPage three"));
    EXPECT_EQ(document.stringForPage(2), QStringLiteral("Page three"));
    // Bounds follow a fixed grid: characters 6 to 10, "12,50", start kMargin plus six character
    // widths in and are five widths wide, and the first line's top sits kMargin below the
    // 842-point top edge.
    const QRectF bounds = document.boundsForTextRange({6, 5}, 0);
    EXPECT_DOUBLE_EQ(bounds.x(), PlainTextDocument::kMargin + 6 * PlainTextDocument::kCharWidth);
    EXPECT_DOUBLE_EQ(bounds.width(), 5 * PlainTextDocument::kCharWidth);
    EXPECT_DOUBLE_EQ(bounds.y() + bounds.height(), 842 - PlainTextDocument::kMargin);
    EXPECT_EQ(document.boundsForTextRange({5, 1}, 0), QRectF()); // a blank has no box
    // The empty second page has no box for any range.
    EXPECT_EQ(document.boundsForTextRange({0, 3}, 1), QRectF());
    ASSERT_TRUE(document.attributedStringForPage(0)->fontAt(0));
    // Fonts carry the fixed size of the plain-text source.
    EXPECT_EQ(document.attributedStringForPage(0)->fontAt(0)->pointSize, PlainTextDocument::kFontSize);
}
