// The PDFs of an export, checked with poppler's tools: stored pages stay vectors with their text, stamps are
// drawn in the frame's corners on exact A4 pages, missing files are skipped, and no PDF has 0 pages.

#include "ExportTestLibrary.h"

#include "export/QVToken.h"
#include "export/service/QVExportPDF.h"

#include "TestSupport.h"

using exporttest::Doc;
using exporttest::ExportLibraryTest;

namespace {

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
    const QRectF frame = QVExportPDF::frameForPaper(QSizeF(595.28, 841.89), true);
    EXPECT_NEAR(frame.width(), 510.23, 0.001);
    EXPECT_NEAR(frame.height(), 756.84, 0.001);
    EXPECT_EQ(frame.topLeft(), QPointF(56.7, 42.525));
    const auto boxes = QVExportPDF::stampBoxes(frame);
    EXPECT_NEAR(boxes[0].y(), 42.525 + 756.84, 0.001);
    EXPECT_NEAR(boxes[3].y(), 42.525 - 24, 0.001);
    EXPECT_EQ(QVExportPDF::frameForPaper(QSizeF(100, 200), false), QRectF(0, 0, 100, 200));
}

TEST_F(ExportPDFTest, FormattedPagesKeepTheSourceTextAsVectorsWithStamps)
{
    add({.title = "Chair",
         .sender = "ACME",
         .gross = "119.00",
         .file = exporttest::textPDF({QStringLiteral("Invoice text one"), QStringLiteral("Invoice text two")}),
         .reference = "RE-42"});
    add({.title = "Landscape",
         .sender = "Wide",
         .gross = "1.00",
         .file = exporttest::textPDF({QStringLiteral("Wide receipt")}, QSizeF(842, 300))});
    const QString path = out(QStringLiteral("formatted.pdf"));
    QStringList leftOut;
    QVError error;
    ASSERT_TRUE(QVExportPDF(settings()).writeFormatted(m_library->exportDocuments(), path, &leftOut, &error))
        << error.toString().toStdString();
    EXPECT_TRUE(leftOut.isEmpty());
    const QString info = run(QStringLiteral("pdfinfo"), {QStringLiteral("-box"), path});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("595.276 x 841.89 pts"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("(EXPORT)")));
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Invoice text two")));
    EXPECT_TRUE(text.contains(QStringLiteral("Wide receipt")));
    EXPECT_TRUE(text.contains(QStringLiteral("RE-42"))) << "the reference stamp";
    EXPECT_TRUE(text.contains(QStringLiteral("2024-03-05"))) << "the date stamp";
    const QString images = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    EXPECT_EQ(images.trimmed().split(QLatin1Char('\n')).size(), 2) << "no page images:\n" << images.toStdString();
}

TEST_F(ExportPDFTest, JoinedSkipsMissingFilesAndNeverWritesAnEmptyPDF)
{
    add({.title = "one", .gross = "1", .file = exporttest::textPDF({QStringLiteral("first")})});
    add({.title = "two", .sender = "Gone", .gross = "1", .file = "not a pdf at all"});
    add({.title = "three",
         .gross = "1",
         .file = exporttest::textPDF({QStringLiteral("third a"), QStringLiteral("b")})});
    QStringList leftOut;
    const QString path = out(QStringLiteral("joined.pdf"));
    ASSERT_TRUE(QVExportPDF(settings()).writeJoined(m_library->exportDocuments(), path, &leftOut));
    EXPECT_EQ(leftOut, QStringList({"2024-03-05-Gone.pdf"}));
    const QString text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    EXPECT_TRUE(text.indexOf(QStringLiteral("first")) < text.indexOf(QStringLiteral("third a")));
    EXPECT_TRUE(run(QStringLiteral("pdfinfo"), {path}).contains(QRegularExpression(QStringLiteral("Pages:\\s+3"))));

    const QString temporary = QVExportPDF(settings()).exportPDFForPositions(m_library->exportDocuments(), {}, false);
    EXPECT_TRUE(temporary.endsWith(QStringLiteral(".pdf")) && QFileInfo(temporary).size() > 0) << "for printing";

    const QList<DocumentEntity *> broken{m_library->exportDocuments().at(1)};
    QVError error;
    EXPECT_FALSE(QVExportPDF(settings()).writeFormatted(broken, out(QStringLiteral("none.pdf")), &leftOut, &error));
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("none.pdf"))));
    EXPECT_FALSE(QVExportPDF(settings()).writeJoined(broken, out(QStringLiteral("none.pdf")), &leftOut));
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("none.pdf"))));
}

TEST_F(ExportPDFTest, DuplexGivesEachDocumentAFrontSide)
{
    add({.title = "odd", .gross = "1", .file = exporttest::textPDF({QStringLiteral("x")})});
    add({.title = "next", .gross = "1", .file = exporttest::textPDF({QStringLiteral("y")})});
    const QString path = out(QStringLiteral("duplex.pdf"));
    ASSERT_TRUE(QVExportPDF(settings()).pdfForPositions(m_library->exportDocuments(), true, true, path, nullptr));
    EXPECT_TRUE(run(QStringLiteral("pdfinfo"), {path}).contains(QRegularExpression(QStringLiteral("Pages:\\s+4"))));
}

} // namespace
