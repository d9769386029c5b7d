// The library package and its lifecycle: what creation writes, the first and later loads (samples, templates,
// backup snapshot per build), the newer-format question, the store repair, the package lock, documents left
// busy, emptying the trash with the stored files, and the store's log at close.

#include "tests/support/LibraryTestSupport.h"

#include "model/CategoryEntity.h"
#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/DocumentInfo.h"
#include "model/FileEntity.h"
#include "model/FileStorageEntity.h"
#include "model/LibraryServices.h"
#include "model/ManagedObjectContextKit.h"
#include "model/OrdaloModel.h"
#include "model/QVStorage.h"

#include "platform/store/QVPersistentStoreCoordinator.h"
#include "platform/store/StoreFile.h"

#include "kit/NativePath.h"
#include "kit/QVLocalize.h"

#include "tests/support/FullDiskVfs.h"
#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocale>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

using librarytest::LibraryTest;

namespace {

qint64 countIn(QVOrdaloLibrary &library, const QString &entity, const QString &predicate = {})
{
    return qv::count(*library.moc(), entity, predicate.isEmpty() ? std::nullopt : QVPredicate::parse(predicate));
}

QString integrityCheck(const QString &store)
{
    int status = -1;
    const QByteArray answer =
        testsupport::runCommand(QStringLiteral("sqlite3"), {store, QStringLiteral("pragma integrity_check")}, &status);
    return status == 0 ? QString::fromUtf8(answer).trimmed() : QStringLiteral("sqlite3 failed");
}

// The number of documents in a store file, read through a private copy so the file itself stays as it is.
qint64 documentsInStoreFile(const QString &store)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.sqlite"));
    if (!QFile::copy(store, copy))
        return -1;
    QVError error;
    auto coordinator = QVPersistentStoreCoordinator::open(copy, OrdaloModel::sharedModel(), &error);
    if (!coordinator)
        return -1;
    qint64 n = 0;
    {
        QVManagedObjectContext moc(coordinator);
        moc.setSavesAtEndOfTurn(false);
        n = qv::count(moc, DocumentEntity::entityName());
    }
    coordinator->close();
    return n;
}

// A new file record holding a new storage record, as the document's file: the storage record.
FileStorageEntity *attachStorage(DocumentEntity &document)
{
    QVManagedObjectContext &moc = *document.managedObjectContext();
    auto *file = static_cast<FileEntity *>(moc.insertObject(FileEntity::entityName()));
    auto *storage = FileStorageEntity::make(moc);
    file->setStorage(storage);
    document.setToOne(QStringLiteral("documentFile"), file);
    return storage;
}

DocumentEntity *addDocument(QVOrdaloLibrary &library, const QString &name = {})
{
    auto *document = static_cast<DocumentEntity *>(library.moc()->insertObject(DocumentEntity::entityName()));
    if (!name.isEmpty())
        document->setName(name);
    return document;
}

TEST_F(LibraryTest, CreationWritesOnlyTheSettingsOfANewLibrary)
{
    create();
    EXPECT_EQ(QDir(packagePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Settings.plist")});
    QVOrdaloSettings settings(QDir(packagePath()).filePath(QStringLiteral("Settings.plist")));
    EXPECT_EQ(settings.objectForKey(QStringLiteral("isConsolidated")), QVariant(true));
    EXPECT_EQ(settings.objectForKey(QStringLiteral("LibraryVersion")).toInt(), 2);
    EXPECT_EQ(settings.objectForKey(QStringLiteral("CreateSamples")), QVariant(true));
}

// A library whose name is no UTF-8, chosen where its bytes were lost (a file dialog): the open names what happened
// and makes nothing, neither at the name it was given nor beside the library.
TEST_F(LibraryTest, ALibraryNameWhoseBytesWereLostIsToldAsSuchAndNothingIsMade)
{
    create();
    const QByteArray latin1 = QFile::encodeName(m_dir.path()) + "/L\xe4"
                                                                "den.ordalo";
    ASSERT_EQ(std::rename(QFile::encodeName(packagePath()).constData(), latin1.constData()), 0);
    const QString lost = QFile::decodeName(latin1);
    ASSERT_TRUE(lost.contains(QChar::ReplacementCharacter));
    EXPECT_FALSE(open(QUrl::fromLocalFile(lost)));
    EXPECT_TRUE(m_lastError.localizedDescription().contains(u"stand for bytes that are no UTF-8"_s))
        << m_lastError.localizedDescription().toStdString();
    EXPECT_EQ(qv::nativeEntries(QFile::encodeName(m_dir.path())),
              QList<QByteArray>{latin1.mid(latin1.lastIndexOf('/') + 1)});
}

TEST_F(LibraryTest, CreationAnswersNoWhenTheFolderCannotBeMade)
{
    QFile blocker(m_dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVError error;
    EXPECT_FALSE(QVOrdaloLibrary::createDocumentAtURL(
        QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("file/Books.ordalo"))), &error));
    EXPECT_TRUE(error.isValid());
}

TEST_F(LibraryTest, FirstLoadMakesSamplesAndTemplatesTheNextLoadTheBuildsBackup)
{
    const QUrl url = create();
    auto *library = open(url);
    ASSERT_TRUE(library) << m_lastError.toString().toStdString();
    EXPECT_EQ(countIn(*library, CategoryEntity::entityName()), 10);
    EXPECT_EQ(countIn(*library, CategoryEntity::entityName(), QStringLiteral("title == 'Revenues'")), 1);
    auto *settings = library->settings();
    EXPECT_EQ(settings->objectForKey(QStringLiteral("CreateSamples")), QVariant(false));
    EXPECT_FALSE(settings->objectForKey(QVOrdaloLibrary::backupKey()).isValid())
        << "no store existed at the backup: this build's backup is still to be taken";
    for (const char *key : {"exportPattern", "topLeftPattern", "topRightPattern", "bottomLeftPattern",
                            "bottomRightPattern", "referencePattern"})
        EXPECT_TRUE(settings->objectForKey(QString::fromLatin1(key)).isValid()) << key;
    EXPECT_EQ(library->nextReferenceNumber(), QStringLiteral("0"));
    EXPECT_TRUE(QDir(packagePath() + QStringLiteral("/Backup")).isEmpty());
    EXPECT_EQ(library->description(), QStringLiteral("<QVOrdaloLibrary docs=0 contacts=0 categories=10 tags=0>"));
    addDocument(*library, QStringLiteral("RE-1"));
    closeAll();

    // A library made by this build gets this build's backup at its next open, with what it holds by then.
    library = open(url);
    ASSERT_TRUE(library);
    EXPECT_EQ(countIn(*library, CategoryEntity::entityName()), 10);
    const QString backup =
        packagePath() + QStringLiteral("/Backup/") + QVOrdaloLibrary::backupFileName(QVOrdaloLibrary::bundleVersion());
    EXPECT_EQ(integrityCheck(backup), QStringLiteral("ok"));
    EXPECT_EQ(documentsInStoreFile(backup), 1);
    EXPECT_EQ(library->settings()->objectForKey(QVOrdaloLibrary::backupKey()), QVariant(true));
}

// A snapshot killed before its rename is no backup: it goes at the next open, a finished backup stays.
TEST_F(LibraryTest, AnUnfinishedBackupIsRemovedAtTheNextOpen)
{
    const QUrl url = create();
    ASSERT_TRUE(open(url));
    closeAll();
    const QString folder = packagePath() + QStringLiteral("/Backup");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString unfinished = folder + QStringLiteral("/Database-930.sqlite.0123456789abcdef0123456789abcdef");
    QFile half(unfinished);
    ASSERT_TRUE(half.open(QIODevice::WriteOnly));
    half.write(QByteArray(65536, 'S'));
    half.close();
    ASSERT_TRUE(open(url));
    closeAll();
    EXPECT_FALSE(QFileInfo::exists(unfinished));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              QStringList{QVOrdaloLibrary::backupFileName(QVOrdaloLibrary::bundleVersion())});
}

TEST_F(LibraryTest, EachNewBuildKeepsOneCheckedSnapshotOfTheStore)
{
    const QUrl url = create();
    auto *library = open(url);
    ASSERT_TRUE(library);
    addDocument(*library, QStringLiteral("RE-1"));
    library->saveDocument();
    closeAll();

    QVOrdaloLibrary::setBundleVersion(QStringLiteral("900"));
    library = open(url);
    ASSERT_TRUE(library);
    const QString folder = packagePath() + QStringLiteral("/Backup");
    const QString backup = folder + QStringLiteral("/Database-900.sqlite");
    // Taken while the store was open with its log: one file that holds everything.
    EXPECT_EQ(integrityCheck(backup), QStringLiteral("ok"));
    EXPECT_EQ(documentsInStoreFile(backup), 1);
    EXPECT_EQ(library->settings()->objectForKey(QStringLiteral("Backup-900")), QVariant(true));
    addDocument(*library);
    closeAll();

    // Each later build keeps the store it started from, beside the earlier ones; only the newest few stay.
    for (const char *build : {"901", "902", "903"}) {
        QVOrdaloLibrary::setBundleVersion(QString::fromLatin1(build));
        library = open(url);
        ASSERT_TRUE(library);
        addDocument(*library);
        closeAll();
        QThread::msleep(20); // distinct modification times
    }
    EXPECT_EQ(documentsInStoreFile(folder + QStringLiteral("/Database-901.sqlite")), 2);
    EXPECT_EQ(documentsInStoreFile(folder + QStringLiteral("/Database-903.sqlite")), 4);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{u"Database-901.sqlite"_s, u"Database-902.sqlite"_s, u"Database-903.sqlite"_s}));
}

// Backups dated ahead, as a package from elsewhere may hold them (copies of an empty store, modified in 2099): the
// backup this build has just taken is kept, and a repair that reads nothing restores it, never an empty one.
TEST_F(LibraryTest, BackupsDatedAheadNeitherPushOutTheOneJustTakenNorComeBackBeforeIt)
{
    const QUrl url = create();
    auto *library = open(url);
    ASSERT_TRUE(library);
    addDocument(*library, u"RE-1"_s);
    addDocument(*library, u"RE-2"_s);
    closeAll();
    QTemporaryDir other;
    const QString empty = other.filePath(u"Empty.sqlite"_s);
    {
        QVError error;
        auto store = QVPersistentStoreCoordinator::open(empty, OrdaloModel::sharedModel(), &error);
        ASSERT_TRUE(store) << error.toString().toStdString();
        store->close();
    }
    const QString folder = packagePath() + u"/Backup"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char *name : {"Database-a.sqlite", "Database-b.sqlite", "Database-c.sqlite"}) {
        const QString path = folder + u'/' + QString::fromLatin1(name);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(empty, path));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime(QDate(2099, 1, 1), QTime(0, 0), Qt::UTC), QFileDevice::FileModificationTime));
    }
    QVOrdaloLibrary::setBundleVersion(u"930"_s);
    ASSERT_TRUE(open(url));
    closeAll();
    EXPECT_TRUE(QFileInfo::exists(folder + u"/Database-930.sqlite"_s)) << "the backup just taken stays";
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), QVOrdaloLibrary::kBackupsKept);

    ASSERT_TRUE(QFile::resize(packagePath() + u"/Database.sqlite"_s, 1000));
    m_presenter.answers = {u"Repair"_s};
    library = open(url);
    ASSERT_TRUE(library) << m_presenter.messages().join(u'|').toStdString();
    EXPECT_EQ(countIn(*library, DocumentEntity::entityName()), 2);
}

// A kill during an import can cut off the write of an info file, which leaves it under its temporary name: the next
// open removes it, and nothing else of the folder.
TEST_F(LibraryTest, InfoFilesWhoseWriteWasCutOffAreRemovedAtTheNextOpen)
{
    const QUrl url = create();
    ASSERT_TRUE(open(url));
    closeAll();
    const QString infos = packagePath() + u"/Infos"_s;
    ASSERT_TRUE(QDir().mkpath(infos));
    for (const char *name : {"A1B2.plist.x7Qz9K", "A1B2.plist", "notes.txt"}) {
        QFile file(infos + u'/' + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("<plist/>") > 0);
    }
    ASSERT_TRUE(open(url));
    closeAll();
    EXPECT_EQ(QDir(infos).entryList(QDir::Files, QDir::Name), (QStringList{u"A1B2.plist"_s, u"notes.txt"_s}));
}

TEST_F(LibraryTest, ANewerFormatPackageIsLeftByteIdenticalWhenTheAnswerIsClose)
{
    const QUrl url = create();
    ASSERT_TRUE(open(url));
    closeAll();
    QFile marker(packagePath() + QStringLiteral("/info.json"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write("{\"version\": 2}");
    marker.close();
    const auto before = librarytest::folderDigest(packagePath());

    m_presenter.answers = {QStringLiteral("Close")};
    QVOrdaloLibrary::setBundleVersion(QStringLiteral("902")); // a build that would otherwise back up
    EXPECT_FALSE(open(url));
    EXPECT_EQ(m_presenter.messages(), QStringList{QStringLiteral("Ordalo 2.0 Library")});
    EXPECT_EQ(librarytest::folderDigest(packagePath()), before);

    m_presenter.answers = {QStringLiteral("Open anyway")};
    EXPECT_TRUE(open(url));
}

TEST_F(LibraryTest, ATruncatedStoreIsOfferedForRepairAndTheRepairedStoreIsSound)
{
    const QUrl url = create();
    auto *library = open(url);
    ASSERT_TRUE(library);
    addDocument(*library, QStringLiteral("kept in the backup"));
    closeAll();
    QVOrdaloLibrary::setBundleVersion(QStringLiteral("903"));
    ASSERT_TRUE(open(url));
    closeAll();
    const QString store = packagePath() + QStringLiteral("/Database.sqlite");
    ASSERT_TRUE(QFile::resize(store, 1000));

    m_presenter.answers = {QStringLiteral("Cancel")};
    EXPECT_FALSE(open(url));
    EXPECT_EQ(m_presenter.messages(), QStringList{QStringLiteral("No valid database found!")});
    EXPECT_EQ(QFileInfo(store).size(), 1000) << "Cancel leaves the store untouched";

    m_presenter.alerts.clear();
    m_presenter.answers = {QStringLiteral("Repair")};
    library = open(url);
    ASSERT_TRUE(library) << m_presenter.messages().join(QLatin1Char('|')).toStdString();
    // The user is told that a backup came back, not that the store was repaired.
    EXPECT_EQ(m_presenter.messages(), (QStringList{QStringLiteral("No valid database found!"),
                                                   QStringLiteral("The database was restored from a backup")}));
    EXPECT_EQ(countIn(*library, DocumentEntity::entityName()), 1) << "nothing was readable: the backup came back";
    closeAll();
    EXPECT_EQ(integrityCheck(store), QStringLiteral("ok"));
    EXPECT_EQ(QDir(packagePath()).entryList({QStringLiteral("Damaged *")}, QDir::Dirs).size(), 1)
        << "the damaged store is kept";
}

TEST_F(LibraryTest, AFailingRepairIsReportedAndOpensNothing)
{
    const QUrl url = create();
    ASSERT_TRUE(open(url));
    closeAll();
    ASSERT_TRUE(QFile::resize(packagePath() + QStringLiteral("/Database.sqlite"), 1000));
    QTemporaryDir scripts;
    const QString failing = scripts.filePath(QStringLiteral("fail.sh"));
    QFile script(failing);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit 3\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    QVLibrary::setRepairScriptPath(failing);
    m_presenter.answers = {QStringLiteral("Repair"), QStringLiteral("OK")};
    EXPECT_FALSE(open(url));
    QVLibrary::setRepairScriptPath({});
    ASSERT_EQ(m_presenter.alerts.size(), 2);
    EXPECT_EQ(m_presenter.alerts[1].message,
              QStringLiteral("An error occured while repairing the database. Please contact support."));
}

TEST_F(LibraryTest, ARepairThatRecoversNothingSaysSoAndOpensNothing)
{
    const QUrl url = create();
    auto *library = open(url);
    ASSERT_TRUE(library);
    addDocument(*library);
    closeAll(); // the first load found no store to back up: there is no backup
    ASSERT_TRUE(QFile::resize(packagePath() + QStringLiteral("/Database.sqlite"), 1000));
    m_presenter.answers = {QStringLiteral("Repair"), QStringLiteral("OK")};
    EXPECT_FALSE(open(url));
    ASSERT_EQ(m_presenter.alerts.size(), 2);
    EXPECT_TRUE(m_presenter.alerts[1].message.startsWith(QStringLiteral("Nothing could be recovered")))
        << m_presenter.alerts[1].message.toStdString();
    EXPECT_EQ(QDir(packagePath()).entryList({QStringLiteral("Damaged *")}, QDir::Dirs).size(), 1);
}

// A library whose store a crash cut short, and a repair script of the test's own that reports a read of part of it
// as the repair tool does: the recovered data, then the report's lines ("%s" is the package).
class PartialRepairTest : public LibraryTest {
protected:
    void cutStoreShort()
    {
        m_url = create();
        ASSERT_TRUE(open(m_url));
        closeAll();
        ASSERT_TRUE(QFile::resize(packagePath() + u"/Database.sqlite"_s, 1000));
        QVLibrary::setRepairScriptPath(m_scripts.filePath(u"partial.sh"_s));
    }
    void TearDown() override
    {
        QVLibrary::setRepairScriptPath({});
        LibraryTest::TearDown();
    }
    void reportPartialRead(const QByteArray &report)
    {
        QFile script(m_scripts.filePath(u"partial.sh"_s));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\nprintf 'salvage=s.sqlite\\n" + report + "'\nexit 30\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }

    QUrl m_url;
    QTemporaryDir m_scripts;
};

// The question after a partial salvage writes each of its numbers as the user's locale writes numbers: the counts
// put in by position as the plural counts are.
TEST_F(PartialRepairTest, TheQuestionWritesEveryNumberAlikeInTheUsersLocale)
{
    struct Case {
        QLocale::Language language;
        QStringList says;
    };
    const Case cases[] = {
        {QLocale::English,
         {u"Only 1,234 of at least 3,579 documents could be read from the damaged database; at least 2,345 are lost"_s,
          u"(1,008 beside the recovered data, 2,269 beside the backup)"_s, u"holds 3,802 documents"_s}},
        {QLocale::German,
         {u"Only 1.234 of at least 3.579 documents"_s, u"at least 2.345 are lost"_s,
          u"(1.008 beside the recovered data, 2.269 beside the backup)"_s, u"holds 3.802 documents"_s}},
    };
    ASSERT_NO_FATAL_FAILURE(cutStoreShort());
    // A repair that read part of the store, as the script reports one.
    ASSERT_NO_FATAL_FAILURE(reportPartialRead("salvaged=1234\\nlost=2345\\nunnamedFiles=1008\\n"
                                              "backup=b.sqlite\\nbackupCount=3802\\nbackupUnnamedFiles=2269\\n"));
    const QLocale before;
    for (const Case &c : cases) {
        SCOPED_TRACE(QLocale::languageToString(c.language).toStdString());
        QLocale::setDefault(QLocale(c.language));
        m_presenter.alerts.clear();
        m_presenter.answers = {u"Repair"_s, u"Cancel"_s};
        EXPECT_FALSE(open(m_url));
        ASSERT_EQ(m_presenter.alerts.size(), 2);
        const QString text = m_presenter.alerts[1].informativeText;
        for (const QString &said : c.says)
            EXPECT_TRUE(text.contains(said)) << text.toStdString();
    }
    QLocale::setDefault(before);
}

// Every stored file named by the data kept: the question says nothing of stored files brought back, in either
// language (German said "Die 0 gespeicherten Dateien … werden … zurückgeholt"); one left unnamed is still told.
TEST_F(PartialRepairTest, TheQuestionTellsOfStoredFilesBroughtBackOnlyWhenThereAreSome)
{
    struct Case {
        const char *report;
        bool told;
    };
    const Case cases[] = {
        {"unnamedFiles=0\\n", false},
        {"unnamedFiles=0\\nbackup=b.sqlite\\nbackupCount=3\\nbackupUnnamedFiles=0\\n", false},
        {"unnamedFiles=1\\n", true},
        {"unnamedFiles=0\\nbackup=b.sqlite\\nbackupCount=3\\nbackupUnnamedFiles=2\\n", true},
    };
    ASSERT_NO_FATAL_FAILURE(cutStoreShort());
    // The sentence's verb in each language.
    for (const auto &[language, broughtBack] :
         {std::pair{"en", u"brought back"_s}, std::pair{"de_DE", u"zurückgeholt"_s}}) {
        qv::setLocalizationLanguage(QString::fromLatin1(language));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.report);
            ASSERT_NO_FATAL_FAILURE(reportPartialRead(QByteArray("salvaged=2\\nlost=1\\n") + c.report));
            m_presenter.alerts.clear();
            m_presenter.answers = {qv::localize(u"Repair"_s), qv::localize(u"Cancel"_s)};
            EXPECT_FALSE(open(m_url));
            ASSERT_EQ(m_presenter.alerts.size(), 2) << m_presenter.messages().join(u'|').toStdString();
            const QString text = m_presenter.alerts[1].informativeText;
            EXPECT_EQ(text.contains(broughtBack), c.told) << text.toStdString();
            EXPECT_FALSE(text.contains(u" 0 "_s)) << text.toStdString();
        }
    }
    qv::setLocalizationLanguage(u"en"_s);
}

// A repair killed after it moved the store aside, or one that read nothing: the package is damaged, not new.
TEST_F(LibraryTest, APackageWithoutAStoreButWithADamagedFolderIsNeverOpenedEmpty)
{
    const QUrl url = create();
    auto *library = open(url);
    ASSERT_TRUE(library);
    addDocument(*library, QStringLiteral("RE-1"));
    closeAll();
    const QString store = packagePath() + QStringLiteral("/Database.sqlite");
    const QString damaged = packagePath() + QStringLiteral("/Damaged 20260101T000000Z");
    ASSERT_TRUE(QDir().mkpath(damaged));
    ASSERT_TRUE(QFile::rename(store, damaged + QStringLiteral("/recovered.sqlite")));

    m_presenter.answers = {QStringLiteral("Cancel")};
    EXPECT_FALSE(open(url));
    EXPECT_EQ(m_presenter.messages(), QStringList{QStringLiteral("The database of this library is missing")});
    EXPECT_FALSE(QFileInfo::exists(store)) << "declining makes no empty store";

    m_presenter.alerts.clear();
    m_presenter.answers = {QStringLiteral("Restore"), QStringLiteral("Use Recovered Data")};
    library = open(url);
    ASSERT_TRUE(library) << m_presenter.messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(countIn(*library, DocumentEntity::entityName(), QStringLiteral("name == 'RE-1'")), 1);
    closeAll();

    // Nothing usable in the folder and no backup: refused, and still no empty store.
    ASSERT_TRUE(QFile::remove(store));
    QFile junk(damaged + QStringLiteral("/recovered.sqlite"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    m_presenter.alerts.clear();
    m_presenter.answers = {QStringLiteral("Restore"), QStringLiteral("OK")};
    EXPECT_FALSE(open(url));
    ASSERT_EQ(m_presenter.alerts.size(), 2);
    EXPECT_TRUE(m_presenter.alerts[1].message.startsWith(QStringLiteral("Nothing could be recovered")));
    EXPECT_FALSE(QFileInfo::exists(store));
}

TEST_F(LibraryTest, DamagedSettingsAreKeptAsideAndReported)
{
    const QUrl url = create();
    ASSERT_TRUE(open(url));
    closeAll();
    const QString settings = packagePath() + QStringLiteral("/Settings.plist");
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<?xml version=\"1.0\"?><plist><dict><key>referenceCounter</key><integer>41");
    file.close();
    m_presenter.answers = {QStringLiteral("OK")};
    ASSERT_TRUE(open(url));
    EXPECT_EQ(m_presenter.messages(), QStringList{QStringLiteral("The library settings are damaged")});
    const QStringList kept = QDir(packagePath()).entryList({QStringLiteral("Settings.plist.damaged-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    QFile copy(packagePath() + QLatin1Char('/') + kept.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll().contains("referenceCounter")) << "the damaged file is kept as it was";
}

TEST_F(LibraryTest, AnOpenPackageIsLockedAgainstASecondOpen)
{
    const QUrl url = create();
    ASSERT_TRUE(open(url));
    QVOrdaloLibrary second;
    second.setFileURL(url);
    EXPECT_FALSE(second.readFromURL(url));
    EXPECT_TRUE(second.readError().localizedDescription().contains(QStringLiteral("already open")))
        << second.readError().toString().toStdString();
    EXPECT_FALSE(second.isOpen());
    closeAll();
    EXPECT_TRUE(second.readFromURL(url)) << "the lock goes with the close";
    second.close();
}

TEST_F(LibraryTest, CreatingOverALibraryOpenElsewhereIsRefusedAndWritesNothing)
{
    const QUrl url = create();
    ASSERT_TRUE(open(url));
    const auto before = librarytest::folderDigest(packagePath());
    QVError error;
    EXPECT_FALSE(QVOrdaloLibrary::createDocumentAtURL(url, &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("open in another program")))
        << error.toString().toStdString();
    EXPECT_EQ(librarytest::folderDigest(packagePath()), before);

    // The same for a folder that holds the open library somewhere inside.
    const QUrl parent = QUrl::fromLocalFile(m_dir.path());
    const auto all = librarytest::folderDigest(m_dir.path());
    EXPECT_FALSE(QVOrdaloLibrary::createDocumentAtURL(parent, &error));
    EXPECT_TRUE(error.localizedDescription().contains(packagePath())) << error.toString().toStdString();
    EXPECT_EQ(librarytest::folderDigest(m_dir.path()), all);
    closeAll();
}

// A library whose store cannot be trusted is never opened as if nothing happened: pages damaged inside a store
// that still opens are found at open, and a store that went missing is offered back from its backup.
TEST_F(LibraryTest, DamageInsideTheStoreIsFoundAtOpenAndOfferedForRepair)
{
    const QUrl url = create();
    auto *library = open(url);
    ASSERT_TRUE(library);
    for (int i = 0; i < 200; ++i)
        addDocument(*library, QStringLiteral("RE-%1").arg(i));
    library->saveDocument();
    closeAll();
    const QString store = packagePath() + QStringLiteral("/Database.sqlite");
    // A leaf page of the documents' table, far from the schema the open reads. A page at a fixed offset may be
    // free: the store's background work leaves free pages where it pleases.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(store).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT max(pageno), (SELECT page_size FROM pragma_page_size) FROM dbstat "
                                 "WHERE name = 'DocumentEntity' AND pagetype = 'leaf'",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    const qint64 page = sqlite3_column_int64(stmt, 0);
    const qint64 pageSize = sqlite3_column_int64(stmt, 1);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    ASSERT_GT(page, 1);
    QFile file(store);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek((page - 1) * pageSize);
    file.write(QByteArray(pageSize, '\x5a'));
    file.close();

    m_presenter.answers = {QStringLiteral("Cancel")};
    EXPECT_FALSE(open(url));
    EXPECT_EQ(m_presenter.messages(), QStringList{QStringLiteral("No valid database found!")});
}

// A store left by a clean close skips the check of every page at the next open, but only while it is exactly as
// it was left: a write after the close, even of the same bytes in the same clock tick, brings the check back.
TEST_F(LibraryTest, OnlyAStoreUnchangedSinceACleanCloseSkipsTheCheck)
{
    const QUrl url = create();
    auto *library = open(url);
    ASSERT_TRUE(library);
    addDocument(*library, QStringLiteral("RE-1"));
    library->saveDocument();
    closeAll();
    const QString store = packagePath() + QStringLiteral("/Database.sqlite");
    EXPECT_EQ(QDir(packagePath()).entryList({QStringLiteral("Database.sqlite*")}, QDir::Files),
              QStringList{QStringLiteral("Database.sqlite")})
        << "nothing is noted inside the library";
    EXPECT_TRUE(StoreFile::unchangedSinceClosed(store));
    EXPECT_FALSE(StoreFile::unchangedSinceClosed(store)) << "the note is used once";

    ASSERT_TRUE(open(url));
    closeAll();
    QFile file(store);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray page = file.read(4096);
    file.seek(0);
    file.write(page);
    file.close();
    EXPECT_FALSE(StoreFile::unchangedSinceClosed(store));

    // Another writer whose change is still in the log only: the store file itself is as left.
    ASSERT_TRUE(open(url));
    closeAll();
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(store).constData(), &db), SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    EXPECT_EQ(sqlite3_exec(db, "UPDATE \"DocumentEntity\" SET \"title\" = 'changed'", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    ASSERT_GT(QFileInfo(store + QStringLiteral("-wal")).size(), 0);
    EXPECT_FALSE(StoreFile::unchangedSinceClosed(store));
}

TEST_F(LibraryTest, AMissingStoreBesideABackupIsOfferedForRestoreNotOpenedEmpty)
{
    const QUrl url = create();
    auto *library = open(url);
    ASSERT_TRUE(library);
    addDocument(*library, QStringLiteral("RE-1"));
    library->saveDocument();
    closeAll();
    QVOrdaloLibrary::setBundleVersion(QStringLiteral("910")); // this build's first load keeps a backup
    ASSERT_TRUE(open(url));
    closeAll();
    const QString store = packagePath() + QStringLiteral("/Database.sqlite");
    ASSERT_TRUE(QFile::remove(store));

    m_presenter.answers = {QStringLiteral("Cancel")};
    EXPECT_FALSE(open(url));
    EXPECT_FALSE(QFileInfo::exists(store)) << "declining leaves no empty store behind";

    m_presenter.alerts.clear();
    m_presenter.answers = {QStringLiteral("Restore")};
    library = open(url);
    ASSERT_TRUE(library);
    EXPECT_EQ(m_presenter.messages(), QStringList{QStringLiteral("The database of this library is missing")});
    EXPECT_EQ(qv::fetchWithMOC<DocumentEntity>(*library->moc())->size(), 1);
    closeAll();
}

TEST_F(LibraryTest, TheStoreLogIsCheckpointedAtClose)
{
    const QUrl url = create();
    auto *library = open(url);
    ASSERT_TRUE(library);
    for (int i = 0; i < 20; ++i)
        addDocument(*library);
    library->saveDocument();
    closeAll();
    const QFileInfo wal(packagePath() + QStringLiteral("/Database.sqlite-wal"));
    EXPECT_TRUE(!wal.exists() || wal.size() == 0);
    EXPECT_EQ(integrityCheck(packagePath() + QStringLiteral("/Database.sqlite")), QStringLiteral("ok"));
}

TEST_F(LibraryTest, AFullDiskIsToldOnceInPlainWordsAndLosesNoChange)
{
    testsupport::FullDiskVfs::install();
    auto *library = open(create());
    ASSERT_TRUE(library);
    addDocument(*library, u"before"_s);
    ASSERT_TRUE(qv::saveAndHandleError(*library->moc()));
    const qint64 before = countIn(*library, DocumentEntity::entityName());

    testsupport::FullDiskVfs::setFull(true);
    addDocument(*library, u"while full"_s);
    EXPECT_FALSE(qv::saveAndHandleError(*library->moc()));
    addDocument(*library, u"still full"_s);
    EXPECT_FALSE(qv::saveAndHandleError(*library->moc()));
    testsupport::waitUntil([&] { return !m_presenter.alerts.isEmpty(); });
    testsupport::FullDiskVfs::setFull(false);
    ASSERT_EQ(m_presenter.alerts.size(), 1) << "told once, not at every change";
    EXPECT_EQ(m_presenter.alerts[0].message,
              u"The library could not be saved: "_s + QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_TRUE(m_presenter.alerts[0].informativeText.startsWith(u"Make room on the disk."_s));
    EXPECT_TRUE(library->moc()->hasChanges()) << "the changes wait in memory";

    EXPECT_TRUE(qv::saveAndHandleError(*library->moc()));
    EXPECT_EQ(countIn(*library, DocumentEntity::entityName()), before + 2);
    closeAll();
    EXPECT_EQ(documentsInStoreFile(packagePath() + u"/Database.sqlite"_s), before + 2);
    EXPECT_EQ(integrityCheck(packagePath() + u"/Database.sqlite"_s), u"ok"_s);
}

class FakeImportService : public LibraryImportService {
public:
    static inline int s_configured = 0;
    static inline QList<QVManagedObjectID> s_analyzed;
    void configure() override { ++s_configured; }
    void analyzePosition(const QVManagedObjectID &id) override { s_analyzed.append(id); }
};

// What a kill leaves of an import: documents with a title and nothing else, and stored files in flight that no
// record names. None of it is ever shown: an import that stored its PDF is analysed again, the rest goes with the
// files in flight.
TEST_F(LibraryTest, DebrisOfAKilledImportIsRemovedOrResumedInterruptedAnalysesAreQueuedAgain)
{
    const QUrl url = create();
    auto *library = open(url);
    ASSERT_TRUE(library);
    const QVStorage storage(packagePath());
    auto *imported = addDocument(*library, QStringLiteral("import"));
    imported->setBusy(true);
    DocumentInfo::setInfoObject(*imported, QVariantMap{{QStringLiteral("info"), QVariantMap()}});
    const QString importedInfo = DocumentInfo::infoFilePath(*imported);
    auto *reanalysed = addDocument(*library, QStringLiteral("analysis"));
    reanalysed->setGross(QVDecimal::fromString(u"12.34"));
    reanalysed->setBusy(true);
    reanalysed->setValue(QStringLiteral("statusMessage"), QStringLiteral("Reanalyze"));
    auto *stored = addDocument(*library, QStringLiteral("stored"));
    stored->setBusy(true);
    auto *storageEntity = attachStorage(*stored);
    // Written as an import writes its files: in flight until the record is saved.
    ASSERT_TRUE(storage.writeFile(storageEntity->uid(), "%PDF-1.4").error.isNull());
    const QString storedPath = storage.storagePathForKey(storageEntity->uid());
    const QString cutOffKey = QStringLiteral("F00DF00D000000000000000000000000.pdf");
    ASSERT_TRUE(storage.writeFile(cutOffKey, "%PDF-1.4").error.isNull());
    const QString cutOff = storage.storagePathForKey(cutOffKey);
    // A write the kill cut short: the note, and the atomic write's temporary file beside its target.
    const QString halfWrittenKey = QStringLiteral("BEEFBEEF000000000000000000000000.pdf");
    ASSERT_TRUE(storage.noteInFlight(halfWrittenKey));
    const QString halfWritten = storage.storagePathForKey(halfWrittenKey) + QStringLiteral(".Ab12Cd");
    QFile part(halfWritten);
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write("%PDF-1.4");
    part.close();
    // An info file written for a document whose record never reached the store, beside the saved ones' (noted too).
    const QString cutOffInfo = DocumentInfo::infoFilePath(packagePath(), QStringLiteral("c0ffee00c0ffee00"));
    DocumentInfo::noteInFlight(packagePath(), QStringLiteral("c0ffee00c0ffee00"));
    QFile info(cutOffInfo);
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.close();
    DocumentInfo::setInfoObject(*reanalysed, QVariantMap{{QStringLiteral("info"), QVariantMap()}});
    const QString keptInfo = DocumentInfo::infoFilePath(*reanalysed);
    library->saveDocument();
    ASSERT_TRUE(QFile::exists(importedInfo));
    closeAll();

    FakeImportService::s_configured = 0;
    FakeImportService::s_analyzed.clear();
    LibraryServices::registerMaker(LibraryServices::Role::Import, [] { return new FakeImportService; });
    library = open(url);
    LibraryServices::registerMaker(LibraryServices::Role::Import, {});
    ASSERT_TRUE(library);
    // Busy until analysed again: the one with its stored PDF; the other has none to be read.
    EXPECT_EQ(countIn(*library, DocumentEntity::entityName(), QStringLiteral("busy == TRUE")), 1);
    EXPECT_EQ(countIn(*library, DocumentEntity::entityName(), QStringLiteral("busy == TRUE AND name == 'stored'")), 1);
    EXPECT_EQ(countIn(*library, DocumentEntity::entityName(), QStringLiteral("name == 'import'")), 0)
        << "a title and nothing else is no document, not even in the trash";
    EXPECT_FALSE(QFile::exists(importedInfo));
    EXPECT_TRUE(QFile::exists(storedPath));
    EXPECT_FALSE(QFile::exists(cutOff));
    EXPECT_FALSE(QFile::exists(halfWritten));
    EXPECT_TRUE(QVStorage::keysInFlight(packagePath()).isEmpty());
    EXPECT_FALSE(QFile::exists(cutOffInfo));
    EXPECT_TRUE(QFile::exists(keptInfo));
    EXPECT_TRUE(DocumentInfo::uidsInFlight(packagePath()).isEmpty());
    EXPECT_EQ(countIn(*library, DocumentEntity::entityName()), 2) << "nothing was taken for a lost document";
    EXPECT_TRUE(m_presenter.alerts.isEmpty());
    auto single = [&](const QString &name) {
        const auto found = qv::fetch(*library->moc(), DocumentEntity::entityName(),
                                     QVPredicate::parse(QStringLiteral("name == %@"), {name}));
        return found && found->size() == 1 ? static_cast<DocumentEntity *>(found->first()) : nullptr;
    };
    auto *analysis = single(QStringLiteral("analysis"));
    auto *resumed = single(QStringLiteral("stored"));
    ASSERT_TRUE(analysis && resumed);
    EXPECT_FALSE(analysis->isArchived());
    EXPECT_FALSE(resumed->isArchived());
    EXPECT_EQ(analysis->gross(), QVDecimal::fromString(u"12.34"));
    const QList<QVManagedObjectID> queued = library->pendingReanalysis();
    EXPECT_EQ(queued.size(), 2);
    EXPECT_TRUE(queued.contains(analysis->objectID()) && queued.contains(resumed->objectID()));
    EXPECT_TRUE(FakeImportService::s_analyzed.isEmpty()) << "nothing runs before the window shows";

    library->makeWindowControllers();
    EXPECT_EQ(FakeImportService::s_configured, 1);
    EXPECT_EQ(FakeImportService::s_analyzed.size(), 2);

    // A quit before the analysis ran: the next open queues it again.
    closeAll();
    library = open(url);
    ASSERT_TRUE(library);
    ASSERT_EQ(library->pendingReanalysis().size(), 1);
    const auto *again = dynamic_cast<DocumentEntity *>(library->moc()->existingObject(library->pendingReanalysis()[0]));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->name(), QStringLiteral("stored"));
}

// A stored file no record names and nothing noted as in flight is the only copy left of a document the store lost
// (a store put back by hand, a record lost to damage): never removed. A PDF is a document again, analysed as an
// import; anything else (an original as received, a FIFO) goes to a folder the user is told about.
// A clean close takes away the notes in flight of info files whose documents are saved and no import holds (here as
// an import's save that did not get through at once left one): kept until the next open, a repair before it took those
// documents for a killed import's debris. The note of a busy document, which its import may still drop, and that of no
// document stay for the next open, which removes the latter's info file.
TEST_F(LibraryTest, ACleanCloseLeavesNotesInFlightOnlyOfInfoFilesNoSavedDocumentHolds)
{
    const QUrl url = create();
    auto *library = open(url);
    ASSERT_TRUE(library);
    auto *saved = addDocument(*library, QStringLiteral("saved"));
    auto *busy = addDocument(*library, QStringLiteral("busy"));
    busy->setBusy(true);
    const QString debris = QStringLiteral("c0ffee00c0ffee00");
    for (auto *document : {saved, busy})
        DocumentInfo::setInfoObject(*document, QVariantMap{{QStringLiteral("info"), QVariantMap()}});
    library->saveDocument();
    DocumentInfo::noteInFlight(packagePath(), debris);
    QStringList noted = DocumentInfo::uidsInFlight(packagePath());
    noted.sort();
    QStringList all{saved->uid(), busy->uid(), debris};
    all.sort();
    ASSERT_EQ(noted, all);
    QStringList left{busy->uid(), debris};
    left.sort();
    closeAll();
    noted = DocumentInfo::uidsInFlight(packagePath());
    noted.sort();
    EXPECT_EQ(noted, left);
}

TEST_F(LibraryTest, StoredFilesNoRecordNamesAreBroughtBackNeverRemoved)
{
    const QUrl url = create();
    ASSERT_TRUE(open(url));
    closeAll();
    const QVStorage storage(packagePath());
    const QString pdfKey = QStringLiteral("0123456789abcdef0123456789abcdef.pdf");
    const QString imageKey = QStringLiteral("fedcba9876543210fedcba9876543210.png");
    const QString fifoKey = QStringLiteral("99999999999999999999999999999999.pdf");
    for (const auto &[key, bytes] :
         {std::pair(pdfKey, QByteArray("%PDF-1.4\n%%EOF\n")), std::pair(imageKey, QByteArray("\x89PNG\r\n"))}) {
        QFile file(storage.storagePathForKey(key));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(storage.storagePathForKey(fifoKey)).constData(), 0600), 0);

    FakeImportService::s_analyzed.clear();
    LibraryServices::registerMaker(LibraryServices::Role::Import, [] { return new FakeImportService; });
    auto *library = open(url);
    LibraryServices::registerMaker(LibraryServices::Role::Import, {});
    ASSERT_TRUE(library);
    const auto brought = qv::fetch(*library->moc(), DocumentEntity::entityName(),
                                   QVPredicate::parse(QStringLiteral("documentFile.storage.uid == %@"), {pdfKey}));
    ASSERT_TRUE(brought && brought->size() == 1);
    auto *document = static_cast<DocumentEntity *>(brought->first());
    EXPECT_TRUE(document->isBusy()) << "analysed as an import that stored its PDF and was cut off";
    EXPECT_TRUE(document->value(QStringLiteral("importGroupDate")).toDateTime().isValid())
        << "among the recent imports";
    EXPECT_EQ(DocumentFiles::pdfFilePath(*document), storage.storagePathForKey(pdfKey));
    EXPECT_EQ(library->pendingReanalysis(), QList<QVManagedObjectID>{document->objectID()});
    library->makeWindowControllers();
    EXPECT_EQ(FakeImportService::s_analyzed, QList<QVManagedObjectID>{document->objectID()});

    const QStringList aside = QDir(packagePath()).entryList({QStringLiteral("Recovered Files *")}, QDir::Dirs);
    ASSERT_EQ(aside.size(), 1);
    const QDir kept(packagePath() + QLatin1Char('/') + aside.first());
    EXPECT_EQ(kept.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{fifoKey, imageKey}));
    EXPECT_EQ(QDir(storage.storageFolder()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList{pdfKey});
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_TRUE(m_presenter.alerts[0].informativeText.startsWith(u"1 stored PDF document that"_s));
    EXPECT_TRUE(m_presenter.alerts[0].informativeText.contains(aside.first()));
    closeAll();

    m_presenter.alerts.clear();
    ASSERT_TRUE(open(url));
    EXPECT_TRUE(m_presenter.alerts.isEmpty()) << "brought back once";
    EXPECT_EQ(countIn(*open(url), DocumentEntity::entityName()), 1);
}

// Stored files whose names are not UTF-8 (copied in from an old disk or archive) are handled like any other: the PDF
// is a document again under a key of its own, the other file goes aside under its very bytes. Listed as text, both
// were neither brought back nor moved.
TEST_F(LibraryTest, StoredFilesWhoseNamesAreNotUtf8AreBroughtBackOrKeptAside)
{
    const QUrl url = create();
    ASSERT_TRUE(open(url));
    closeAll();
    const QByteArray folder = QFile::encodeName(QVStorage(packagePath()).storageFolder()) + '/';
    const QByteArray pdfName = "Rechnung M\xfcller.pdf";
    const QByteArray otherName = "Quittung M\xfcller.png";
    for (const auto &[name, bytes] :
         {std::pair(pdfName, QByteArray("%PDF-1.4\n%%EOF\n")), std::pair(otherName, QByteArray("\x89PNG\r\n"))}) {
        const int fd = ::open((folder + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    }
    auto *library = open(url);
    ASSERT_TRUE(library);
    EXPECT_EQ(countIn(*library, DocumentEntity::entityName()), 1) << "the PDF is a document again";
    const auto documents = qv::fetchAll(*library->moc(), DocumentEntity::entityName());
    ASSERT_TRUE(documents && documents->size() == 1);
    const QString pdf = DocumentFiles::pdfFilePath(*static_cast<DocumentEntity *>(documents->first()));
    EXPECT_FALSE(pdf.isEmpty()) << "its file under the record's own key";
    EXPECT_EQ(::access((folder + pdfName).constData(), F_OK), -1);
    const QStringList aside = QDir(packagePath()).entryList({QStringLiteral("Recovered Files *")}, QDir::Dirs);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(::access((QFile::encodeName(packagePath() + u'/' + aside.first()) + '/' + otherName).constData(), F_OK),
              0)
        << "kept aside under its own bytes";
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_TRUE(m_presenter.alerts[0].informativeText.contains(aside.first()));
}

// Stored files whose records go: with the Trash emptied, an import undone, an edit that let go of its file. Each
// goes once nothing can bring its record back (the close, or the next open after a kill); a record put back by
// Undo keeps its file.
TEST_F(LibraryTest, AStoredFileWhoseRecordWentGoesOnceNoUndoCanBringItBack)
{
    const QUrl url = create();
    auto *library = open(url);
    ASSERT_TRUE(library);
    auto *moc = library->moc();
    const QVStorage storage(packagePath());
    auto *document = addDocument(*library, QStringLiteral("edited"));
    auto *first = attachStorage(*document);
    FileEntity *file = document->documentFile();
    ASSERT_TRUE(storage.writeFile(first->uid(), "%PDF-1.4 first").error.isNull());
    library->saveDocument();
    library->undoManager()->removeAllActions();
    const QString firstPath = storage.storagePathForKey(first->uid());

    // Imports taken back with Undo: nothing but the deletion of their records tells that their files are let go of.
    // The one redone keeps its files.
    const auto undoneImport = [&](const QString &name) {
        library->undoManager()->beginUndoGrouping();
        auto *imported = addDocument(*library, name);
        auto *importedStorage = attachStorage(*imported);
        DocumentInfo::setInfoObject(*imported, QVariantMap{{u"info"_s, QVariantMap{{u"text"_s, name}}}});
        const QStringList paths{storage.storagePathForKey(importedStorage->uid()),
                                DocumentInfo::infoFilePath(*imported)};
        QFile importedData(paths.first());
        EXPECT_TRUE(importedData.open(QIODevice::WriteOnly));
        importedData.write("%PDF-1.4 imported");
        importedData.close();
        moc->processPendingChanges();
        library->undoManager()->endUndoGrouping();
        library->saveDocument();
        DocumentInfo::settle(packagePath(), imported->uid()); // as an import does once its record is saved
        library->undoManager()->undo();
        library->saveDocument();
        return paths;
    };
    const QStringList redone = undoneImport(u"redone import"_s);
    library->undoManager()->redo();
    library->saveDocument();
    const QStringList undone = undoneImport(u"undone import"_s);
    const QString importedPath = undone.first();

    // An edit as the page view makes one: a new file and record, the old record let go of, one step for Undo.
    const auto edit = [&](const QString &bytes) {
        library->undoManager()->beginUndoGrouping();
        auto *next = FileStorageEntity::make(*moc);
        EXPECT_TRUE(storage.writeFile(next->uid(), bytes.toUtf8()).error.isNull());
        library->noteEditedStoredFile(next->uid(), QVStorage::InFlight::Written);
        library->noteEditedStoredFile(file->storage()->uid(), QVStorage::InFlight::Replaced);
        file->setStorage(next);
        moc->processPendingChanges();
        library->undoManager()->endUndoGrouping();
        library->saveDocument();
        return storage.storagePathForKey(next->uid());
    };
    const QString second = edit(u"%PDF-1.4 second"_s);
    const QString third = edit(u"%PDF-1.4 third"_s);
    library->undoManager()->undo();
    library->saveDocument();
    EXPECT_EQ(DocumentFiles::pdfFilePath(*document), second);
    for (const QString &path : {firstPath, second, third})
        EXPECT_TRUE(QFile::exists(path)) << "Undo and Redo may still want each";
    closeAll();

    for (const QString &path : undone)
        EXPECT_FALSE(QFile::exists(path)) << "the undone import's file: " << path.toStdString();
    for (const QString &path : redone)
        EXPECT_TRUE(QFile::exists(path)) << "the redone import's file: " << path.toStdString();
    EXPECT_FALSE(QFile::exists(firstPath));
    EXPECT_TRUE(QFile::exists(second));
    EXPECT_FALSE(QFile::exists(third)) << "the undone edit's file";
    EXPECT_TRUE(QVStorage::keysInFlight(packagePath()).isEmpty());
    library = open(url);
    ASSERT_TRUE(library);
    EXPECT_EQ(countIn(*library, FileStorageEntity::entityName()), 2) << "no record left of what the edits let go of";
    EXPECT_TRUE(m_presenter.alerts.isEmpty()) << "nothing was taken for a lost document";

    // The same after a kill: the edit saved, the close never came; what the library noted is on disk. The package
    // is copied as the kill left it, with a consistent copy of its store.
    moc = library->moc();
    document = static_cast<DocumentEntity *>(
        qv::fetch(*moc, DocumentEntity::entityName(), QVPredicate::parse(u"name == 'edited'"_s))->first());
    file = document->documentFile();
    const QString fourth = edit(u"%PDF-1.4 fourth"_s);
    const QStringList undoneBeforeTheKill = undoneImport(u"undone before the kill"_s);
    const QString killed = m_dir.filePath(u"Killed.ordalo"_s);
    int status = -1;
    testsupport::runCommand(u"cp"_s, {u"-a"_s, packagePath(), killed}, &status);
    ASSERT_EQ(status, 0);
    for (const QString &name : QDir(killed).entryList({u"Database.sqlite*"_s}, QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::remove(killed + u'/' + name));
    QString why;
    ASSERT_TRUE(StoreFile::snapshot(packagePath() + u"/Database.sqlite"_s, killed + u"/Database.sqlite"_s, &why))
        << why.toStdString();
    closeAll();
    library = open(QUrl::fromLocalFile(killed));
    ASSERT_TRUE(library);
    const QVStorage after(killed);
    EXPECT_FALSE(QFile::exists(after.storagePathForKey(QFileInfo(second).fileName())));
    EXPECT_TRUE(QFile::exists(after.storagePathForKey(QFileInfo(fourth).fileName())));
    for (const QString &path : undoneBeforeTheKill)
        EXPECT_FALSE(QFile::exists(killed + u'/' + QDir(packagePath()).relativeFilePath(path))) << path.toStdString();
    EXPECT_TRUE(DocumentInfo::uidsInFlight(killed).isEmpty());
    EXPECT_EQ(countIn(*library, FileStorageEntity::entityName()), 2);
    EXPECT_TRUE(QVStorage::keysInFlight(killed).isEmpty());
    EXPECT_TRUE(m_presenter.alerts.isEmpty());
}

TEST_F(LibraryTest, EmptyingTheTrashDeletesTheDocumentsWithTheirFilesAfterTheSave)
{
    const QUrl url = create();
    auto *library = open(url);
    ASSERT_TRUE(library);
    auto *moc = library->moc();
    const QVStorage storage(packagePath());
    auto storedDocument = [&](const QString &name, bool trashed) {
        auto *document = addDocument(*library, name);
        auto *file = static_cast<FileEntity *>(moc->insertObject(FileEntity::entityName()));
        auto *stored = FileStorageEntity::make(*moc);
        file->setStorage(stored);
        document->setToOne(QStringLiteral("documentFile"), file);
        document->setArchived(trashed);
        QFile data(storage.storagePathForKey(stored->uid()));
        EXPECT_TRUE(data.open(QIODevice::WriteOnly));
        data.write("%PDF-1.4");
        DocumentInfo::setInfoObject(*document, QVariantMap{{QStringLiteral("info"), QVariantMap()}});
        return std::make_pair(storage.storagePathForKey(stored->uid()), DocumentInfo::infoFilePath(*document));
    };
    const auto trashed = storedDocument(QStringLiteral("trashed"), true);
    const auto kept = storedDocument(QStringLiteral("kept"), false);
    library->saveDocument();
    ASSERT_TRUE(QFile::exists(trashed.first) && QFile::exists(trashed.second));

    bool finished = false, deleted = true;
    auto run = [&](const QString &answer) {
        finished = false;
        m_presenter.answers = {answer};
        library->doEmptyTrash([&](bool result) {
            deleted = result;
            finished = true;
        });
        ASSERT_TRUE(testsupport::waitUntil([&] { return finished; }));
    };
    run(QStringLiteral("Cancel"));
    EXPECT_FALSE(deleted);
    EXPECT_EQ(countIn(*library, DocumentEntity::entityName()), 2);
    EXPECT_TRUE(QFile::exists(trashed.first));

    run(QStringLiteral("Delete"));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(m_presenter.alerts.last().buttons, (QStringList{QStringLiteral("Delete"), QStringLiteral("Cancel")}));
    EXPECT_EQ(
        m_presenter.alerts.last().informativeText,
        QStringLiteral("Continuing will also delete the corresponding file copies. This operation is not undoable"));
    EXPECT_EQ(countIn(*library, DocumentEntity::entityName()), 1);
    EXPECT_FALSE(library->moc()->hasChanges()) << "saved at once";
    EXPECT_FALSE(library->undoManager()->canUndo());
    EXPECT_FALSE(QFile::exists(trashed.first));
    EXPECT_FALSE(QFile::exists(trashed.second));
    EXPECT_TRUE(QFile::exists(kept.first));
    EXPECT_TRUE(QFile::exists(kept.second));
}

class RecordingService : public QVOrdaloUtil {
public:
    explicit RecordingService(QString name) : m_name(std::move(name)) {}
    ~RecordingService() override { releaseLibrary(); }
    static inline QStringList s_events;

protected:
    void addObservers() override { s_events.append(QStringLiteral("bind ") + m_name); }
    void removeObservers() override { s_events.append(QStringLiteral("unbind ") + m_name); }

private:
    QString m_name;
};

class RecordingImport : public LibraryImportService {
public:
    ~RecordingImport() override { releaseLibrary(); }

protected:
    void addObservers() override { RecordingService::s_events.append(QStringLiteral("bind import")); }
    void removeObservers() override { RecordingService::s_events.append(QStringLiteral("unbind import")); }
    void stopForClose(std::function<void()> completion) override
    {
        RecordingService::s_events.append(QStringLiteral("stop import"));
        completion();
    }
};

TEST_F(LibraryTest, ServicesAreBoundInOrderAtLoadAndReleasedInTheClosingOrder)
{
    using Role = LibraryServices::Role;
    const QList<QPair<Role, QString>> roles = {{Role::Exchange, QStringLiteral("exchange")},
                                               {Role::Report, QStringLiteral("report")},
                                               {Role::Export, QStringLiteral("export")},
                                               {Role::Sources, QStringLiteral("sources")}};
    for (const auto &[role, name] : roles)
        LibraryServices::registerMaker(role, [name = name] { return new RecordingService(name); });
    LibraryServices::registerMaker(Role::Import, [] { return new RecordingImport; });
    RecordingService::s_events.clear();
    auto *library = open(create());
    for (const auto &[role, name] : roles)
        LibraryServices::registerMaker(role, {});
    LibraryServices::registerMaker(Role::Import, {});
    ASSERT_TRUE(library);
    EXPECT_EQ(RecordingService::s_events, (QStringList{u"bind exchange"_s, u"bind import"_s, u"bind report"_s,
                                                       u"bind export"_s, u"bind sources"_s}));
    RecordingService::s_events.clear();
    closeAll();
    EXPECT_EQ(RecordingService::s_events, (QStringList{u"unbind sources"_s, u"stop import"_s, u"unbind import"_s,
                                                       u"unbind exchange"_s, u"unbind report"_s, u"unbind export"_s}));
}

// An import service whose stopped work ends at once, or when `s_end` is called.
class StoppingImport : public LibraryImportService {
public:
    ~StoppingImport() override { releaseLibrary(); }
    static inline bool s_endsAtOnce = true;
    static inline std::function<void()> s_end;

protected:
    void stopForClose(std::function<void()> completion) override
    {
        if (s_endsAtOnce)
            completion();
        else
            s_end = std::move(completion);
    }
};

// Says what the close's note said, and counts the main loop's turns while it shows.
class ClosingNote : public LibraryProgressNote {
public:
    ClosingNote(QStringList &texts, std::atomic<int> &turns) : m_texts(texts)
    {
        QObject::connect(&m_turn, &QTimer::timeout, [&turns] { ++turns; });
        m_turn.start(1);
    }
    void setText(const QString &text) override { m_texts.append(text); }

private:
    QStringList &m_texts;
    QTimer m_turn;
};

// The close returns only once the import's stopped work has ended, and lets go of nothing the work reads before:
// work that ends at once ends unseen; work that goes on is waited for with the main loop turning and a note saying
// why.
TEST_F(LibraryTest, AClosingLibraryWaitsForItsStoppedImportsToEnd)
{
    LibraryServices::registerMaker(LibraryServices::Role::Import, [] { return new StoppingImport; });
    const QUrl url = create();
    for (const bool atOnce : {true, false}) {
        SCOPED_TRACE(atOnce ? "ends at once" : "goes on");
        QStringList texts;
        std::atomic<int> turns{0};
        std::atomic<bool> ended{false};
        std::atomic<bool> settingsKept{false};
        std::thread work;
        StoppingImport::s_endsAtOnce = atOnce;
        auto *library = open(url);
        ASSERT_TRUE(library);
        // The work goes on until the close has shown its note and turned the main loop a few times.
        LibraryWindowHooks::setProgressNoteFactory([&](QVLibrary *) {
            work = std::thread([&] {
                const QDeadlineTimer limit(60000);
                while (turns.load() < 3 && !limit.hasExpired())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                settingsKept = library->settings() != nullptr;
                ended = true;
                if (const auto end = std::exchange(StoppingImport::s_end, {}))
                    end();
            });
            return std::make_unique<ClosingNote>(texts, turns);
        });
        closeAll();
        LibraryWindowHooks::setProgressNoteFactory({});
        if (work.joinable())
            work.join();
        EXPECT_EQ(ended.load(), !atOnce) << "ended before the close returned";
        EXPECT_EQ(settingsKept.load(), !atOnce);
        EXPECT_EQ(texts, atOnce ? QStringList() : QStringList{u"Stopping the imports…"_s});
        EXPECT_GE(turns.load(), atOnce ? 0 : 3);
    }
    LibraryServices::registerMaker(LibraryServices::Role::Import, {});
}

} // namespace
