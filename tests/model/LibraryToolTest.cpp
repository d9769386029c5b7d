// The library command of the developer tool on real packages: create and open twice (samples once, no new
// backup), a store cut short with truncate offered for repair and honestly not recovered, and a newer-format package
// left as it was.

#include "tests/support/LibraryTestSupport.h"

#include "tests/support/PdfFixtures.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <functional>

using namespace Qt::StringLiterals;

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

    // Opens the package (by its path as given, from the test's folder) answering the alerts with the buttons given,
    // in order: what the tool said, its alerts among it. An exit status other than 0 fails the test unless the
    // library is expected to stay closed.
    QString openSaying(const QStringList &answers, const QString &path = QString(), bool staysClosed = false)
    {
        QStringList arguments{u"library"_s, u"open"_s, path.isEmpty() ? package() : path};
        for (const QString &answer : answers)
            arguments << u"--answer"_s << answer;
        QProcess open;
        open.setWorkingDirectory(m_dir.path());
        open.start(qEnvironmentVariable("ORDALO_TOOL"), arguments);
        EXPECT_TRUE(open.waitForFinished(300000));
        const QString said = QString::fromUtf8(open.readAllStandardError());
        EXPECT_EQ(open.exitCode() != 0, staysClosed) << qPrintable(said);
        return said;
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

    // Sixty one-page invoices, each of its own text.
    static QStringList invoices(const QTemporaryDir &dir)
    {
        QStringList files;
        for (int i = 1; i <= 60; ++i) {
            const QString path = dir.filePath(u"invoice-%1.pdf"_s.arg(i));
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(
                pdffixture::makePdf({{595, 842, 0, {}, {{u"Invoice %1 total %2.50 EUR"_s.arg(i).arg(10 + i)}}}}));
            files.append(path);
        }
        return files;
    }
    // Twelve documents, then this build's backup of them at the next open, then the rest. The package is made once a
    // process for each number of invoices and copied from then on (each test changes only its copy): the imports
    // were most of this file's time under the sanitizers.
    void importInTwo(const QStringList &files)
    {
        static QTemporaryDir s_made;
        const QString made = s_made.filePath(QString::number(files.size()));
        int status = -1;
        if (QFileInfo::exists(made)) {
            testsupport::runCommand(u"cp"_s, {u"-a"_s, made, package()}, &status);
            ASSERT_EQ(status, 0);
            return;
        }
        tool(QStringList{u"import"_s, package()} + files.mid(0, 12), &status);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(openSummary().value(u"documents"_s).toInt(), 12);
        tool(QStringList{u"import"_s, package()} + files.mid(12), &status);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(openSummary().value(u"documents"_s).toInt(), files.size());
        testsupport::runCommand(u"cp"_s, {u"-a"_s, package(), made}, &status);
        ASSERT_EQ(status, 0);
    }
    static QStringList sql(const QString &store, const QString &statement)
    {
        int status = -1;
        const QByteArray out = testsupport::runCommand(u"sqlite3"_s, {store, statement}, &status);
        EXPECT_EQ(status, 0) << statement.toStdString();
        return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
    }
    // Cut at the middle leaf page of the documents' table: what lies there and after it is gone.
    static void cutInTheMiddle(const QString &store)
    {
        const QStringList leaves = sql(store, u"SELECT pageno FROM dbstat WHERE name = 'DocumentEntity' AND "
                                              "pagetype = 'leaf' ORDER BY pageno"_s);
        ASSERT_GE(leaves.size(), 2);
        const qint64 pageSize = sql(store, u"PRAGMA page_size"_s).value(0).toLongLong();
        ASSERT_TRUE(QFile::resize(store, (leaves.at(leaves.size() / 2).toLongLong() - 1) * pageSize));
    }

    // The partial repair's question: what was read and lost, and what the backup holds and lacks.
    static const QRegularExpression &lossCount()
    {
        static const QRegularExpression s_count(u"Only (\\d+) of (?:at least |the )?\\d+ documents could be read from "
                                                "the damaged database; (?:at least )?(\\d+) (?:is|are) lost"_s);
        return s_count;
    }
    static const QRegularExpression &backupCount()
    {
        static const QRegularExpression s_backup(
            u"The backup of .* holds (\\d+) documents?; .*(?:At least (\\d+) documents? of the library (?:is|are)|"
            "No document of the library is known to be) missing from it"_s);
        return s_backup;
    }

    // Zeroes the documents' leaf pages in key order after the first that hold `kept` rows: a read of the table in key
    // order gets those rows and stops there, however the pages lie in the file and however many rows a page holds.
    static void zeroTheLeavesAfter(const QString &store, qint64 kept)
    {
        const QStringList leaves = sql(store, u"SELECT pageno, ncell FROM dbstat WHERE name = 'DocumentEntity' AND "
                                              "pagetype = 'leaf' ORDER BY path"_s);
        const qint64 pageSize = sql(store, u"PRAGMA page_size"_s).value(0).toLongLong();
        QFile file(store);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        qint64 rows = 0;
        int zeroed = 0;
        for (const QString &leaf : leaves) {
            if (rows >= kept) {
                ASSERT_TRUE(file.seek((leaf.section(u'|', 0, 0).toLongLong() - 1) * pageSize));
                ASSERT_EQ(file.write(QByteArray(pageSize, '\0')), pageSize);
                ++zeroed;
            }
            rows += leaf.section(u'|', 1, 1).toLongLong();
        }
        ASSERT_GT(zeroed, 0) << "every row lies in the first pages";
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

// A library of real imports whose store is cut in the middle of its documents' table, repaired with either choice,
// or whose store is gone and is restored from the backup: the whole way a user meets it. The alert never says fewer
// documents are lost than were, every stored file is afterwards a document's again or kept in the folder the user
// is told of (none is deleted), and the library then opens as an ordinary one, sound.
TEST_F(LibraryToolTest, ARepairOrRestoreKeepsEveryStoredFileAndNeverUnderstatesTheLoss)
{
    struct Case {
        const char *name;
        bool cut; // else the store is removed
        QStringList answers;
    };
    const Case cases[] = {
        {"half a store, the recovered data", true, {u"Repair"_s, u"Use Recovered Data"_s}},
        {"half a store, the backup", true, {u"Repair"_s, u"Use Backup"_s}},
        {"no store, the backup restored", false, {u"Restore"_s}},
    };
    QTemporaryDir pdfs;
    const QStringList files = invoices(pdfs);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(package()).removeRecursively();
        ASSERT_NO_FATAL_FAILURE(importInTwo(files));
        const QString store = package() + u"/Database.sqlite"_s;
        const QStringList storedBefore = QDir(package() + u"/Documents"_s).entryList(QDir::Files, QDir::Name);
        ASSERT_EQ(storedBefore.size(), 60);
        if (c.cut) {
            ASSERT_NO_FATAL_FAILURE(cutInTheMiddle(store));
        } else {
            ASSERT_TRUE(QFile::remove(store));
        }

        QStringList arguments{u"library"_s, u"open"_s, package()};
        for (const QString &answer : c.answers)
            arguments << u"--answer"_s << answer;
        QProcess repair;
        repair.start(qEnvironmentVariable("ORDALO_TOOL"), arguments);
        ASSERT_TRUE(repair.waitForFinished(300000));
        const QString said = QString::fromUtf8(repair.readAllStandardError());
        ASSERT_EQ(repair.exitCode(), 0) << qPrintable(said);
        if (c.cut) {
            const QRegularExpressionMatch told = lossCount().match(said);
            ASSERT_TRUE(told.hasMatch()) << qPrintable(said);
            const int read = told.captured(1).toInt();
            EXPECT_LT(read, 60);
            EXPECT_GE(told.captured(2).toInt(), 60 - read) << "the alert's count is never below the true loss";
        }
        EXPECT_TRUE(said.contains(u"were brought back as documents"_s)) << qPrintable(said);

        // Every stored file is named by a record of the store, or kept aside in the folder the user was told of.
        const QStringList named = sql(store, u"SELECT uid FROM FileStorageEntity"_s);
        QStringList storedAfter;
        for (const QString &key : QDir(package() + u"/Documents"_s).entryList(QDir::Files, QDir::Name)) {
            EXPECT_TRUE(named.contains(key)) << key.toStdString();
            storedAfter.append(key);
        }
        for (const QString &folder : QDir(package()).entryList({u"Recovered Files *"_s}, QDir::Dirs)) {
            EXPECT_TRUE(said.contains(folder)) << "the user is told where";
            storedAfter += QDir(package() + u'/' + folder).entryList(QDir::Files);
        }
        storedAfter.sort();
        EXPECT_EQ(storedAfter, storedBefore) << "no stored file is deleted";
        EXPECT_EQ(sql(store, u"pragma integrity_check"_s), QStringList{u"ok"_s});

        // Afterwards an ordinary library: no question, nothing more to bring back.
        QByteArray errors;
        EXPECT_EQ(openRefused(&errors), 0) << errors.constData();
        EXPECT_FALSE(errors.contains("alert:")) << errors.constData();
        EXPECT_GE(openSummary().value(u"documents"_s).toInt(), 60) << "each document read or brought back";
    }
}

// The repair's figures and inputs on one library of real imports, its store cut in the middle of its documents: a
// stored file whose name holds a newline is one file; the info files that a lost document brought back again and
// again in killed runs left (one each time, all of its text) are one lost document; and a package named by a relative
// path that starts with "-" is repaired as any other.
TEST_F(LibraryToolTest, TheRepairCountsEachFileAndDocumentOnceWhateverThePackageIsCalled)
{
    QTemporaryDir pdfs;
    const QStringList files = invoices(pdfs);
    ASSERT_NO_FATAL_FAILURE(importInTwo(files));
    int status = -1;
    const QString store = package() + u"/Database.sqlite"_s;
    const QString last = sql(store, u"SELECT uid FROM DocumentEntity ORDER BY Z_PK DESC LIMIT 1"_s).value(0);
    ASSERT_TRUE(QFileInfo(package() + u"/Infos/"_s + last + u".plist"_s).isFile());
    ASSERT_NO_FATAL_FAILURE(cutInTheMiddle(store));
    const QString state = m_dir.filePath(u"state"_s);
    ASSERT_TRUE(QDir().rename(package(), state));

    struct Figures {
        int read = -1;
        int lost = -1;
        int unnamed = -1;
    };
    struct Case {
        const char *name;
        QString package; // relative to the working folder
        std::function<void(const QString &package)> change;
        int moreUnnamed; // stored files no record names, beyond those of the store as it is
    };
    const Case cases[] = {
        {"as it is", u"N.ordalo"_s, [](const QString &) {}, 0},
        {"a stored file whose name holds a newline", u"N.ordalo"_s,
         [](const QString &package) {
             QFile file(package + u"/Documents/two\nlines.pdf"_s);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("no record names it") > 0);
         },
         1},
        {"a lost document's info file left again by three killed runs", u"N.ordalo"_s,
         [&last](const QString &package) {
             for (const char *run : {"K1", "K2", "K3"})
                 ASSERT_TRUE(QFile::copy(package + u"/Infos/"_s + last + u".plist"_s,
                                         package + u"/Infos/"_s + last + QString::fromLatin1(run) + u".plist"_s));
         },
         0},
        {"a package named by a relative path that starts with a dash", u"-N.ordalo"_s, [](const QString &) {}, 0},
    };
    Figures first;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_dir.filePath(c.package);
        QDir(path).removeRecursively();
        testsupport::runCommand(u"cp"_s, {u"-a"_s, state, path}, &status);
        ASSERT_EQ(status, 0);
        c.change(path);
        const QString said = openSaying({u"Repair"_s, u"Use Recovered Data"_s}, c.package);
        static const QRegularExpression s_figures(
            u"Only (\\d+) of (?:at least |the )?\\d+ documents could be read from the damaged database; (?:at least )?"
            "(\\d+) (?:is|are) lost.*\\((\\d+) beside the recovered data"_s);
        const QRegularExpressionMatch told = s_figures.match(said);
        ASSERT_TRUE(told.hasMatch()) << qPrintable(said);
        const Figures figures{told.captured(1).toInt(), told.captured(2).toInt(), told.captured(3).toInt()};
        if (first.read < 0) {
            first = figures;
            EXPECT_EQ(first.read + first.lost, 60) << "each lost document counted once";
            continue;
        }
        EXPECT_EQ(figures.read, first.read);
        EXPECT_EQ(figures.lost, first.lost);
        EXPECT_EQ(figures.unnamed, first.unnamed + c.moreUnnamed);
    }
}

// A partial repair's choice declined is offered again at the next open, as a restore of what the repair kept, with the
// same count: the info files a killed import left (written and noted in flight before its record was saved, here
// those of three invoices no record of the library names) are debris to either question, never documents lost, and
// the open after the choice removes them. An info file whose note a kill left after its document's record was saved
// (here five of the documents the backup of twelve lacks, read by the repair) is that document's: the backup
// lacks it (it was counted short by them).
TEST_F(LibraryToolTest, APartialRepairDeclinedAndOfferedAgainCountsEachDocumentOnce)
{
    QTemporaryDir pdfs;
    const QStringList files = invoices(pdfs);
    ASSERT_NO_FATAL_FAILURE(importInTwo(files.mid(0, 57)));
    // The debris: the info files of three imports whose records never reached the store, noted in flight.
    const QString elsewhere = m_dir.filePath(u"Elsewhere.ordalo"_s);
    int status = -1;
    tool(QStringList{u"import"_s, elsewhere} + files.mid(57), &status);
    ASSERT_EQ(status, 0);
    const QStringList debris = QDir(elsewhere + u"/Infos"_s).entryList({u"*.plist"_s}, QDir::Files);
    ASSERT_EQ(debris.size(), 3);
    ASSERT_TRUE(QDir().mkpath(package() + u"/.ordalo-in-flight/Infos"_s));
    for (const QString &name : debris) {
        ASSERT_TRUE(QFile::copy(elsewhere + u"/Infos/"_s + name, package() + u"/Infos/"_s + name));
        QFile note(package() + u"/.ordalo-in-flight/Infos/"_s + name);
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    }
    ASSERT_NO_FATAL_FAILURE(zeroTheLeavesAfter(package() + u"/Database.sqlite"_s, 17));
    // Of the documents the damage left readable, five the backup lacks (the first twelve it holds). A cut of the file
    // at a page leaves as many as lie in key order before the first page it removes, none of these in some runs.
    int readStatus = -1;
    const QStringList saved =
        QString::fromUtf8(testsupport::runCommand(u"sqlite3"_s,
                                                  {u"-readonly"_s, package() + u"/Database.sqlite"_s,
                                                   u"PRAGMA writable_schema = ON; SELECT uid FROM DocumentEntity NOT "
                                                   "INDEXED LIMIT 5 OFFSET 12"_s},
                                                  &readStatus))
            .split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(saved.size(), 5);
    for (const QString &uid : saved) {
        QFile note(package() + u"/.ordalo-in-flight/Infos/"_s + uid + u".plist"_s);
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    }

    for (const QStringList &answers :
         {QStringList{u"Repair"_s, u"Cancel"_s}, QStringList{u"Restore"_s, u"Use Recovered Data"_s}}) {
        SCOPED_TRACE(answers.join(u", "_s).toStdString());
        const QString said = openSaying(answers, QString(), answers.last() == u"Cancel"_s);
        const QRegularExpressionMatch told = lossCount().match(said);
        ASSERT_TRUE(told.hasMatch()) << qPrintable(said);
        EXPECT_EQ(told.captured(1).toInt() + told.captured(2).toInt(), 57) << qPrintable(said);
        const QRegularExpressionMatch backup = backupCount().match(said);
        ASSERT_TRUE(backup.hasMatch()) << qPrintable(said);
        EXPECT_EQ(backup.captured(1).toInt(), 12);
        EXPECT_EQ(backup.captured(2).toInt(), 45) << "what the backup lacks: " << qPrintable(said);
    }
    for (const QString &name : debris)
        EXPECT_FALSE(QFileInfo::exists(package() + u"/Infos/"_s + name)) << "debris removed by the open";
}

// The info files of saved documents written again later (here by an import that meets every invoice as a duplicate
// and marks its document so) are their documents': where the cut left none of their records, the question counts each
// of them lost, once, in what the recovered data lacks and in what the backup of twelve lacks. Each such write left its
// note in flight until the next open, and the repair left those documents out of both counts as a killed import's
// debris.
TEST_F(LibraryToolTest, SavedDocumentsWhoseInfoFilesWereWrittenAgainAreCountedLost)
{
    QTemporaryDir pdfs;
    const QStringList files = invoices(pdfs);
    ASSERT_NO_FATAL_FAILURE(importInTwo(files));
    const QString infos = package() + u"/Infos"_s;
    QHash<QString, QDateTime> written;
    for (const QFileInfo &info : QDir(infos).entryInfoList({u"*.plist"_s}, QDir::Files))
        written.insert(info.fileName(), info.lastModified());
    int status = -1;
    tool(QStringList{u"import"_s, package()} + files, &status);
    ASSERT_EQ(status, 0);
    int rewritten = 0;
    for (const QFileInfo &info : QDir(infos).entryInfoList({u"*.plist"_s}, QDir::Files))
        rewritten += written.contains(info.fileName()) && info.lastModified() != written.value(info.fileName());
    ASSERT_EQ(rewritten, 60) << "every info file written again";
    ASSERT_NO_FATAL_FAILURE(cutInTheMiddle(package() + u"/Database.sqlite"_s));

    const QString said = openSaying({u"Repair"_s, u"Use Recovered Data"_s});
    const QRegularExpressionMatch told = lossCount().match(said);
    ASSERT_TRUE(told.hasMatch()) << qPrintable(said);
    EXPECT_LT(told.captured(1).toInt(), 60);
    EXPECT_EQ(told.captured(1).toInt() + told.captured(2).toInt(), 60) << qPrintable(said);
    const QRegularExpressionMatch backup = backupCount().match(said);
    ASSERT_TRUE(backup.hasMatch()) << qPrintable(said);
    EXPECT_EQ(backup.captured(1).toInt(), 12);
    EXPECT_EQ(backup.captured(2).toInt(), 48) << "what the backup lacks: " << qPrintable(said);
}

// What either choice of a partial repair loses is what the user is told: the backup's lack is counted as the
// recovered data's loss is (a backup of the first twelve lacks the other 48; one taken after all 60 lacks none), and a
// document whose record was read without its text (its row apart lost on a damaged page) has its text again, from
// the info file the import wrote beside it.
TEST_F(LibraryToolTest, EitherChoiceOfAPartialRepairLosesWhatTheUserIsToldAndNoTextTheInfoFilesHold)
{
    struct Case {
        const char *name;
        bool backupOfTwelve; // else of all 60
        bool cut;            // the store cut in the middle of its documents, else a page of their texts zeroed
        QString answer;
    };
    const Case cases[] = {
        {"a backup of twelve, cut", true, true, u"Use Backup"_s},
        {"a backup of all, cut", false, true, u"Use Backup"_s},
        {"a page of texts zeroed, the recovered data", true, false, u"Use Recovered Data"_s},
    };
    QTemporaryDir pdfs;
    const QStringList files = invoices(pdfs);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(package()).removeRecursively();
        int status = -1;
        if (c.backupOfTwelve) {
            ASSERT_NO_FATAL_FAILURE(importInTwo(files));
        } else {
            tool(QStringList{u"import"_s, package()} + files, &status);
            ASSERT_EQ(status, 0);
            ASSERT_EQ(openSummary().value(u"documents"_s).toInt(), 60);
        }
        const QString store = package() + u"/Database.sqlite"_s;
        if (c.cut) {
            ASSERT_NO_FATAL_FAILURE(cutInTheMiddle(store));
        } else {
            const qint64 page = sql(store, u"SELECT pageno FROM dbstat WHERE name = 'Z_APART_DocumentEntity' AND "
                                           "pagetype = 'leaf' ORDER BY pageno LIMIT 1"_s)
                                    .value(0)
                                    .toLongLong();
            const qint64 pageSize = sql(store, u"PRAGMA page_size"_s).value(0).toLongLong();
            ASSERT_GT(page, 1);
            QFile file(store);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.seek((page - 1) * pageSize));
            ASSERT_EQ(file.write(QByteArray(pageSize, '\0')), pageSize);
        }
        const QString said = openSaying({u"Repair"_s, c.answer});
        const QRegularExpressionMatch told = backupCount().match(said);
        ASSERT_TRUE(told.hasMatch()) << qPrintable(said);
        EXPECT_EQ(told.captured(1).toInt(), c.backupOfTwelve ? 12 : 60);
        EXPECT_EQ(told.captured(2).toInt(), c.backupOfTwelve ? 48 : 0) << "what the backup lacks";

        // Every document is there, read or brought back (whose analysis gives it its text at the program's open), and
        // every one read has its text.
        EXPECT_EQ(sql(store, u"SELECT count(*) FROM DocumentEntity"_s), QStringList{u"60"_s});
        if (!c.cut) {
            EXPECT_EQ(sql(store,
                          u"SELECT count(DISTINCT a.content) FROM DocumentEntity d JOIN Z_APART_DocumentEntity a "
                          "ON a.Z_PK = d.Z_PK WHERE a.content LIKE 'Invoice %'"_s),
                      QStringList{u"60"_s})
                << qPrintable(said);
        }
    }
}

// A backup offered beside a partial salvage is checked whole only once it is chosen. One whose pages all read but
// whose index disagrees with its rows is offered (the question is put from a read of its schema and its count) and
// fails that check: chosen, it is not put in place; the user is told, and the question comes again without it.
// Cancelled then, the library stays closed and the next open offers both again; the recovered data chosen then opens
// it with every document. The backup stays as it was.
TEST_F(LibraryToolTest, ABackupThatFailsTheFullCheckWhenChosenIsToldAndNeverPutInPlace)
{
    QTemporaryDir pdfs;
    ASSERT_NO_FATAL_FAILURE(importInTwo(invoices(pdfs)));
    const QStringList backups = QDir(package() + u"/Backup"_s).entryList({u"Database*.sqlite"_s}, QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    const QString backup = package() + u"/Backup/"_s + backups.first();
    sql(backup, u"PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = replace(sql, '(\"title\")', "
                "'(\"source\")') WHERE name = 'Z_I_DocumentEntity_title'"_s);
    ASSERT_NE(sql(backup, u"PRAGMA integrity_check"_s).value(0), u"ok"_s);
    const auto hash = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                              : QByteArray();
    };
    const QByteArray backupBefore = hash(backup);
    const QString store = package() + u"/Database.sqlite"_s;
    ASSERT_NO_FATAL_FAILURE(cutInTheMiddle(store));

    const QStringList rounds[] = {{u"Repair"_s, u"Use Backup"_s, u"OK"_s, u"Cancel"_s},
                                  {u"Restore"_s, u"Use Backup"_s, u"OK"_s, u"Use Recovered Data"_s}};
    for (const QStringList &answers : rounds) {
        SCOPED_TRACE(answers.join(u", "_s).toStdString());
        const bool opens = answers.last() != u"Cancel"_s;
        const QString said = openSaying(answers, QString(), !opens);
        QStringList questions;
        for (const QString &line : said.split(u'\n'))
            if (line.startsWith(u"alert: Only part of the database could be recovered"_s))
                questions.append(line);
        ASSERT_EQ(questions.size(), 2) << qPrintable(said);
        EXPECT_TRUE(questions[0].contains(u"Use Backup"_s)) << qPrintable(questions[0]);
        EXPECT_FALSE(questions[1].contains(u"Use Backup"_s)) << "asked again without it: " << qPrintable(questions[1]);
        EXPECT_TRUE(said.contains(u"alert: The backup could not be used — The backup of "_s)) << qPrintable(said);
        EXPECT_EQ(hash(backup), backupBefore) << "the backup is left as it was";
        EXPECT_EQ(QFileInfo::exists(store), opens);
    }
    EXPECT_EQ(sql(store, u"pragma integrity_check"_s), QStringList{u"ok"_s});
    EXPECT_GE(openSummary().value(u"documents"_s).toInt(), 60) << "each document read or brought back";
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

// An export that could not write one document's file said "exported 4 documents": it counts what it wrote, and the
// missing file is named and in the exit status.
TEST_F(LibraryToolTest, AnExportCountsTheDocumentsItWroteAndNotOneWhoseFileIsMissing)
{
    int status = -1;
    tool({QStringLiteral("export-fixture"), package(), QStringLiteral("--count"), QStringLiteral("4")}, &status);
    ASSERT_EQ(status, 0);
    const QString documents = package() + QStringLiteral("/Documents");
    const QStringList stored = QDir(documents).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(stored.size(), 4);
    ASSERT_TRUE(QFile::remove(documents + QLatin1Char('/') + stored.first()));
    const QString out = m_dir.filePath(QStringLiteral("out"));
    const QByteArray said =
        tool({QStringLiteral("export"), package(), QStringLiteral("--all"), QStringLiteral("--pdf"), out}, &status);
    EXPECT_EQ(status, 2) << said.constData();
    EXPECT_TRUE(said.contains("exported 3 of 4 documents")) << said.constData();
    int written = 0;
    for (QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++written;
    EXPECT_EQ(written, 3);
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
