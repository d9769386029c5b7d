// The library command of the developer tool on real packages: create and open twice (samples once, no new
// backup), a store cut short with truncate offered for repair and honestly not recovered, and a newer-format package
// left as it was.

#include "LibraryTestSupport.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

class LibraryToolTest : public ::testing::Test {
protected:
    QByteArray tool(const QStringList &arguments, int *status)
    {
        return testsupport::runCommand(qEnvironmentVariable("ORDALO_TOOL"), arguments, status);
    }
    QString package() const { return m_dir.filePath(QStringLiteral("N.ordalo")); }
    static QJsonObject summary(const QByteArray &out) { return QJsonDocument::fromJson(out).object(); }
    QJsonObject openSummary(const QStringList &answers = {})
    {
        QStringList arguments{QStringLiteral("library"), QStringLiteral("open"), package()};
        for (const QString &answer : answers)
            arguments << QStringLiteral("--answer") << answer;
        int status = -1;
        const QByteArray out = tool(arguments, &status);
        return status == 0 ? QJsonDocument::fromJson(out).object() : QJsonObject();
    }

    // Opens the package and answers every alert with Cancel: the exit status (-1 for a crash) and what the tool
    // wrote to its error channel.
    int openRefused(QByteArray *errors)
    {
        QProcess process;
        process.start(qEnvironmentVariable("ORDALO_TOOL"),
                      {QStringLiteral("library"), QStringLiteral("open"), package(), QStringLiteral("--answer"),
                       QStringLiteral("Cancel")});
        process.waitForFinished(120000);
        *errors = process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    void createAndOpenOnce()
    {
        int status = -1;
        tool({QStringLiteral("library"), QStringLiteral("create"), package()}, &status);
        ASSERT_EQ(status, 0);
        ASSERT_FALSE(openSummary().isEmpty());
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
    EXPECT_TRUE(librarytest::folderDigest(package() + QStringLiteral("/Backup")).isEmpty()) << "no store yet";

    // The library made by this build gets the build's backup at its next open, and only then.
    const QJsonObject second = openSummary();
    EXPECT_EQ(second.value(QStringLiteral("categories")).toArray().size(), 10);
    const auto backup = librarytest::folderDigest(package() + QStringLiteral("/Backup"));
    EXPECT_EQ(backup.size(), 1);
    openSummary();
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
    // A store cut inside its first page holds nothing to read, and a library made in this build has no backup yet:
    // the repair says so and the library stays closed instead of opening empty.
    int repairStatus = -1;
    const QByteArray out =
        tool({QStringLiteral("library"), QStringLiteral("open"), package(), QStringLiteral("--answer"),
              QStringLiteral("Repair"), QStringLiteral("--answer"), QStringLiteral("OK")},
             &repairStatus);
    EXPECT_NE(repairStatus, 0);
    EXPECT_TRUE(summary(out).isEmpty());
    const QStringList kept = QDir(package()).entryList({QStringLiteral("Damaged *")}, QDir::Dirs);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(QFileInfo(package() + QLatin1Char('/') + kept.first() + QStringLiteral("/Database.sqlite")).size(), 1000)
        << "the damaged store is kept for the user";
}

// A store cut short, the whole way a user meets it: the repair reads what it can, says how many documents of how
// many it read and what the backup holds, and the library then opens with the part chosen, sound.
TEST_F(LibraryToolTest, AStoreCutShortOpensWithWhatCouldBeReadAndSaysWhatWasLost)
{
    int status = -1;
    tool({QStringLiteral("export-fixture"), package(), QStringLiteral("--count"), QStringLiteral("400")}, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(openSummary().value(QStringLiteral("documents")).toInt(), 400) << "and this build's backup of them";
    const QString store = package() + QStringLiteral("/Database.sqlite");
    // Its last quarter gone: the table of documents lies partly there.
    ASSERT_TRUE(QFile::resize(store, QFileInfo(store).size() * 3 / 4));

    QProcess repair;
    repair.start(qEnvironmentVariable("ORDALO_TOOL"),
                 {QStringLiteral("library"), QStringLiteral("open"), package(), QStringLiteral("--answer"),
                  QStringLiteral("Repair"), QStringLiteral("--answer"), QStringLiteral("Use Recovered Data")});
    ASSERT_TRUE(repair.waitForFinished(300000));
    const QString said = QString::fromUtf8(repair.readAllStandardError());
    ASSERT_EQ(repair.exitCode(), 0) << qPrintable(said);
    const int read = summary(repair.readAllStandardOutput()).value(QStringLiteral("documents")).toInt(-1);
    EXPECT_GT(read, 0);
    EXPECT_LT(read, 400);
    EXPECT_TRUE(said.contains(QStringLiteral("Only part of the database could be recovered"))) << qPrintable(said);
    EXPECT_TRUE(said.contains(QStringLiteral("%1 documents could be read from the damaged database").arg(read)) ||
                said.contains(QStringLiteral("Only %1 of").arg(read)))
        << qPrintable(said);
    EXPECT_TRUE(said.contains(QStringLiteral("holds 400 documents"))) << qPrintable(said);
    EXPECT_TRUE(said.contains(QStringLiteral("[Use Backup, Use Recovered Data, Cancel]"))) << "the backup holds more";

    // Afterwards an ordinary library: no question, the same documents, a sound store, the damaged files kept.
    QByteArray errors;
    EXPECT_EQ(openRefused(&errors), 0) << errors.constData();
    EXPECT_FALSE(errors.contains("alert:")) << errors.constData();
    EXPECT_EQ(openSummary().value(QStringLiteral("documents")).toInt(), read);
    const QByteArray check =
        testsupport::runCommand(QStringLiteral("sqlite3"), {store, QStringLiteral("pragma integrity_check")}, &status);
    EXPECT_EQ(check.trimmed(), "ok");
    EXPECT_EQ(QDir(package()).entryList({QStringLiteral("Damaged *")}, QDir::Dirs).size(), 1);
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

TEST_F(LibraryToolTest, APackageFromElsewhereIsRefusedWithoutWritingOutsideIt)
{
    // Each case damages a fresh package; "outside" is a folder beside it that must stay as it was.
    struct Case {
        const char *name;
        std::function<void(const QString &package, const QString &outside)> damage;
        const char *says;
    };
    auto link = [](const QString &target, const QString &name) {
        QFile::remove(name);
        QDir(name).removeRecursively();
        ASSERT_TRUE(QFile::link(target, name));
    };
    auto sql = [](const QString &package, const QString &statement) {
        int status = -1;
        testsupport::runCommand(QStringLiteral("sqlite3"), {package + QStringLiteral("/Database.sqlite"), statement},
                                &status);
        ASSERT_EQ(status, 0);
    };
    const Case cases[] = {
        {"Settings.plist a link",
         [&](const QString &package, const QString &outside) {
             link(outside + QStringLiteral("/victim.plist"), package + QStringLiteral("/Settings.plist"));
         },
         "symbolic link"},
        {"Database.sqlite a link",
         [&](const QString &package, const QString &outside) {
             link(outside + QStringLiteral("/store.sqlite"), package + QStringLiteral("/Database.sqlite"));
         },
         "symbolic link"},
        {"Backup a link",
         [&](const QString &package, const QString &outside) { link(outside, package + QStringLiteral("/Backup")); },
         "symbolic link"},
        // An import wrote "<uid>.plist" through it, outside the package.
        {"Infos a link",
         [&](const QString &package, const QString &outside) { link(outside, package + QStringLiteral("/Infos")); },
         "symbolic link"},
        {"document key mark near 2^40",
         [&](const QString &package, const QString &) {
             sql(package, QStringLiteral("UPDATE Z_ENTITIES SET Z_MAX = 1099511627775 WHERE name = 'DocumentEntity'"));
         },
         "No valid database found!"},
        {"entity number -5",
         [&](const QString &package, const QString &) {
             sql(package, QStringLiteral("UPDATE Z_ENTITIES SET Z_ENT = -5 WHERE name = 'DocumentEntity'"));
         },
         "No valid database found!"},
        {"entity number 2147483647",
         [&](const QString &package, const QString &) {
             sql(package, QStringLiteral("UPDATE Z_ENTITIES SET Z_ENT = 2147483647 WHERE name = 'TagEntity'"));
         },
         "No valid database found!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(package()).removeRecursively();
        const QString outside = m_dir.filePath(QStringLiteral("outside"));
        QDir(outside).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(outside));
        QFile victim(outside + QStringLiteral("/victim.plist"));
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
        victim.write("keep me");
        victim.close();
        createAndOpenOnce();
        c.damage(package(), outside);
        const auto before = librarytest::folderDigest(outside);
        QByteArray errors;
        EXPECT_EQ(openRefused(&errors), 1);
        EXPECT_TRUE(errors.contains(c.says)) << errors.toStdString();
        EXPECT_EQ(librarytest::folderDigest(outside), before);
    }
}

TEST_F(LibraryToolTest, ADeeplyNestedSettingsFileNeverCrashesTheOpen)
{
    // 100,000 nested arrays in binary form (about 900 KB) overflowed the stack inside the parser.
    createAndOpenOnce();
    QByteArray data("bplist00");
    const quint32 count = 100000;
    auto be32 = [&](quint64 value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            data.append(char((value >> shift) & 0xff));
    };
    for (quint32 i = 0; i + 1 < count; ++i) {
        data.append(char(0xa1));
        be32(i + 1);
    }
    data.append(char(0xa0));
    const quint64 table = quint64(data.size());
    for (quint32 i = 0; i < count; ++i)
        be32(8 + 5 * quint64(i));
    data.append(QByteArray(6, '\0')).append(char(4)).append(char(4));
    for (const quint64 value : {quint64(count), quint64(0), table}) {
        be32(value >> 32);
        be32(value & 0xffffffff);
    }
    QFile settings(package() + QStringLiteral("/Settings.plist"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(data);
    settings.close();
    QByteArray errors;
    const int status = openRefused(&errors);
    EXPECT_NE(status, -1) << errors.toStdString();
}

TEST_F(LibraryToolTest, SearchAndDocumentObjectsWorkOnARealPackageAndWriteNothingIntoIt)
{
    int status = -1;
    tool({QStringLiteral("export-fixture"), package(), QStringLiteral("--count"), QStringLiteral("4")}, &status);
    ASSERT_EQ(status, 0);
    const auto before = librarytest::folderDigest(package() + QStringLiteral("/Documents"));
    const QByteArray found =
        tool({QStringLiteral("search"), QStringLiteral("--library"), package(), QStringLiteral("--check"), QString()},
             &status);
    EXPECT_EQ(status, 0) << found.constData();
    EXPECT_TRUE(found.contains("4 matching documents")) << found.constData();
    const QByteArray trip = tool(
        {QStringLiteral("docobject"), QStringLiteral("roundtrip"), QStringLiteral("--library"), package()}, &status);
    EXPECT_EQ(status, 0) << trip.constData();
    EXPECT_TRUE(trip.contains("4 documents written, 4 read back")) << trip.constData();
    EXPECT_EQ(QDir(package()).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("Database.sqlite"), QStringLiteral("Settings.plist")}));
    EXPECT_EQ(librarytest::folderDigest(package() + QStringLiteral("/Documents")), before);
}

} // namespace
