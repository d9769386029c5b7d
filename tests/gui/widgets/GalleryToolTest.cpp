// The gallery command writes every picture, the split view among them at 799 + 1 + 300 points.

#include "tests/support/TestSupport.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Runs the tool named by ORDALO_TOOL with "gallery --screenshot" into a temporary folder; exit
// code 0 and the split line in its output must both hold.
TEST(GalleryTool, WritesEveryPicture)
{
    QTemporaryDir dir;
    int exitCode = -1;
    const QByteArray output =
        testsupport::runCommand(qEnvironmentVariable("ORDALO_TOOL"),
                                {QStringLiteral("gallery"), QStringLiteral("--screenshot"), dir.path()}, &exitCode);
    ASSERT_EQ(exitCode, 0) << output.constData();
    EXPECT_TRUE(output.contains("split: first 799, divider 1, second 300 at x 800")) << output.constData();
    for (const char *name : {"view.png", "split.png", "datefield.png", "buttons.png", "alert.png"}) {
        const QImage image(dir.filePath(QString::fromLatin1(name)));
        EXPECT_FALSE(image.isNull()) << name;
    }
    // The split picture's width is 799 + 1 + 300 = 1100.
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("split.png"))).width(), 1100);
}
