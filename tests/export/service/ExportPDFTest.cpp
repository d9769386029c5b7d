// The PDFs of an export, checked with poppler's tools: stored pages stay vectors with their text, stamps are
// drawn in the frame's corners on exact A4 pages, missing files are skipped, and no PDF has 0 pages.

#include "tests/support/ExportTestLibrary.h"

#include "export/service/ExportPdfFiles.h"
#include "values/templates/QVToken.h"

#include "tests/support/TestSupport.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

using exporttest::Doc;
using exporttest::ExportLibraryTest;

namespace {

// Runs the tool and expects exit status 0, naming the program if it fails. Returns the tool's
// standard output read as UTF-8.
QString run(const QString &program, const QStringList &args)
{
    int code = -1;
    const QByteArray out = testsupport::runCommand(program, args, &code);
    EXPECT_EQ(code, 0) << program.toStdString();
    return QString::fromUtf8(out);
}

class ExportPDFTest : public ExportLibraryTest {};

TEST(ExportPDFGeometry, TheFrameOfAStampedA4Page)
{
    // The A4 size is given in points. With stamps, the margins are 56.7 left and 28.35 right
    // (595.28 − 56.7 − 510.23), and 42.525 at top and bottom (841.89 − 42.525 − 756.84 = 42.525).
    const QRectF frame = ExportPdfFiles::frameForPaper(QSizeF(595.28, 841.89), true);
    EXPECT_NEAR(frame.width(), 510.23, 0.001);
    EXPECT_NEAR(frame.height(), 756.84, 0.001);
    EXPECT_EQ(frame.topLeft(), QPointF(56.7, 42.525));
    // Box 0 starts at the frame's far y edge, 42.525 + 756.84 = 799.365. Box 3 starts 24 points
    // before its near edge, at 18.525.
    const auto boxes = ExportPdfFiles::stampBoxes(frame);
    EXPECT_NEAR(boxes[0].y(), 42.525 + 756.84, 0.001);
    EXPECT_NEAR(boxes[3].y(), 42.525 - 24, 0.001);
    // Without stamps the frame is the whole sheet, at the origin.
    EXPECT_EQ(ExportPdfFiles::frameForPaper(QSizeF(100, 200), false), QRectF(0, 0, 100, 200));
}

TEST_F(ExportPDFTest, FormattedPagesKeepTheSourceTextAsVectorsWithStamps)
{
    // Two source pages plus one landscape page of 842 × 300: three output pages, each placed on
    // A4.
    add({.title = u"Chair"_s,
         .sender = u"ACME"_s,
         .gross = u"119.00"_s,
         .file = exporttest::textPDF({QStringLiteral("Invoice text one"), QStringLiteral("Invoice text two")}),
         .reference = u"RE-42"_s});
    add({.title = u"Landscape"_s,
         .sender = u"Wide"_s,
         .gross = u"1.00"_s,
         .file = exporttest::textPDF({QStringLiteral("Wide receipt")}, QSizeF(842, 300))});
    const QString path = out(QStringLiteral("formatted.pdf"));
    QStringList leftOut;
    QVError error;
    ASSERT_TRUE(ExportPdfFiles(settings()).writeFormatted(m_library->exportDocuments(), path, &leftOut, &error))
        << error.toString().toStdString();
    EXPECT_TRUE(leftOut.isEmpty());
    const QString info = run(QStringLiteral("pdfinfo"), {QStringLiteral("-box"), path});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("595.276 x 841.89 pts"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("(EXPORT)")));
    // Text that pdftotext can still extract shows the source pages were carried over as content,
    // along with the reference and date stamps.
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Invoice text two")));
    EXPECT_TRUE(text.contains(QStringLiteral("Wide receipt")));
    EXPECT_TRUE(text.contains(QStringLiteral("RE-42"))) << "the reference stamp";
    EXPECT_TRUE(text.contains(QStringLiteral("2024-03-05"))) << "the date stamp";
    const QString images = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    // pdfimages -list prints two header lines, so exactly two lines means no page was turned into
    // an image.
    EXPECT_EQ(images.trimmed().split(QLatin1Char('\n')).size(), 2) << "no page images:\n" << images.toStdString();
}

// The box of the first word of `path` as pdftotext reads it: xMin, yMin, xMax, yMax.
QList<double> firstWordBox(const QString &path, const QString &word)
{
    // -bbox writes HTML with one word element per word, each carrying the word's box in points
    // measured from the page's top.
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    const QRegularExpression pattern(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">%1</word>)re")
            .arg(word));
    const QRegularExpressionMatch match = pattern.match(html);
    // An empty list means no match; the callers check for four values.
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toDouble(), match.captured(2).toDouble(), match.captured(3).toDouble(),
            match.captured(4).toDouble()};
}

TEST_F(ExportPDFTest, ARotatedPageIsDrawnAsItsDictionarySaysInsideTheFrame)
{
    const QString plain = out(QStringLiteral("plain.pdf")), rotated = out(QStringLiteral("rotated.pdf"));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(exporttest::textPDF({QStringLiteral("Turned")}));
    file.close();
    // qpdf turns the page through its rotation entry and leaves the content stream as it was.
    run(QStringLiteral("qpdf"), {plain, QStringLiteral("--rotate=+90"), rotated});
    QFile turned(rotated);
    ASSERT_TRUE(turned.open(QIODevice::ReadOnly));
    add({.title = u"turned"_s, .gross = u"1"_s, .file = turned.readAll()});
    const QString path = out(QStringLiteral("formatted-rotated.pdf"));
    ASSERT_TRUE(ExportPdfFiles(settings()).writeFormatted(m_library->exportDocuments(), path, nullptr));
    const QList<double> box = firstWordBox(path, QStringLiteral("Turned"));
    ASSERT_EQ(box.size(), 4);
    // A box taller than it is wide means the text was drawn turned by the rotation.
    EXPECT_GT(box[3] - box[1], box[2] - box[0]) << "the word runs down the page, as the rotation says";
    // pdftotext measures from the top: the frame spans x 56.7 to 566.93 and y 42.525 to 799.365 there too.
    EXPECT_GE(box[0], 56.7);
    EXPECT_LE(box[2], 566.93);
    EXPECT_GE(box[1], 42.525);
    EXPECT_LE(box[3], 799.365);
}

TEST_F(ExportPDFTest, ASmallReceiptKeepsItsSizeCentredInTheFrame)
{
    add({.title = u"small"_s,
         .gross = u"1"_s,
         .file = exporttest::textPDF({QStringLiteral("Receipt")}, QSizeF(200, 300))});
    // The same page is also written on its own, so the word's box can be measured before the
    // export places it.
    const QString source = out(QStringLiteral("source.pdf")), path = out(QStringLiteral("formatted-small.pdf"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(exporttest::textPDF({QStringLiteral("Receipt")}, QSizeF(200, 300)));
    file.close();
    ASSERT_TRUE(ExportPdfFiles(settings()).writeFormatted(m_library->exportDocuments(), path, nullptr));
    const QList<double> before = firstWordBox(source, QStringLiteral("Receipt"));
    const QList<double> after = firstWordBox(path, QStringLiteral("Receipt"));
    ASSERT_EQ(after.size(), 4);
    ASSERT_EQ(before.size(), 4);
    // A width that stays within 0.01 shows the 200-point page was not enlarged to fill the frame.
    EXPECT_NEAR(after[2] - after[0], before[2] - before[0], 0.01) << "not scaled up";
    // Centred: the page's left edge sits at 56.7 + (510.23 - 200) / 2.
    EXPECT_NEAR(after[0] - before[0], 56.7 + (510.23 - 200) / 2, 0.05);
}

TEST_F(ExportPDFTest, JoinedSkipsMissingFilesAndNeverWritesAnEmptyPDF)
{
    add({.title = u"one"_s, .gross = u"1"_s, .file = exporttest::textPDF({QStringLiteral("first")})});
    // Bytes that are not a PDF: this document is left out and named by its export file name.
    add({.title = u"two"_s, .sender = u"Gone"_s, .gross = u"1"_s, .file = "not a pdf at all"});
    add({.title = u"three"_s,
         .gross = u"1"_s,
         .file = exporttest::textPDF({QStringLiteral("third a"), QStringLiteral("b")})});
    QStringList leftOut;
    const QString path = out(QStringLiteral("joined.pdf"));
    ASSERT_TRUE(ExportPdfFiles(settings()).writeJoined(m_library->exportDocuments(), path, &leftOut));
    EXPECT_EQ(leftOut, QStringList({u"2024-03-05-Gone.pdf"_s}));
    const QString text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    EXPECT_TRUE(text.indexOf(QStringLiteral("first")) < text.indexOf(QStringLiteral("third a")));
    // One page from the first document plus two from the third: three pages.
    EXPECT_TRUE(run(QStringLiteral("pdfinfo"), {path}).contains(QRegularExpression(QStringLiteral("Pages:\\s+3"))));

    // Writes the joined PDF to a temporary file and returns its path, which must be a non-empty
    // ".pdf".
    const QString temporary = ExportPdfFiles(settings()).exportPDFForPositions(m_library->exportDocuments(), {}, false);
    EXPECT_TRUE(temporary.endsWith(QStringLiteral(".pdf")) && QFileInfo(temporary).size() > 0) << "for printing";

    // Only the non-PDF document, so neither writer has a page to write. Each must fail and create
    // no file.
    const QList<DocumentEntity *> broken{m_library->exportDocuments().at(1)};
    QVError error;
    EXPECT_FALSE(ExportPdfFiles(settings()).writeFormatted(broken, out(QStringLiteral("none.pdf")), &leftOut, &error));
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("none.pdf"))));
    EXPECT_FALSE(ExportPdfFiles(settings()).writeJoined(broken, out(QStringLiteral("none.pdf")), &leftOut));
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("none.pdf"))));
}

TEST_F(ExportPDFTest, DuplexGivesEachDocumentAFrontSide)
{
    // Two one-page documents give four pages, 2 × 2, so each starts on a front side.
    add({.title = u"odd"_s, .gross = u"1"_s, .file = exporttest::textPDF({QStringLiteral("x")})});
    add({.title = u"next"_s, .gross = u"1"_s, .file = exporttest::textPDF({QStringLiteral("y")})});
    const QString path = out(QStringLiteral("duplex.pdf"));
    ASSERT_TRUE(ExportPdfFiles(settings()).pdfForPositions(m_library->exportDocuments(), true, true, path, nullptr));
    EXPECT_TRUE(run(QStringLiteral("pdfinfo"), {path}).contains(QRegularExpression(QStringLiteral("Pages:\\s+4"))));
}

} // namespace
