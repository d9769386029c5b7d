// The library command of the developer tool on real packages: create and open twice (samples once, no new
// backup), a store cut short with truncate offered for repair, and a newer-format package left as it was.

#include "LibraryTestSupport.h"

#include "tests/support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

class LibraryToolTest : public ::testing::Test {
protected:
    QByteArray tool(const QStringList &arguments, int *status)
    {
        return testsupport::runCommand(qEnvironmentVariable("ORDALO_TOOL"), arguments, status);
    }
    QString package() const { return m_dir.filePath(QStringLiteral("N.ordalo")); }
    QJsonObject openSummary(const QStringList &answers = {})
    {
        QStringList arguments{QStringLiteral("library"), QStringLiteral("open"), package()};
        for (const QString &answer : answers)
            arguments << QStringLiteral("--answer") << answer;
        int status = -1;
        const QByteArray out = tool(arguments, &status);
        return status == 0 ? QJsonDocument::fromJson(out).object() : QJsonObject();
    }

    QTemporaryDir m_dir;
};

TEST_F(LibraryToolTest, CreateThenOpenTwicePrintsTheSamplesOnceAndBacksUpOnce)
{
    int status = -1;
    tool({QStringLiteral("library"), QStringLiteral("create"), package()}, &status);
    ASSERT_EQ(status, 0);
    const QJsonObject first = openSummary();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first.value(QStringLiteral("documents")).toInt(), 0);
    EXPECT_EQ(first.value(QStringLiteral("categories")).toArray().size(), 10);
    EXPECT_TRUE(first.value(QStringLiteral("categories")).toArray().contains(QStringLiteral("Revenues")));
    EXPECT_TRUE(first.value(QStringLiteral("contacts")).toArray().isEmpty());
    EXPECT_TRUE(first.value(QStringLiteral("tags")).toArray().isEmpty());
    const auto backup = librarytest::folderDigest(package() + QStringLiteral("/Backup"));

    const QJsonObject second = openSummary();
    EXPECT_EQ(second.value(QStringLiteral("categories")).toArray().size(), 10);
    EXPECT_EQ(librarytest::folderDigest(package() + QStringLiteral("/Backup")), backup);
}

TEST_F(LibraryToolTest, ATruncatedStoreIsRepairedWhenTheAnswerIsRepair)
{
    int status = -1;
    tool({QStringLiteral("library"), QStringLiteral("create"), package()}, &status);
    ASSERT_FALSE(openSummary().isEmpty());
    const QString store = package() + QStringLiteral("/Database.sqlite");
    testsupport::runCommand(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("1000"), store}, &status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(openSummary({QStringLiteral("Cancel")}).isEmpty());
    EXPECT_FALSE(openSummary({QStringLiteral("Repair")}).isEmpty());
    const QByteArray check =
        testsupport::runCommand(QStringLiteral("sqlite3"), {store, QStringLiteral("pragma integrity_check")}, &status);
    EXPECT_EQ(check.trimmed(), QByteArray("ok"));
}

TEST_F(LibraryToolTest, ANewerFormatPackageStaysByteIdenticalWhenClosed)
{
    int status = -1;
    tool({QStringLiteral("library"), QStringLiteral("create"), package()}, &status);
    ASSERT_FALSE(openSummary().isEmpty());
    QFile marker(package() + QStringLiteral("/info.json"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write("{}");
    marker.close();
    const auto before = librarytest::folderDigest(package());
    EXPECT_TRUE(openSummary({QStringLiteral("Close")}).isEmpty());
    EXPECT_EQ(librarytest::folderDigest(package()), before);
}

} // namespace
