// The desktop's sharing services: offered only for stored files, only when the mail program's helper is on the
// PATH, and handed only the regular local files, each as its own argument.
#include "platform/share/QVSharingService.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Each test gets a temporary directory whose bin folder is the only PATH entry, and a PDF whose
// name contains spaces, quotes and $( ). A helper that passed the name through a shell would split
// or expand it. TearDown puts the old PATH back.
class SharingServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        oldPath = qgetenv("PATH");
        bin = dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        file = dir.filePath(QStringLiteral("Bill 'A' $(x).pdf"));
        QFile pdf(file);
        ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
        pdf.write("%PDF-1.4\n");
        // Because bin is the only PATH entry, a helper is found only after installHelper puts one
        // there. For the same reason, the script calls mv by its absolute path.
        qputenv("PATH", bin.toLocal8Bit());
    }
    void TearDown() override { qputenv("PATH", oldPath); }

    // A stand-in for the helper that writes each argument on a line of its own.
    void installHelper()
    {
        const QString helper = QDir(bin).filePath(QStringLiteral("xdg-email"));
        QFile script(helper);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script writes to a .part file and then moves it into place, so receivedArguments
        // never reads a half-written list.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + arguments().toLocal8Bit() + ".part\"\n/bin/mv \"" +
                     arguments().toLocal8Bit() + ".part\" \"" + arguments().toLocal8Bit() + "\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString arguments() const { return dir.filePath(QStringLiteral("arguments")); }
    QStringList receivedArguments() const
    {
        // Polls every 20 ms until the file exists or the deadline passes. It returns an empty list
        // if the file never appears.
        QDeadlineTimer deadline(10000);
        while (!QFile::exists(arguments()) && !deadline.hasExpired())
            QThread::msleep(20);
        QFile out(arguments());
        if (!out.open(QIODevice::ReadOnly))
            return {};
        // SkipEmptyParts drops the empty piece that follows the final newline.
        return QString::fromUtf8(out.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    QByteArray oldPath;
    QString bin;
    QString file;
};

TEST_F(SharingServiceTest, OfferedOnlyForStoredFilesWhenTheHelperExists)
{
    const QUrl stored = QUrl::fromLocalFile(file);
    const QUrl missing = QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.pdf")));
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    const QUrl web(QStringLiteral("https://example.org/bill.pdf"));
    // With no xdg-email on PATH yet, no service is offered.
    EXPECT_TRUE(QVSharingService::sharingServicesForItems(QList<QUrl>{stored}).isEmpty()) << "no helper";
    installHelper();
    struct Case {
        const char *name;
        QList<QUrl> items;
        qsizetype services;
    };
    // Only an existing regular local file earns the service. A list that mixes in a web address
    // and a missing file still gives exactly one service.
    for (const Case &c : {Case{"stored file", {stored}, 1}, Case{"nothing", {}, 0}, Case{"missing file", {missing}, 0},
                          Case{"folder", {folder}, 0}, Case{"web address", {web}, 0},
                          Case{"stored among others", {web, missing, stored}, 1}}) {
        SCOPED_TRACE(c.name);
        const QList<QVSharingService> services = QVSharingService::sharingServicesForItems(c.items);
        ASSERT_EQ(services.size(), c.services);
        if (c.services) {
            EXPECT_EQ(services.first().identifier, QLatin1String(QVSharingService::kMail));
            EXPECT_EQ(services.first().menuItemTitle, QStringLiteral("Send by E-Mail…"));
        }
    }
}

TEST_F(SharingServiceTest, TheHelperGetsEachStoredFileAsOneArgument)
{
    installHelper();
    const QList<QUrl> items{QUrl::fromLocalFile(file), QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.pdf"))),
                            QUrl(QStringLiteral("https://example.org/x.pdf"))};
    const QList<QVSharingService> services = QVSharingService::sharingServicesForItems(items);
    ASSERT_EQ(services.size(), 1);
    // With nothing but a web address there is nothing to hand over, so the call fails.
    EXPECT_FALSE(services.first().performWithItems({QUrl(QStringLiteral("https://example.org/x.pdf"))}));
    ASSERT_TRUE(services.first().performWithItems(items));
    // The helper gets exactly --attach and the stored file: the missing file and the web address
    // are dropped, and the odd name arrives as a single argument.
    EXPECT_EQ(receivedArguments(), (QStringList{QStringLiteral("--attach"), file}));
    // A helper removed since the menu was made is no success.
    QFile::remove(QDir(bin).filePath(QStringLiteral("xdg-email")));
    EXPECT_FALSE(services.first().performWithItems(items));
}

} // namespace
