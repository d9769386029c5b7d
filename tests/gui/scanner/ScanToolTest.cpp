// Scanning into a library through the developer tool, which takes the scan window's own road (pages written off
// the main thread, each handed to the import service): a page of text is read back, the feeder gives a document
// per page, and a jam keeps the pages before it. The pages' temporary files go when the tool ends, as the
// program's go when it quits.

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ScanToolTest : public ::testing::Test {
protected:
    // The tool (a child process) reads the same SANE configuration.
    static void SetUpTestSuite() { testsupport::useVirtualScanners(); }
    // The tool's JSON lines: the documents, then the summary last.
    QList<QJsonObject> scan(const QStringList &arguments, int *status)
    {
        // The tool's temporary folder inside the test's own.
        QDir().mkpath(temporaryFolder());
        qputenv("TMPDIR", QFile::encodeName(temporaryFolder()));
        const QByteArray output = testsupport::runCommand(
            qEnvironmentVariable("ORDALO_TOOL"),
            QStringList{QStringLiteral("scan")} + arguments +
                QStringList{QStringLiteral("--import"), m_dir.filePath(QStringLiteral("Scans.ordalo"))},
            status);
        QList<QJsonObject> lines;
        for (const QByteArray &line : output.split('\n')) {
            if (line.startsWith('{'))
                lines.append(QJsonDocument::fromJson(line).object());
        }
        return lines;
    }
    QString temporaryFolder() const { return m_dir.filePath(QStringLiteral("tmp")); }
    // The files left in the temporary folder.
    QStringList leftOver() const
    {
        QStringList files;
        QDirIterator it(temporaryFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        return files;
    }
    void TearDown() override { qunsetenv("TMPDIR"); }

    QTemporaryDir m_dir;
};

TEST_F(ScanToolTest, APageOfTextBecomesADocumentWithItsText)
{
    // A printed page, rendered to the gray image a scanner would give by the outside renderer.
    const QString pdf = m_dir.filePath(QStringLiteral("page.pdf"));
    {
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A5));
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 22, QFont::Bold));
        painter.drawText(40, 80, QStringLiteral("Hardware Store Receipt"));
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        painter.drawText(40, 130, QStringLiteral("Total 42,50 EUR"));
    }
    int status = -1;
    testsupport::runCommand(QStringLiteral("pdftoppm"),
                            {QStringLiteral("-gray"), QStringLiteral("-r"), QStringLiteral("150"),
                             QStringLiteral("-singlefile"), pdf, m_dir.filePath(QStringLiteral("page"))},
                            &status);
    ASSERT_EQ(status, 0);
    const QList<QJsonObject> lines = scan({QStringLiteral("--device"), QStringLiteral("pnm:0"),
                                           QStringLiteral("--filename"), m_dir.filePath(QStringLiteral("page.pgm"))},
                                          &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].value(QStringLiteral("text")).toString().contains(QStringLiteral("Hardware Store Receipt")))
        << lines[0].value(QStringLiteral("text")).toString().toStdString();
    EXPECT_TRUE(lines[0].value(QStringLiteral("ocr")).toBool());
    EXPECT_EQ(lines[1].value(QStringLiteral("pages")).toInt(), 1);
}

TEST_F(ScanToolTest, TheFeederGivesADocumentPerPageAndAJamKeepsThePagesBeforeIt)
{
    const QStringList feeder{QStringLiteral("--device"), QStringLiteral("test:0"),       QStringLiteral("--source"),
                             QStringLiteral("ADF"),      QStringLiteral("--resolution"), QStringLiteral("75")};
    int status = -1;
    QList<QJsonObject> lines = scan(feeder, &status);
    EXPECT_EQ(status, 0);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last().value(QStringLiteral("status")).toString(), QStringLiteral("done"));
    EXPECT_EQ(lines.last().value(QStringLiteral("pages")).toInt(), 10);
    EXPECT_EQ(lines.last().value(QStringLiteral("documents")).toInt(), 10);
    EXPECT_EQ(leftOver(), QStringList()) << "the scanned pages stayed in the temporary folder";

    // Into the same library: three more pages, then the jam, reported; the library keeps those three.
    lines = scan(feeder + QStringList{QStringLiteral("--jam-after"), QStringLiteral("3")}, &status);
    EXPECT_EQ(status, 1);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last().value(QStringLiteral("status")).toString(), QStringLiteral("jammed"));
    EXPECT_EQ(lines.last().value(QStringLiteral("message")).toString(), QStringLiteral("Document feeder jammed"));
    EXPECT_EQ(lines.last().value(QStringLiteral("pages")).toInt(), 3);
    EXPECT_EQ(lines.last().value(QStringLiteral("documents")).toInt(), 13);
}

} // namespace
