// A library package from elsewhere holding a link or a thing of the wrong kind at every name the program lists,
// writes, moves or removes inside a package, opened, repaired (either answer) and restored through the developer
// tool: the sentinels beside and above the package stay as they were, the library is refused with a message that
// names what it found, or the links are left as they are and the user is told where things went.

#include "tests/support/HostilePackage.h"

#include "kit/NativePath.h"

#include <QProcess>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

struct Opened {
    int status = -1; // -1 for a crash or a hang
    QString said;    // the tool's error channel: the alerts and the refusal
};

Opened ended(QProcess &tool)
{
    Opened opened;
    if (!tool.waitForFinished(300000))
        tool.kill();
    else if (tool.exitStatus() == QProcess::NormalExit)
        opened.status = tool.exitCode();
    opened.said = QString::fromUtf8(tool.readAllStandardError());
    return opened;
}

Opened openThroughTheTool(const QString &package, const QStringList &answers)
{
    QStringList arguments{u"library"_s, u"open"_s, package};
    for (const QString &answer : answers)
        arguments << u"--answer"_s << answer;
    QProcess tool;
    tool.start(qEnvironmentVariable("ORDALO_TOOL"), arguments);
    return ended(tool);
}

// The same through a shell, the package named by its bytes (printf's escapes: a name that is not UTF-8, which no
// text argument carries whole), from the folder beside it.
Opened openByBytes(const QString &folder, const QString &printfName, const QStringList &answers)
{
    QString script = u"exec \"$ORDALO_TOOL\" library open \"$(printf '%1')\""_s.arg(printfName);
    for (const QString &answer : answers)
        script += u" --answer '%1'"_s.arg(answer);
    QProcess tool;
    tool.setWorkingDirectory(folder);
    tool.start(u"/bin/sh"_s, {u"-c"_s, script});
    return ended(tool);
}

// A package whose name is no UTF-8 (a Latin-1 name from an old disk) or holds a newline, damaged: opened where it
// is and repaired (either answer), then opened again as a sound library; no second library is made beside it.
TEST(HostilePackageTest, APackageNamedInBytesThatAreNoUtf8OrWithANewlineIsOpenedAndRepairedWhereItIs)
{
    hostile::Scene scene;
    const struct {
        QString printfName;
        QByteArray name;
        QString answer;
    } cases[] = {
        {u"L\\377.ordalo"_s, QByteArray("L\xff.ordalo"), u"Use Recovered Data"_s},
        {u"N\\nl.ordalo"_s, QByteArray("N\nl.ordalo"), u"Use Backup"_s},
        {u"B\\344\\nx.ordalo"_s, QByteArray("B\xe4\nx.ordalo"), u"Use Backup"_s},
    };
    const QString lib = QFileInfo(scene.package()).absolutePath();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.printfName.toStdString());
        scene.reset(u"damaged"_s);
        const QByteArray moved = QFile::encodeName(lib) + '/' + c.name;
        ASSERT_EQ(std::rename(QFile::encodeName(scene.package()).constData(), moved.constData()), 0);
        const Opened repaired = openByBytes(lib, c.printfName, {u"Repair"_s, c.answer});
        EXPECT_EQ(repaired.status, 0) << qPrintable(repaired.said);
        EXPECT_FALSE(repaired.said.contains(u"could not be put in place"_s)) << qPrintable(repaired.said);
        EXPECT_TRUE(repaired.said.contains(u"alert: Only part of the database could be recovered"_s))
            << qPrintable(repaired.said);
        const Opened again = openByBytes(lib, c.printfName, {});
        EXPECT_EQ(again.status, 0) << qPrintable(again.said);
        EXPECT_FALSE(again.said.contains(u"alert:"_s)) << qPrintable(again.said);
        EXPECT_EQ(qv::nativeEntries(QFile::encodeName(lib)).value_or(QList<QByteArray>{}).size(), 2)
            << "the package and the sentinel beside it, nothing more";
        EXPECT_TRUE(qv::nativeEntries(moved).value_or(QList<QByteArray>{}).contains("Database.sqlite"));
        std::filesystem::remove_all(std::filesystem::path(moved.toStdString()));
    }
    EXPECT_TRUE(scene.sentinelsUnchanged());
}

// What the open refuses before sqlite reads the store, quickly and saying why: a path longer than sqlite takes, and
// a store padded with holes far beyond the pages its header counts (a sparse file).
TEST(HostilePackageTest, AStoreTooLongAPathAwayOrPaddedBeyondItsPagesIsRefusedSayingWhy)
{
    hostile::Scene scene;
    scene.reset(u"sound"_s);
    const QString store = scene.package() + u"/Database.sqlite"_s;
    const qint64 size = QFileInfo(store).size();
    ASSERT_TRUE(QFile::resize(store, qint64(8) << 30));
    const Opened padded = openThroughTheTool(scene.package(), {});
    EXPECT_EQ(padded.status, 1) << qPrintable(padded.said);
    EXPECT_TRUE(padded.said.contains(u"Its database file is 8589934592 bytes long, while the"_s))
        << qPrintable(padded.said);
    ASSERT_TRUE(QFile::resize(store, size));

    const Opened far = openThroughTheTool(scene.copyFarAway(), {});
    EXPECT_EQ(far.status, 1) << qPrintable(far.said);
    EXPECT_TRUE(far.said.contains(u"and the database program takes paths of at most"_s)) << qPrintable(far.said);
    scene.removeFarAway();
}

// A table of the model's name defined otherwise (the documents' title a generated text of 100 MB each): refused as
// damaged before a row is read, repaired into the model's table from its stored columns, then opened as sound.
TEST(HostilePackageTest, AModelTableWithAGeneratedColumnIsRefusedAsDamagedAndRepaired)
{
    hostile::Scene scene;
    scene.reset(u"sound"_s);
    const QString store = scene.package() + u"/Database.sqlite"_s;
    scene.makeTitleGenerated();
    const Opened repaired = openThroughTheTool(scene.package(), {u"Repair"_s});
    EXPECT_EQ(repaired.status, 0) << qPrintable(repaired.said);
    EXPECT_TRUE(repaired.said.contains(
        u"The database holds a table \"DocumentEntity\" made otherwise than this program makes it"_s))
        << qPrintable(repaired.said);
    const auto rows = [&store](const QString &sql) {
        return QString::fromUtf8(testsupport::runCommand(u"sqlite3"_s, {store, sql})).trimmed();
    };
    EXPECT_EQ(rows(u"SELECT count(*) FROM \"DocumentEntity\""_s), u"60"_s);
    EXPECT_EQ(rows(u"SELECT count(*) FROM pragma_table_xinfo('DocumentEntity') WHERE hidden <> 0"_s), u"0"_s);
    const Opened again = openThroughTheTool(scene.package(), {});
    EXPECT_EQ(again.status, 0) << qPrintable(again.said);
    EXPECT_FALSE(again.said.contains(u"alert:"_s)) << qPrintable(again.said);
}

TEST(HostilePackageTest, AFixedNameThatIsALinkOrOfTheWrongKindRefusesTheLibraryOnEveryRoad)
{
    hostile::Scene scene;
    scene.forEachFixedName([&scene](const hostile::Road &road, const QString &refusal) {
        const auto before = librarytest::folderDigest(scene.package());
        const Opened opened = openThroughTheTool(scene.package(), road.answers);
        EXPECT_EQ(opened.status, 1) << qPrintable(opened.said);
        EXPECT_TRUE(opened.said.contains(refusal)) << qPrintable(opened.said);
        EXPECT_FALSE(opened.said.contains(u"alert:"_s)) << "refused before anything is asked or written";
        EXPECT_TRUE(scene.sentinelsUnchanged());
        EXPECT_TRUE(librarytest::folderDigest(scene.package()) == before) << "the package is left as it was";
    });
}

TEST(HostilePackageTest, NamesMadeInAdvanceForTheRunAreLeftAloneAndTheFoldersReallyUsedAreNamed)
{
    hostile::Scene scene;
    for (const hostile::Road &road : hostile::roads()) {
        SCOPED_TRACE(road.name);
        scene.reset(QString::fromUtf8(road.state));
        const QMap<QString, QString> links = scene.plantMadeUpNames();
        QStringList answers = road.answers;
        const Opened opened = openThroughTheTool(scene.package(), answers);
        ASSERT_EQ(opened.status, 0) << qPrintable(opened.said);
        EXPECT_TRUE(scene.sentinelsUnchanged()) << qPrintable(opened.said);
        EXPECT_EQ(scene.linksChanged(links), QStringList()) << qPrintable(opened.said);

        // The stored file no record names went into a folder made for it, which the user is told of.
        const QStringList aside = scene.ownFolders(u"Recovered Files "_s);
        ASSERT_EQ(aside.size(), 1) << qPrintable(opened.said);
        EXPECT_TRUE(QFileInfo(scene.package() + u'/' + aside.first() + u'/' + hostile::kAside).isFile());
        EXPECT_TRUE(opened.said.contains(u"kept in the folder “%1” inside the library"_s.arg(aside.first())))
            << qPrintable(opened.said);
        EXPECT_TRUE(links.contains(aside.first().section(u' ', 0, 2)))
            << "its own name was made in advance: another was taken";
        // The link among the stored files was neither followed nor moved, and named.
        EXPECT_TRUE(opened.said.contains(
            u"holds 1 symbolic link, which is no file of the library: %1"_s.arg(hostile::kStoredLink)))
            << qPrintable(opened.said);
        // A repair kept the damaged store in a folder of its own, never in one a link leads to.
        const QStringList damaged = scene.ownFolders(u"Damaged "_s);
        EXPECT_EQ(damaged.size(), road.repairs ? 1 : 0);
        for (const QString &folder : damaged)
            EXPECT_TRUE(QFileInfo(scene.package() + u'/' + folder + u"/Database.sqlite"_s).isFile());
    }
}

// A store that opens and reads normally but carries code in its schema (a shell command and a file write after a
// table's statement, a trigger), damaged: the repair, either answer, runs none of it, makes nothing outside the
// package, keeps no trigger, and recovers what the damage left readable. The damage keeps its schema from loading,
// so the open cannot name the trigger before the repair as it does where the schema loads: the repair names it (it
// was left out unsaid).
TEST(HostilePackageTest, ADamagedStoreCarryingCodeIsRepairedWithoutRunningAnyOfIt)
{
    hostile::Scene scene;
    const QString named = u"The database holds a trigger \"evil\" that this program does not make"_s;
    for (const QString &answer : {u"Use Recovered Data"_s, u"Use Backup"_s}) {
        SCOPED_TRACE(answer.toStdString());
        scene.reset(u"coded"_s);
        const qsizetype readable = scene.readableDocuments().size();
        ASSERT_GT(readable, 12) << "more than the backup holds";
        const Opened opened = openThroughTheTool(scene.package(), {u"Repair"_s, answer});
        ASSERT_EQ(opened.status, 0) << qPrintable(opened.said);
        scene.expectNothingOfTheCodeRan(readable, answer);
        EXPECT_TRUE(opened.said.contains(named)) << qPrintable(opened.said);
        EXPECT_TRUE(opened.said.contains(u"It was left out of the data read from it, and nothing of it was run."_s));
    }
    // Every row readable, the schema not loading (an index's root page beyond the file): the repair reads it whole
    // and says what it left out.
    scene.reset(u"sound"_s);
    int status = -1;
    testsupport::runCommand(u"sqlite3"_s,
                            {scene.package() + u"/Database.sqlite"_s,
                             u"CREATE TRIGGER evil AFTER INSERT ON \"DocumentEntity\" BEGIN DELETE FROM "
                             "\"DocumentEntity\"; END; PRAGMA writable_schema = ON; UPDATE sqlite_master SET rootpage "
                             "= 1000000 WHERE name = (SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS "
                             "NOT NULL LIMIT 1)"_s},
                            &status);
    ASSERT_EQ(status, 0);
    const Opened opened = openThroughTheTool(scene.package(), {u"Repair"_s});
    ASSERT_EQ(opened.status, 0) << qPrintable(opened.said);
    EXPECT_TRUE(opened.said.contains(u"No valid database found!"_s)) << "the schema did not load";
    EXPECT_TRUE(opened.said.contains(named)) << qPrintable(opened.said);
    EXPECT_EQ(scene.codeInStore(), QStringList());
    EXPECT_EQ(scene.readableDocuments().size(), 60);
}

} // namespace

// A journal made by hand beside the store and beside the backup, each naming a file outside the package (rolled
// back, sqlite would delete it): no file outside changes on any road; the store is offered the repair, which keeps
// its journal unapplied in the folder of the damaged store; a backup with such a journal beside it is never read.
TEST(HostilePackageTest, AJournalNamingAFileOutsideIsNeverObeyedAndTheStoreIsOfferedTheRepair)
{
    hostile::Scene scene;
    for (const hostile::Road &road : hostile::roads()) {
        SCOPED_TRACE(road.name);
        scene.reset(QString::fromUtf8(road.state));
        const QStringList backups = scene.backups();
        ASSERT_FALSE(backups.isEmpty());
        for (const QString &backup : backups)
            scene.plantForeignJournal(backup, scene.above() + u"/thesis.txt"_s);
        const bool beside = road.state == QByteArray("sound");
        const QByteArray journal =
            beside ? scene.plantForeignJournal(u"Database.sqlite"_s, scene.beside() + u"/thesis.txt"_s) : QByteArray();
        // The sound store with a journal is damaged and repaired as such.
        const QStringList answers = beside ? QStringList{u"Repair"_s} : road.answers;
        const Opened opened = openThroughTheTool(scene.package(), answers);
        EXPECT_NE(opened.status, -1) << "the open ends";
        EXPECT_TRUE(scene.sentinelsUnchanged()) << qPrintable(opened.said);
        for (const QString &backup : backups)
            EXPECT_TRUE(QFileInfo::exists(scene.package() + u'/' + backup + u"-journal"_s));
        if (!beside)
            continue;
        EXPECT_EQ(opened.status, 0) << qPrintable(opened.said);
        EXPECT_TRUE(opened.said.contains(u"No valid database found!"_s)) << qPrintable(opened.said);
        const QStringList damaged = scene.ownFolders(u"Damaged "_s);
        ASSERT_EQ(damaged.size(), 1) << qPrintable(opened.said);
        QFile kept(scene.package() + u'/' + damaged.first() + u"/Database.sqlite-journal"_s);
        EXPECT_TRUE(kept.open(QIODevice::ReadOnly) && kept.readAll() == journal) << "kept as found";
        EXPECT_EQ(scene.readableDocuments().size(), 60) << "every document recovered";
    }
}
