// The cloud manager: inactive without a container; with a folder standing in for one it places the read-me once,
// lists the packages at the start and the end of the first gathering and at each update,
// and copies files in without touching the originals.

#include "model/QVCloudManager.h"
#include "model/FolderCloudContainerProvider.h"

#include "kit/Log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A function-local static gives the capture-free log sink below a place to store Info-level
// messages; SetUp clears it so each test counts only its own lines.
QStringList &infoLines()
{
    static QStringList s_lines;
    return s_lines;
}

class CloudManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        infoLines().clear();
        qv::log::setSink([](qv::log::Level level, const char *, const QString &message) {
            if (level == qv::log::Level::Info)
                infoLines().append(message);
        });
        // The container starts with one package, Books.ordalo, under Documents, so the first
        // gathering has exactly one library to list.
        ASSERT_TRUE(QDir().mkpath(m_container.filePath(QStringLiteral("Documents/Books.ordalo"))));
    }
    // Clearing the sink keeps later tests from appending to a list whose fixture is gone.
    void TearDown() override { qv::log::setSink(nullptr); }

    // A write counts as successful only if the file opens and every byte is written; a short write
    // fails the assertion that calls it.
    bool write(const QString &path, const QByteArray &data)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    }

    // m_container stands in for the cloud container, and m_local holds files outside it, so
    // copying can be checked on both sides.
    QTemporaryDir m_container;
    QTemporaryDir m_local;
};

TEST_F(CloudManagerTest, WithoutAContainerTheManagerIsInactiveAndDoesNothing)
{
    // Built without a provider, the manager has no container: no valid remote URL, no files, and
    // no read-me placement, which would log "Will copy".
    QVCloudManager manager;
    EXPECT_FALSE(manager.isActive());
    EXPECT_FALSE(manager.isQueryRunning());
    EXPECT_FALSE(manager.remoteURLWithCloudPath(QStringLiteral("a.pdf")).isValid());
    EXPECT_FALSE(manager.fileExistsAtPath(QStringLiteral("README-ORDALO.txt")));
    EXPECT_TRUE(infoLines().filter(QStringLiteral("Will copy")).isEmpty()) << "no read-me without a container";
}

TEST_F(CloudManagerTest, AFolderContainerGetsTheReadmeOnceAndItsLibrariesAreListed)
{
    // The provider is kept outside the inner scope so a second manager can be built over the same
    // folder once the first is destroyed.
    auto provider = std::make_shared<FolderCloudContainerProvider>(m_container.path());
    {
        QVCloudManager manager(provider);
        ASSERT_TRUE(manager.isActive());
        // Read-me placement and gathering run on the manager's queue, so the checks wait for it
        // first.
        manager.queue().waitUntilAllOperationsAreFinished();
        EXPECT_TRUE(manager.fileExistsAtPath(QStringLiteral("README-ORDALO.txt")));
        EXPECT_EQ(infoLines().filter(QStringLiteral("Finished: Books.ordalo")).size(), 2)
            << infoLines().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(QDir().mkpath(m_container.filePath(QStringLiteral("Documents/Second.ordalo"))));
        // refresh after adding Second.ordalo must report the new package, and it is checked
        // straight away without waiting on the queue.
        provider->refresh();
        EXPECT_EQ(infoLines().filter(QStringLiteral("Updated: Second.ordalo")).size(), 1);
    }
    // The read-me sits under Documents on disk, while fileExistsAtPath found it as
    // README-ORDALO.txt, so cloud paths are taken relative to that folder.
    QFile readme(m_container.filePath(QStringLiteral("Documents/README-ORDALO.txt")));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QByteArray first = readme.readAll();
    // Clearing the log first means any "Will copy" found below could only come from the second
    // manager.
    infoLines().clear();
    QVCloudManager again(provider);
    again.queue().waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(infoLines().filter(QStringLiteral("Will copy")).isEmpty()) << "the read-me is placed only once";
    EXPECT_FALSE(first.isEmpty());
}

TEST_F(CloudManagerTest, CopyingLeavesTheLocalFileAndMovesACopyIntoTheContainer)
{
    QVCloudManager manager(std::make_shared<FolderCloudContainerProvider>(m_container.path()));
    const QString local = m_local.filePath(QStringLiteral("receipt.pdf"));
    ASSERT_TRUE(write(local, "%PDF-1.4 receipt"));
    // result starts false, so a callback that never runs also fails the check.
    bool result = false;
    manager.copyFromLocalURL(QUrl::fromLocalFile(local), QStringLiteral("In/receipt.pdf"),
                             [&](bool ok, const QVError &) { result = ok; });
    manager.queue().waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(result);
    EXPECT_TRUE(QFile::exists(local));
    // The target path includes the subfolder In, so the copy must create it inside the container.
    EXPECT_TRUE(manager.fileExistsAtPath(QStringLiteral("In/receipt.pdf")));

    // A second copy to the same place fails and says so; the local file stays again.
    QVError error;
    manager.copyFromLocalURL(QUrl::fromLocalFile(local), QStringLiteral("In/receipt.pdf"),
                             [&](bool ok, const QVError &e) {
                                 result = ok;
                                 // The error is kept so its validity can be checked after the
                                 // queue finishes.
                                 error = e;
                             });
    manager.queue().waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(result);
    EXPECT_TRUE(error.isValid());
    EXPECT_TRUE(QFile::exists(local));
}

} // namespace
