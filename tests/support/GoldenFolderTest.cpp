// The golden-folder comparison: equal folders pass, and each kind of difference is named in the report.

#include "GoldenFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Makes the folder first, so a case needs no setup of its own; a failed open only returns from
// this helper, and the test goes on without that file.
void write(const QString &folder, const QString &file, const QByteArray &bytes)
{
    QDir().mkpath(folder);
    QFile out(folder + QLatin1Char('/') + file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
}

// Members start in declaration order, so the temporary dir exists before both paths are taken from
// it, and both folders go with it.
struct Folders {
    QTemporaryDir dir;
    QString expected = dir.filePath(QStringLiteral("expected"));
    QString actual = dir.filePath(QStringLiteral("actual"));
};

} // namespace

TEST(GoldenFolder, EqualFoldersHaveNoReport)
{
    Folders f;
    write(f.expected, QStringLiteral("rows.csv"), "a;b\n1;2\n");
    write(f.actual, QStringLiteral("rows.csv"), "a;b\n1;2\n");
    EXPECT_EQ(testsupport::compareWithGolden(f.expected, f.actual), QString());
}

TEST(GoldenFolder, ReportNamesEachDifference)
{
    Folders f;
    write(f.expected, QStringLiteral("rows.csv"), "head\nsame\nold value\ntail\n");
    write(f.actual, QStringLiteral("rows.csv"), "head\nsame\nnew value\ntail\n");
    write(f.expected, QStringLiteral("missing.json"), "{}");
    write(f.actual, QStringLiteral("extra.txt"), "x");
    // The explicit length keeps the NUL byte, which makes the file count as binary; the sides
    // first differ at zero-based index 4 ('d' against 'x').
    write(f.expected, QStringLiteral("image.bin"), QByteArray("ab\0cd", 5));
    write(f.actual, QStringLiteral("image.bin"), QByteArray("ab\0cx", 5));
    const QString report = testsupport::compareWithGolden(f.expected, f.actual);
    EXPECT_TRUE(report.contains(QStringLiteral("rows.csv: differs"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("    3 -old value"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("    3 +new value"))) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("same"))) << "equal lines stay out of the report";
    EXPECT_TRUE(report.contains(QStringLiteral("missing.json: expected, but not written")));
    EXPECT_TRUE(report.contains(QStringLiteral("extra.txt: written, but not expected")));
    EXPECT_TRUE(report.contains(QStringLiteral("image.bin: binary files differ at byte 4")));
}
