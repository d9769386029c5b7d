// The recently used libraries in the desktop's XBEL file: noted, ordered, shared with other programs' entries,
// and never written over when the file is not XBEL.
#include "app/RecentLibraries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary directory, holding both the XBEL file and the library folders.
struct Recent : ::testing::Test {
    QTemporaryDir dir;
    // The share folder is not created here; the first test shows noteLibrary writes the file even
    // though the folder did not exist beforehand.
    QString file() const { return dir.filePath(QStringLiteral("share/recently-used.xbel")); }
    QUrl library(const QString &name) const
    {
        // The folder is created because libraries lists only entries whose folders still exist.
        QDir().mkpath(dir.filePath(name));
        return QUrl::fromLocalFile(dir.filePath(name));
    }
    // Fixed UTC times let the order of noteLibrary calls be set by the minute.
    static QDateTime at(int minute) { return QDateTime(QDate(2026, 12, 1), QTime(10, minute), Qt::UTC); }
    QByteArray contents() const
    {
        QFile in(file());
        // A missing or unreadable file reads as empty bytes.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
};

TEST_F(Recent, LibrariesComeMostRecentFirstAndOnlyWhileTheyAreThere)
{
    const QUrl books = library(QStringLiteral("Books.ordalo"));
    // A name with a non-ASCII letter and a space checks that the URL survives being written and
    // read back.
    const QUrl firm = library(QStringLiteral("Firm Ünd Co.ordalo"));
    const QUrl gone = library(QStringLiteral("Gone.ordalo"));
    EXPECT_TRUE(RecentLibraries::libraries(file()).isEmpty()) << "no file yet";
    ASSERT_TRUE(RecentLibraries::noteLibrary(books, file(), at(1)));
    ASSERT_TRUE(RecentLibraries::noteLibrary(firm, file(), at(2)));
    ASSERT_TRUE(RecentLibraries::noteLibrary(gone, file(), at(3)));
    ASSERT_TRUE(QDir(gone.toLocalFile()).removeRecursively());
    // Gone was noted last, but its folder is removed, so only firm and then books are listed.
    EXPECT_EQ(RecentLibraries::libraries(file()), (QList<QUrl>{firm, books}));
    // Used again: first, and still one entry.
    ASSERT_TRUE(RecentLibraries::noteLibrary(books, file(), at(4)));
    EXPECT_EQ(RecentLibraries::libraries(file()), (QList<QUrl>{books, firm}));
    EXPECT_EQ(contents().count("Books.ordalo"), 1);
    // The second use of books raises its count to 2 instead of adding a second entry.
    EXPECT_TRUE(contents().contains("count=\"2\""));
    // A limit of 1 keeps only the most recent library.
    EXPECT_EQ(RecentLibraries::libraries(file(), 1), QList<QUrl>{books});
}

TEST_F(Recent, OtherProgramsEntriesStayAndABrokenFileIsLeftAlone)
{
    QDir().mkpath(QFileInfo(file()).absolutePath());
    // An XBEL file as another program leaves it, with both namespaces declared and an application
    // entry for a document.
    const QByteArray others = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks" xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
  <bookmark href="file:///tmp/letter.odt" added="2026-11-01T09:00:00.000Z" modified="2026-11-01T09:00:00.000Z" visited="2026-11-01T09:00:00.000Z">
    <info><metadata owner="http://freedesktop.org"><mime:mime-type type="application/vnd.oasis.opendocument.text"/>
      <bookmark:applications><bookmark:application name="Writer" exec="'writer %u'" modified="2026-11-01T09:00:00.000Z" count="3"/></bookmark:applications>
    </metadata></info>
  </bookmark>
</xbel>
)";
    QFile out(file());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(others);
    out.close();
    const QUrl books = library(QStringLiteral("Books.ordalo"));
    ASSERT_TRUE(RecentLibraries::noteLibrary(books, file(), at(5)));
    const QByteArray written = contents();
    EXPECT_TRUE(written.contains("file:///tmp/letter.odt"));
    EXPECT_TRUE(written.contains("name=\"Writer\""));
    // The bookmark namespace must be declared once, not again for the new entry.
    EXPECT_EQ(written.count("xmlns:bookmark="), 1) << written.constData();
    EXPECT_EQ(RecentLibraries::libraries(file()), QList<QUrl>{books}) << "another program's file is not a library";

    // Not XBEL: nothing is written over it.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The same QFile is reopened to replace the file with bytes that are not XML.
    out.write("not xml <");
    out.close();
    // noteLibrary reports failure and must leave the bytes exactly as they were.
    EXPECT_FALSE(RecentLibraries::noteLibrary(books, file(), at(6)));
    EXPECT_EQ(contents(), QByteArray("not xml <"));
    EXPECT_TRUE(RecentLibraries::libraries(file()).isEmpty());
}

} // namespace
