// FSDirectoryObserver: which changes below watched folders reach the callback, and that bursts arrive complete.

#include "platform/fsevents/FSDirectoryObserver.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

bool writeFile(const QString &path, const QByteArray &content = "x")
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Collects every batch the observer hands over.
struct Collector {
    QList<QStringList> batches;
    QStringList all() const
    {
        QStringList paths;
        for (const QStringList &batch : batches)
            paths += batch;
        return paths;
    }
    FSDirectoryObserver::Callback callback()
    {
        return [this](const QStringList &paths) { batches.append(paths); };
    }
};

// A marker file written last: once it arrived, everything written before it has been read from inotify.
void settle(Collector &collector, const QString &folder)
{
    const QString marker = QDir(folder).filePath(QStringLiteral("zz-marker-%1").arg(collector.batches.size()));
    ASSERT_TRUE(writeFile(marker));
    ASSERT_TRUE(testsupport::waitUntil([&] { return collector.all().contains(marker); }));
    QFile::remove(marker);
}

} // namespace

TEST(FSDirectoryObserverTest, ReportsNewFilesBelowTheFoldersAndDropsHiddenAndVanishedOnes)
{
    QTemporaryDir root;
    QTemporaryDir outside;
    const QDir dir(root.path());
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("present.txt"))));
    ASSERT_TRUE(dir.mkpath(QStringLiteral("old/deeper")));

    Collector collector;
    FSDirectoryObserver observer(collector.callback());
    observer.observeDirectories({root.path()});
    ASSERT_TRUE(observer.isObserving());

    const QString written = dir.filePath(QStringLiteral("written.pdf"));
    const QString deep = dir.filePath(QStringLiteral("old/deeper/deep.pdf"));
    const QString movedIn = dir.filePath(QStringLiteral("moved-in.pdf"));
    ASSERT_TRUE(writeFile(outside.filePath(QStringLiteral("m.pdf"))));
    ASSERT_TRUE(QFile::rename(outside.filePath(QStringLiteral("m.pdf")), movedIn));
    ASSERT_TRUE(writeFile(written));
    ASSERT_TRUE(writeFile(deep));
    // A folder made after the start, with a file in it at once, and a whole folder moved in.
    ASSERT_TRUE(dir.mkpath(QStringLiteral("new/inner")));
    const QString inNewFolder = dir.filePath(QStringLiteral("new/inner/fresh.pdf"));
    ASSERT_TRUE(writeFile(inNewFolder));
    ASSERT_TRUE(QDir(outside.path()).mkpath(QStringLiteral("bundle")));
    ASSERT_TRUE(writeFile(outside.filePath(QStringLiteral("bundle/b.pdf"))));
    ASSERT_TRUE(QFile::rename(outside.filePath(QStringLiteral("bundle")), dir.filePath(QStringLiteral("bundle"))));
    // Hidden names, a hidden folder, and a file gone before the batch is handed over.
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral(".hidden.pdf"))));
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".git/objects")));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral(".git/objects/o.pdf"))));
    const QString vanished = dir.filePath(QStringLiteral("vanished.pdf"));
    ASSERT_TRUE(writeFile(vanished));
    ASSERT_TRUE(QFile::remove(vanished));
    settle(collector, root.path());
    // Files found in a new folder are handed over once they proved complete, an interval later.
    const QStringList expectedFiles = {written, deep, movedIn, inNewFolder,
                                       dir.filePath(QStringLiteral("bundle/b.pdf"))};
    testsupport::waitUntil([&] {
        return std::all_of(expectedFiles.cbegin(), expectedFiles.cend(),
                           [&](const QString &path) { return collector.all().contains(path); });
    });

    const QStringList all = collector.all();
    const QSet<QString> reported(all.cbegin(), all.cend());
    EXPECT_EQ(reported.size(), all.size()) << "a file was reported twice";
    for (const QString &expected : expectedFiles)
        EXPECT_TRUE(reported.contains(expected)) << expected.toStdString();
    for (const QString &path : all) {
        EXPECT_FALSE(path.contains(QLatin1String("/."))) << path.toStdString();
        EXPECT_FALSE(path.endsWith(QLatin1String("present.txt")));
        EXPECT_NE(path, vanished);
    }
}

TEST(FSDirectoryObserverTest, AFileStillBeingWrittenInANewFolderIsReportedOnceWhenComplete)
{
    QTemporaryDir root;
    Collector collector;
    FSDirectoryObserver observer(collector.callback());
    observer.observeDirectories({root.path()});

    // The file is opened in the new folder before the observer can watch it, then written slowly.
    const QDir dir(root.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("incoming")));
    const QString path = dir.filePath(QStringLiteral("incoming/slow.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray chunk(2009, 'p');
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(file.write(chunk), chunk.size());
        ASSERT_TRUE(file.flush());
        // Pauses longer than the coalescing interval: the size stands still while the file is open.
        testsupport::waitUntil([] { return false; }, 3 * FSDirectoryObserver::kLatencyMs);
        EXPECT_FALSE(collector.all().contains(path)) << "reported at " << QFileInfo(path).size() << " bytes";
    }
    file.close();
    settle(collector, root.path());
    EXPECT_EQ(collector.all().count(path), 1);
}

// A hard link is a file of the folder; a symbolic link points anywhere (the first scan skips them, and so do events).
TEST(FSDirectoryObserverTest, HardLinksPlacedInAFolderAreReportedSymbolicLinksNot)
{
    QTemporaryDir root;
    QTemporaryDir outside;
    const QString target = QDir(outside.path()).filePath(QStringLiteral("target.pdf"));
    ASSERT_TRUE(writeFile(target, "%PDF-1.4\n"));
    Collector collector;
    FSDirectoryObserver observer(collector.callback());
    observer.observeDirectories({root.path()});

    const QDir dir(root.path());
    const QString symbolic = dir.filePath(QStringLiteral("symbolic.pdf"));
    const QString hard = dir.filePath(QStringLiteral("hard.pdf"));
    const QString toFolder = dir.filePath(QStringLiteral("to-folder"));
    ASSERT_TRUE(QFile::link(target, symbolic));
    ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(hard).constData()), 0);
    ASSERT_TRUE(QFile::link(outside.path(), toFolder));
    settle(collector, root.path());
    testsupport::waitUntil([&] { return collector.all().contains(hard); });
    // A later plain file shows the events are read past the link.
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    ASSERT_TRUE(writeFile(plain));
    testsupport::waitUntil([&] { return collector.all().contains(plain); });
    const QStringList all = collector.all();
    EXPECT_EQ(all.count(symbolic), 0);
    EXPECT_EQ(all.count(hard), 1);
    EXPECT_FALSE(all.contains(toFolder));
}

TEST(FSDirectoryObserverTest, FollowsTheFolderSetAndStopsWhenItIsEmpty)
{
    QTemporaryDir first;
    QTemporaryDir second;
    Collector collector;
    FSDirectoryObserver observer(collector.callback());
    observer.observeDirectories({first.path()});

    // A folder added later is watched too; the earlier one stays.
    observer.observeDirectories({first.path(), second.path()});
    const QString a = QDir(first.path()).filePath(QStringLiteral("a.pdf"));
    const QString b = QDir(second.path()).filePath(QStringLiteral("b.pdf"));
    ASSERT_TRUE(writeFile(a));
    ASSERT_TRUE(writeFile(b));
    settle(collector, first.path());
    settle(collector, second.path());
    EXPECT_TRUE(collector.all().contains(a));
    EXPECT_TRUE(collector.all().contains(b));

    observer.stopObservingDirectories();
    EXPECT_FALSE(observer.isObserving());
    collector.batches.clear();
    ASSERT_TRUE(writeFile(QDir(first.path()).filePath(QStringLiteral("late.pdf"))));
    testsupport::waitUntil([] { return false; }, 2 * FSDirectoryObserver::kLatencyMs);
    EXPECT_TRUE(collector.batches.isEmpty());
}

TEST(FSDirectoryObserverTest, ABurstOfTenThousandFilesArrivesComplete)
{
    QTemporaryDir root;
    Collector collector;
    FSDirectoryObserver observer(collector.callback());
    observer.observeDirectories({root.path()});

    // Written from this thread without running the event loop, so inotify's queue (16384 events) overflows
    // and the observer has to look through the folder again.
    QSet<QString> expected;
    const QDir dir(root.path());
    for (int i = 0; i < 10000; ++i) {
        const QString path = dir.filePath(QStringLiteral("file-%1.pdf").arg(i));
        ASSERT_TRUE(writeFile(path));
        expected.insert(path);
    }
    settle(collector, root.path());
    // Files found by the look through the folder wait out their quiet time on their own clock, so under load
    // the last of them may come after the marker: wait for them, then compare.
    const auto reportedFiles = [&] {
        QStringList all = collector.all();
        all.removeIf([](const QString &path) { return path.contains(QLatin1String("zz-marker")); });
        return QSet<QString>(all.cbegin(), all.cend());
    };
    testsupport::waitUntil([&] { return reportedFiles().size() >= expected.size(); });
    EXPECT_EQ(reportedFiles(), expected);
}

TEST(FSDirectoryObserverTest, HiddenPathTest)
{
    struct Case {
        const char *name;
        QString path;
        bool hidden;
    };
    const QList<Case> cases = {
        {"plain file", QStringLiteral("/home/u/in/a.pdf"), false},
        {"hidden file", QStringLiteral("/home/u/in/.a.pdf"), true},
        {"hidden parent", QStringLiteral("/home/u/.in/x/a.pdf"), true},
        {"trailing slash", QStringLiteral("/home/u/.in/"), true},
        {"short path", QStringLiteral(".a"), false},
        {"hidden beyond ten components", QStringLiteral("/.h/1/2/3/4/5/6/7/8/9/10"), false},
        {"hidden at the tenth component", QStringLiteral("/r/.h/2/3/4/5/6/7/8/9/10"), true},
        {"relative name", QStringLiteral("abc.pdf"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FSDirectoryObserver::isHiddenPath(c.path), c.hidden) << c.name;
}

// A writer that reopens the file for each chunk closed it 8 times: it was reported 7 to 8 times at partial sizes.
// It is reported once, with all it wrote.
TEST(FSDirectoryObserverTest, AFileWrittenChunkByChunkIsReportedOnceWhole)
{
    QTemporaryDir root;
    const QString path = QDir(root.path()).filePath(QStringLiteral("chunked.pdf"));
    QList<qint64> sizes;
    FSDirectoryObserver observer([&](const QStringList &paths) {
        for (const QString &reported : paths)
            if (reported == path)
                sizes.append(QFileInfo(reported).size());
    });
    observer.observeDirectories({root.path()});
    for (int chunk = 0; chunk < 8; ++chunk) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write(QByteArray(1000, 'c'));
        file.close();
        // Longer than the observer's latency, shorter than its quiet time; events are handled meanwhile.
        testsupport::waitUntil([] { return false; }, FSDirectoryObserver::kLatencyMs + 100);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sizes.isEmpty(); }));
    testsupport::waitUntil([] { return false; }, 2 * FSDirectoryObserver::kQuietMs);
    EXPECT_EQ(sizes, QList<qint64>{8000});
}
