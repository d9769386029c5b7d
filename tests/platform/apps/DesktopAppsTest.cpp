// Applications by desktop id: stand-in desktop entries in a private XDG_DATA_HOME whose program records what it
// was started with.

#include "platform/apps/DesktopApps.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
class DesktopAppsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // GIO reads the data folders once per process: set them before the first look-up.
        s_home = new QTemporaryDir();
        const QString applications = s_home->filePath(QStringLiteral("applications"));
        QDir().mkpath(applications);
        const QString recorder = s_home->filePath(QStringLiteral("record.sh"));
        writeFile(recorder, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.$$.tmp\" "
                                           "&& mv \"$0.$$.tmp\" \"$(dirname \"$0\")/launched.txt\"\n"));
        QFile::setPermissions(recorder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        writeFile(applications + QStringLiteral("/com.example.bank.desktop"),
                  QStringLiteral("[Desktop Entry]\nType=Application\nName=Example Bank\nIcon=example-bank\n"
                                 "Exec=%1 %u\n")
                      .arg(recorder));
        writeFile(applications + QStringLiteral("/com.example.files.desktop"),
                  QStringLiteral("[Desktop Entry]\nType=Application\nName=Files Only\nExec=%1 %f\n").arg(recorder));
        writeFile(
            applications + QStringLiteral("/com.example.hidden.desktop"),
            QStringLiteral("[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\nExec=%1 %u\n").arg(recorder));
        qputenv("XDG_DATA_HOME", s_home->path().toUtf8());
    }
    static void TearDownTestSuite()
    {
        delete s_home;
        s_home = nullptr;
    }

    static void writeFile(const QString &path, const QString &text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    // What the stand-in program was last started with, one argument a line; waits for it.
    static QStringList launched()
    {
        const QString path = s_home->filePath(QStringLiteral("launched.txt"));
        testsupport::waitUntil([&] { return QFile::exists(path); }, 10000);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        lines.removeAll(QString());
        file.remove();
        return lines;
    }

    static inline QTemporaryDir *s_home = nullptr;
};
} // namespace

TEST_F(DesktopAppsTest, FindsEntriesByIdOnly)
{
    const auto bank = DesktopApps::find(QStringLiteral("com.example.bank"));
    ASSERT_TRUE(bank);
    EXPECT_EQ(bank->id, QStringLiteral("com.example.bank"));
    EXPECT_EQ(bank->displayName, QStringLiteral("Example Bank"));
    EXPECT_EQ(bank->iconName, QStringLiteral("example-bank"));
    EXPECT_TRUE(DesktopApps::isInstalled(QStringLiteral("com.example.bank.desktop")));
    for (const char *id : {"com.example.missing", "com.example.hidden", "", "../applications/com.example.bank",
                           "/com.example.bank", "com.example bank", ".desktop"})
        EXPECT_FALSE(DesktopApps::isInstalled(QString::fromLatin1(id))) << id;
}

TEST_F(DesktopAppsTest, LaunchHandsAddressesOverExactly)
{
    const QUrl url =
        QUrl::fromEncoded("bank://singlepayment?name=A%20%26%20B%3DC%2BD&reason1=%C3%BC", QUrl::StrictMode);
    QVError error;
    ASSERT_TRUE(DesktopApps::launch(QStringLiteral("com.example.bank"), {url}, &error))
        << error.toString().toStdString();
    EXPECT_EQ(launched(), QStringList{QStringLiteral("bank://singlepayment?name=A%20%26%20B%3DC%2BD&reason1=%C3%BC")});

    // A program that takes files gets the path.
    const QString file = s_home->filePath(QStringLiteral("return file.steuerimport"));
    writeFile(file, QStringLiteral("x"));
    ASSERT_TRUE(DesktopApps::launch(QStringLiteral("com.example.files"), {QUrl::fromLocalFile(file)}, &error));
    EXPECT_EQ(launched(), QStringList{file});
}

TEST_F(DesktopAppsTest, LaunchOfAMissingApplicationFails)
{
    QVError error;
    EXPECT_FALSE(DesktopApps::launch(QStringLiteral("com.example.missing"), {}, &error));
    EXPECT_TRUE(error.isValid());
    EXPECT_FALSE(DesktopApps::launch(QStringLiteral("com.example.hidden"), {}, &error));
}
