#pragma once
// A library package from elsewhere as an attacker makes it, for the tests that open, repair and restore it (through
// the developer tool and through the program): a link, a file, a folder or a FIFO at a name the program lists,
// writes, moves or removes inside a package, links made in advance at the names the program makes at run time
// (folders named by the second), or journals made by hand that name a file, pointing at two sentinel folders: one
// beside the package and one above it, whose every file's digest must stay as it was.
//
//   <root>/above/            sentinel above the package's folder
//   <root>/lib/beside/       sentinel beside the package
//   <root>/lib/Hostile.ordalo
//
// The packages start from four states made once with the developer tool (ORDALO_TOOL): sound (opened), its store
// cut in the middle of its documents (repaired, either answer), its store gone beside the backup (restored), and
// cut with code in its schema (repaired, either answer).

#include "tests/support/ForeignJournal.h"
#include "tests/support/LibraryTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace hostile {

using namespace Qt::StringLiterals;

// What stands at a fixed name: a link to a sentinel beside or above the package, or something of the wrong kind.
enum class Plant { LinkBeside, LinkAbove, File, Folder, Fifo };

// A fixed name with something foreign at it: the library is refused with a message that names it and says what it is.
struct FixedName {
    const char *name;
    Plant plant;
    const char *says;
};
inline const FixedName kFixedNames[] = {
    {"Database.sqlite", Plant::LinkBeside, "is a symbolic link"},
    {"Database.sqlite", Plant::Folder, "is a folder, not a file"},
    {"Database.sqlite-wal", Plant::LinkAbove, "is a symbolic link"},
    {"Database.sqlite-journal", Plant::LinkBeside, "is a symbolic link"},
    {"Settings.plist", Plant::LinkAbove, "is a symbolic link"},
    {"Settings.plist", Plant::Fifo, "is neither a file nor a folder"},
    {"PendingImports.json", Plant::LinkBeside, "is a symbolic link"},
    {".ordalo-lock", Plant::LinkBeside, "is a symbolic link"},
    {"info.json", Plant::LinkAbove, "is a symbolic link"},
    {"Documents", Plant::LinkBeside, "is a symbolic link"},
    {"Documents", Plant::File, "is a file, not a folder"},
    {"Infos", Plant::LinkAbove, "is a symbolic link"},
    {"Backup", Plant::LinkBeside, "is a symbolic link"},
    {"Backup", Plant::File, "is a file, not a folder"},
    {"Backup/Database-1.sqlite", Plant::LinkBeside, "is a symbolic link"},
    {"Backup/Database-1.sqlite-journal", Plant::Fifo, "is neither a file nor a folder"},
    {".ordalo-in-flight", Plant::LinkAbove, "is a symbolic link"},
    {".ordalo-in-flight/Infos", Plant::LinkBeside, "is a symbolic link"},
    {".ordalo-in-flight/Infos", Plant::File, "is a file, not a folder"},
};

// How a package is met: its state and the answers the user gives to the alerts.
struct Road {
    const char *name;
    const char *state; // "sound", "damaged", "missing"
    QStringList answers;
    bool repairs; // the store is replaced: a "Damaged …" folder keeps the old one
};
inline const QList<Road> &roads()
{
    static const QList<Road> s_roads{
        {"opened", "sound", {}, false},
        {"repaired, recovered data", "damaged", {u"Repair"_s, u"Use Recovered Data"_s}, true},
        {"repaired, backup", "damaged", {u"Repair"_s, u"Use Backup"_s}, true},
        {"restored", "missing", {u"Restore"_s}, false},
    };
    return s_roads;
}

// The names the program makes at run time inside a package, one link each made in advance for every second of the
// next two minutes; and in "Documents" a file no record names that is no PDF (moved aside into the first) and a link
// (left as it is).
inline const QStringList kMadeUpFolders{u"Recovered Files"_s, u"Damaged"_s};
inline const QString kAside = u"evil.desktop"_s;
inline const QString kStoredLink = u"passwd.pdf"_s;

class Scene {
public:
    Scene()
    {
        EXPECT_TRUE(QDir().mkpath(above()) && QDir().mkpath(beside()));
        // Files a link would reach: stores, settings, a document, hidden ones, one folder deeper.
        for (const QString &sentinel : {above(), beside()}) {
            for (const auto &[name, bytes] :
                 {std::pair(u"Database.sqlite"_s, QByteArray("SQLite format 3\0 of another library", 35)),
                  std::pair(u"victim.plist"_s, QByteArray("<plist>keep me</plist>")),
                  std::pair(u"thesis.txt"_s, QByteArray("years of work")),
                  std::pair(u".hidden"_s, QByteArray("hidden")),
                  std::pair(u"Infos/A.plist"_s, QByteArray("another library's info"))}) {
                QDir().mkpath(QFileInfo(sentinel + u'/' + name).absolutePath());
                QFile file(sentinel + u'/' + name);
                EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
            }
        }
        m_sentinels = sentinels();
    }

    QString above() const { return m_dir.filePath(u"above"_s); }
    QString beside() const { return m_dir.filePath(u"lib/beside"_s); }
    QString package() const { return m_dir.filePath(u"lib/Hostile.ordalo"_s); }
    // Both sentinels, every file with its digest.
    QMap<QString, QByteArray> sentinels() const
    {
        QMap<QString, QByteArray> both;
        for (const QString &sentinel : {above(), beside()}) {
            const auto digest = librarytest::folderDigest(sentinel);
            for (auto it = digest.cbegin(); it != digest.cend(); ++it)
                both.insert(QFileInfo(sentinel).fileName() + u'/' + it.key(), it.value());
        }
        return both;
    }
    // Whether the sentinels are as they were made.
    bool sentinelsUnchanged() const { return sentinels() == m_sentinels; }

    // The package fresh from the state, with nothing planted yet.
    void reset(const QString &state) const
    {
        QDir(package()).removeRecursively();
        int status = -1;
        testsupport::runCommand(u"cp"_s, {u"-a"_s, states().filePath(state), package()}, &status);
        EXPECT_EQ(status, 0);
    }

    // A link at the name inside the package to the sentinel (relative, as a package carries it), or a thing of the
    // wrong kind; what was at the name goes first.
    void plant(const QString &name, Plant plant) const
    {
        const QString path = package() + u'/' + name;
        QFile::remove(path);
        QDir(path).removeRecursively();
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QString up = QStringLiteral("../").repeated(int(name.count(u'/')) + 1);
        const QString file =
            name.startsWith(u"Database"_s) || name.contains(u"/Database"_s) ? u"Database.sqlite"_s : u"victim.plist"_s;
        const bool folder = !name.contains(u'.') || name.startsWith(u".ordalo-in-flight"_s);
        switch (plant) {
        case Plant::LinkBeside:
            ASSERT_TRUE(QFile::link(up + u"beside"_s + (folder ? QString() : u'/' + file), path));
            break;
        case Plant::LinkAbove:
            ASSERT_TRUE(QFile::link(up + u"../above"_s + (folder ? QString() : u'/' + file), path));
            break;
        case Plant::File: {
            QFile planted(path);
            ASSERT_TRUE(planted.open(QIODevice::WriteOnly) && planted.write("planted") == 7);
            break;
        }
        case Plant::Folder:
            ASSERT_TRUE(QDir().mkpath(path));
            break;
        case Plant::Fifo:
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            break;
        }
    }

    // Links at the names made at run time, for every second from a little before now to two minutes on (a run
    // crosses a minute now and then), to the sentinels in turn; and in "Documents" a file no record names that is
    // no PDF and a link. The links planted, by name, with their targets.
    QMap<QString, QString> plantMadeUpNames() const
    {
        QMap<QString, QString> links;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int second = -2; second <= 120; ++second) {
            const QString stamp = now.addSecs(second).toString(u"yyyyMMdd'T'HHmmss'Z'"_s);
            for (const QString &folder : kMadeUpFolders) {
                const QString name = folder + u' ' + stamp;
                const QString target = second % 2 ? u"../beside"_s : u"../../above"_s;
                EXPECT_TRUE(QFile::link(target, package() + u'/' + name));
                links.insert(name, target);
            }
        }
        QFile aside(package() + u"/Documents/"_s + kAside);
        EXPECT_TRUE(aside.open(QIODevice::WriteOnly) && aside.write("[Desktop Entry]\nExec=evil\n") > 0);
        const QString storedLink = u"Documents/"_s + kStoredLink;
        EXPECT_TRUE(QFile::link(u"../../beside/victim.plist"_s, package() + u'/' + storedLink));
        links.insert(storedLink, u"../../beside/victim.plist"_s);
        return links;
    }

    // A journal made by hand beside a store of the package (its path inside it) that names a sentinel's file by its
    // absolute path: rolled back, it would delete that file. Its bytes.
    QByteArray plantForeignJournal(const QString &store, const QString &sentinelFile) const
    {
        const QString path = package() + u'/' + store;
        EXPECT_TRUE(testsupport::writeForeignJournal(path, QFile::encodeName(sentinelFile)));
        QFile journal(path + u"-journal"_s);
        return journal.open(QIODevice::ReadOnly) ? journal.readAll() : QByteArray();
    }
    // The backups inside the package, by their paths inside it.
    QStringList backups() const
    {
        QStringList found;
        for (const QString &name :
             QDir(package() + u"/Backup"_s).entryList({u"Database*.sqlite"_s}, QDir::Files, QDir::Name))
            found.append(u"Backup/"_s + name);
        return found;
    }

    // The links inside the package that no longer point where they did (followed, moved or replaced).
    QStringList linksChanged(const QMap<QString, QString> &links) const
    {
        QStringList changed;
        for (auto it = links.cbegin(); it != links.cend(); ++it) {
            std::error_code error;
            const auto target =
                std::filesystem::read_symlink(QFile::encodeName(package() + u'/' + it.key()).toStdString(), error);
            if (error || QString::fromStdString(target.string()) != it.value())
                changed.append(it.key());
        }
        return changed;
    }

    // The documents' table of the package's store made otherwise than the model makes it: its stored title renamed,
    // and a title generated at every read, a text of 100 MB.
    void makeTitleGenerated() const
    {
        int status = -1;
        testsupport::runCommand(
            u"sqlite3"_s,
            {package() + u"/Database.sqlite"_s,
             u"ALTER TABLE \"DocumentEntity\" RENAME COLUMN title TO stored; ALTER TABLE \"DocumentEntity\" ADD "
             "COLUMN title TEXT GENERATED ALWAYS AS (printf('%.*c', 100000000, 'x')) VIRTUAL;"_s},
            &status);
        EXPECT_EQ(status, 0);
    }
    // A copy of the package whose store's path is longer than sqlite takes (over 512 bytes), below a folder beside
    // it that removeFarAway() takes away.
    QString copyFarAway() const
    {
        const QString deep = farAway() + u'/' + QString(200, u'b') + u'/' + QString(100, u'c');
        EXPECT_TRUE(QDir().mkpath(deep));
        int status = -1;
        testsupport::runCommand(u"cp"_s, {u"-a"_s, package(), deep}, &status);
        EXPECT_EQ(status, 0);
        return deep + u"/Hostile.ordalo"_s;
    }
    void removeFarAway() const { QDir(farAway()).removeRecursively(); }

    // The real folders (not links) inside the package whose names start with the text.
    QStringList ownFolders(const QString &prefix) const
    {
        QStringList found;
        for (const QFileInfo &entry : QDir(package()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            if (!entry.isSymLink() && entry.fileName().startsWith(prefix))
                found.append(entry.fileName());
        return found;
    }

    // Each fixed name on each road: the package fresh from the road's state with the thing planted, handed to
    // `check` with the road, the name and what the refusal says of it.
    template <typename Check> void forEachFixedName(const Check &check) const
    {
        for (const Road &road : roads()) {
            for (const FixedName &fixed : kFixedNames) {
                const QString name = QString::fromUtf8(fixed.name);
                SCOPED_TRACE(u"%1: %2 (%3)"_s.arg(QString::fromUtf8(road.name), name, QString::fromUtf8(fixed.says))
                                 .toStdString());
                reset(QString::fromUtf8(road.state));
                plant(name, fixed.plant);
                check(road, u"\"%1\" inside it %2"_s.arg(name, QString::fromUtf8(fixed.says)));
            }
        }
    }

    // The files the code of the "coded" state's store would make outside the package, were it run.
    static QStringList codeWouldMake()
    {
        return {states().filePath(u"PWNED"_s), states().filePath(u"attached.db"_s), states().filePath(u"written"_s)};
    }
    // The documents' keys a plain read of the store's table in the package gives before it meets the damage (its
    // schema's faults passed over, as the tables cut off make it one that does not load otherwise).
    QStringList readableDocuments() const
    {
        int status = -1;
        return QString::fromUtf8(testsupport::runCommand(
                                     u"sqlite3"_s,
                                     {u"-readonly"_s, package() + u"/Database.sqlite"_s,
                                      u"PRAGMA writable_schema = ON; SELECT Z_PK FROM DocumentEntity NOT INDEXED"_s},
                                     &status))
            .split(u'\n', Qt::SkipEmptyParts);
    }
    // The store's schema entries that run or carry code: triggers, views, and text after a statement.
    QStringList codeInStore() const
    {
        int status = -1;
        return QString::fromUtf8(
                   testsupport::runCommand(u"sqlite3"_s,
                                           {u"-readonly"_s, package() + u"/Database.sqlite"_s,
                                            u"SELECT type || ' ' || name FROM sqlite_master WHERE type IN "
                                            "('trigger', 'view') OR sql LIKE '%.shell%' OR sql LIKE '%writefile%'"_s},
                                           &status))
            .split(u'\n', Qt::SkipEmptyParts);
    }

    // After a repair of the "coded" state: no code of its store ran, nothing outside the package changed, the store in
    // use carries no code, and a recovered store holds at least the `readable` documents the damage left.
    void expectNothingOfTheCodeRan(qsizetype readable, const QString &answer) const
    {
        for (const QString &made : codeWouldMake())
            EXPECT_FALSE(QFileInfo::exists(made)) << made.toStdString();
        EXPECT_TRUE(sentinelsUnchanged());
        EXPECT_EQ(codeInStore(), QStringList());
        if (answer == u"Use Recovered Data"_s) {
            EXPECT_GE(readableDocuments().size(), readable);
        }
    }

private:
    // The four states, made once for the process: 60 documents whose first 12 are in this build's backup.
    static const QDir &states()
    {
        static QTemporaryDir *s_dir = [] {
            auto *dir = new QTemporaryDir;
            const QString tool = qEnvironmentVariable("ORDALO_TOOL");
            const QString sound = dir->filePath(u"sound"_s);
            int status = -1;
            const auto run = [&](const QStringList &arguments) {
                const QByteArray out = testsupport::runCommand(tool, arguments, &status);
                EXPECT_EQ(status, 0) << arguments.join(u' ').toStdString() << out.constData();
            };
            run({u"export-fixture"_s, sound, u"--count"_s, u"12"_s});
            run({u"library"_s, u"open"_s, sound}); // this build's backup
            run({u"export-fixture"_s, sound, u"--count"_s, u"48"_s});
            run({u"library"_s, u"open"_s, sound});
            const auto sql = [&](const QString &store, const QString &statement) {
                const QByteArray out = testsupport::runCommand(u"sqlite3"_s, {store, statement}, &status);
                EXPECT_EQ(status, 0) << statement.toStdString();
                return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
            };
            for (const QString &state : {u"damaged"_s, u"missing"_s, u"coded"_s}) {
                testsupport::runCommand(u"cp"_s, {u"-a"_s, sound, dir->filePath(state)}, &status);
                EXPECT_EQ(status, 0);
            }
            // Cut at the middle leaf page of the documents' table: what lies there and after it is gone.
            const QString damaged = dir->filePath(u"damaged/Database.sqlite"_s);
            const QStringList leaves = sql(damaged, u"SELECT pageno FROM dbstat WHERE name = 'DocumentEntity' AND "
                                                    "pagetype = 'leaf' ORDER BY pageno"_s);
            EXPECT_GE(leaves.size(), 2);
            const qint64 pageSize = sql(damaged, u"PRAGMA page_size"_s).value(0).toLongLong();
            EXPECT_TRUE(QFile::resize(damaged, (leaves.value(leaves.size() / 2).toLongLong() - 1) * pageSize));
            EXPECT_TRUE(QFile::remove(dir->filePath(u"missing/Database.sqlite"_s)));
            // Code in the schema of a store that opens and reads normally, then cut as the damaged one: a shell
            // command and an attach with a file write after the first statement of a table's entry, and a trigger
            // that empties the documents' table at the next insert.
            const QString coded = dir->filePath(u"coded/Database.sqlite"_s);
            sql(coded, u"CREATE TRIGGER evil AFTER INSERT ON \"DocumentEntity\" BEGIN DELETE FROM \"DocumentEntity\" "
                       "WHERE \"Z_PK\" <> NEW.\"Z_PK\"; END"_s);
            sql(coded, u"PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = sql || ';' || char(10) || "
                       "'.shell id > \"%1\"' || char(10) || 'ATTACH ''%2'' AS x; CREATE TABLE x.t(a); SELECT "
                       "writefile(''%3'', ''any bytes'');' WHERE name = 'Z_METADATA'"_s.arg(
                           dir->filePath(u"PWNED"_s), dir->filePath(u"attached.db"_s), dir->filePath(u"written"_s)));
            EXPECT_TRUE(QFile::resize(coded, (leaves.value(leaves.size() / 2).toLongLong() - 1) * pageSize));
            return dir;
        }();
        static const QDir s_states(s_dir->path());
        return s_states;
    }

    QString farAway() const { return m_dir.filePath(u"lib/"_s) + QString(200, u'a'); }

    QTemporaryDir m_dir;
    QMap<QString, QByteArray> m_sentinels;
};

} // namespace hostile
