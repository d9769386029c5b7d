// Applications by desktop id: stand-in desktop entries in a private XDG_DATA_HOME whose program records what it
// was started with.

#include "platform/apps/DesktopApps.h"

#include "tests/support/StandInApplications.h"

#include <gtest/gtest.h>

namespace {
class DesktopAppsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_apps = new testsupport::StandInApplications;
        // Four entries: a URL taker with an icon, a file taker, one marked hidden, and a folder
        // handler made the default for directories.
        s_apps->install(QStringLiteral("com.example.bank"), QStringLiteral("Example Bank"), QStringLiteral("%u"),
                        QStringLiteral("Icon=example-bank\n"));
        s_apps->install(QStringLiteral("com.example.files"), QStringLiteral("Files Only"), QStringLiteral("%f"));
        s_apps->install(QStringLiteral("com.example.hidden"), QStringLiteral("Gone"), QStringLiteral("%u"),
                        QStringLiteral("Hidden=true\n"));
        s_apps->install(QStringLiteral("com.example.filemanager"), QStringLiteral("Files"), QStringLiteral("%u"),
                        QStringLiteral("MimeType=inode/directory;\n"));
        s_apps->setDefault(QStringLiteral("inode/directory"), QStringLiteral("com.example.filemanager"));
    }
    static void TearDownTestSuite()
    {
        delete s_apps;
        s_apps = nullptr;
    }

    // Shared by every test of the suite; null outside the suite's lifetime.
    static inline testsupport::StandInApplications *s_apps = nullptr;
};
} // namespace

TEST_F(DesktopAppsTest, FindsEntriesByIdOnly)
{
    const auto bank = DesktopApps::find(QStringLiteral("com.example.bank"));
    ASSERT_TRUE(bank);
    EXPECT_EQ(bank->id, QStringLiteral("com.example.bank"));
    EXPECT_EQ(bank->displayName, QStringLiteral("Example Bank"));
    EXPECT_EQ(bank->iconName, QStringLiteral("example-bank"));
    // An id ending in .desktop is accepted as well as the bare id.
    EXPECT_TRUE(DesktopApps::isInstalled(QStringLiteral("com.example.bank.desktop")));
    // Refused: an unknown id, a hidden entry, the empty id, ids with a path part or a space, and
    // the suffix alone.
    for (const char *id : {"com.example.missing", "com.example.hidden", "", "../applications/com.example.bank",
                           "/com.example.bank", "com.example bank", ".desktop"})
        EXPECT_FALSE(DesktopApps::isInstalled(QString::fromLatin1(id))) << id;
}

TEST_F(DesktopAppsTest, LaunchHandsAddressesOverExactly)
{
    // Strict parsing keeps the escaped space, ampersand, equals sign, plus sign and UTF-8 bytes as
    // written, so the comparison shows whether launch re-encoded any of them.
    const QUrl url =
        QUrl::fromEncoded("bank://singlepayment?name=A%20%26%20B%3DC%2BD&reason1=%C3%BC", QUrl::StrictMode);
    QVError error;
    ASSERT_TRUE(DesktopApps::launch(QStringLiteral("com.example.bank"), {url}, &error))
        << error.toString().toStdString();
    // launched() holds only the latest start's arguments, so each check sees a single entry.
    EXPECT_EQ(s_apps->launched(),
              QStringList{QStringLiteral("bank://singlepayment?name=A%20%26%20B%3DC%2BD&reason1=%C3%BC")});

    // A program that takes files gets the path.
    const QString file = s_apps->path() + QStringLiteral("/return file.steuerimport");
    testsupport::StandInApplications::write(file, QStringLiteral("x"));
    ASSERT_TRUE(DesktopApps::launch(QStringLiteral("com.example.files"), {QUrl::fromLocalFile(file)}, &error));
    EXPECT_EQ(s_apps->launched(), QStringList{file});
}

// The file manager gets the folder itself, or the folder a file is in.
TEST_F(DesktopAppsTest, ShowInFileManagerOpensTheFolder)
{
    const QString folder = s_apps->path() + QStringLiteral("/Export März");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString archive = s_apps->path() + QStringLiteral("/Export.zip");
    testsupport::StandInApplications::write(archive, QStringLiteral("x"));
    QVError error;
    ASSERT_TRUE(DesktopApps::showInFileManager(folder, &error)) << error.toString().toStdString();
    EXPECT_EQ(s_apps->launched(), QStringList{folder});
    ASSERT_TRUE(DesktopApps::showInFileManager(archive, &error));
    EXPECT_EQ(s_apps->launched(), QStringList{s_apps->path()});
}

TEST_F(DesktopAppsTest, LaunchOfAMissingApplicationFails)
{
    QVError error;
    EXPECT_FALSE(DesktopApps::launch(QStringLiteral("com.example.missing"), {}, &error));
    EXPECT_TRUE(error.isValid());
    // A hidden entry fails just like a missing one.
    EXPECT_FALSE(DesktopApps::launch(QStringLiteral("com.example.hidden"), {}, &error));
}
