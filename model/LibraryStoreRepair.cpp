#include "model/LibraryStoreRepair.h"

#include "model/DocumentInfo.h"
#include "model/OrdaloModel.h"
#include "model/QVLibrary.h"
#include "model/QVStorage.h"

#include "platform/store/StoreFile.h"
#include "platform/store/StoreSalvage.h"
#include "platform/store/StoreSnapshot.h"

#include "kit/PackageFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

namespace {

const QString kDocuments = QStringLiteral("DocumentEntity");
const QString kSalvageName = QStringLiteral("recovered.sqlite");

// A salvage read table by table holds records whose partners were lost: the file records of documents that are
// gone and the storage records of file records that are gone go too (a document pointing at a lost file record no
// longer does), so that a stored file whose document was lost is one no record names, which the library's open
// brings back as a document.
const QStringList kTidy{
    QStringLiteral(
        "DELETE FROM \"FileEntity\" WHERE (\"document\" IS NOT NULL AND \"document\" NOT IN (SELECT \"Z_PK\" "
        "FROM \"DocumentEntity\")) OR (\"original\" IS NOT NULL AND \"original\" NOT IN (SELECT \"Z_PK\" FROM "
        "\"DocumentEntity\"))"),
    QStringLiteral("DELETE FROM \"FileStorageEntity\" WHERE \"file\" IS NOT NULL AND \"file\" NOT IN (SELECT \"Z_PK\" "
                   "FROM \"FileEntity\")"),
    QStringLiteral("UPDATE \"FileEntity\" SET \"storage\" = NULL WHERE \"storage\" IS NOT NULL AND \"storage\" NOT IN "
                   "(SELECT \"Z_PK\" FROM \"FileStorageEntity\")"),
    QStringLiteral("UPDATE \"DocumentEntity\" SET \"documentFile\" = NULL WHERE \"documentFile\" IS NOT NULL AND "
                   "\"documentFile\" NOT IN (SELECT \"Z_PK\" FROM \"FileEntity\")"),
    QStringLiteral("UPDATE \"DocumentEntity\" SET \"originalFile\" = NULL WHERE \"originalFile\" IS NOT NULL AND "
                   "\"originalFile\" NOT IN (SELECT \"Z_PK\" FROM \"FileEntity\")"),
};

// The package's stored files and info files, listed once.
class PackageNames {
public:
    explicit PackageNames(const PackageFolder &package) : m_infosFolder(package.folder(DocumentInfo::kInfosFolder))
    {
        for (const auto &entry :
             package.folder(QVStorage::kDocumentsFolderName).entries().value_or(QList<PackageFolder::Entry>()))
            if (entry.kind == PackageFolder::Kind::File)
                m_files.append(entry.name);
        QSet<QString> inFlight;
        for (const auto &entry :
             package.folder(QVStorage::kInFlightFolderName + QLatin1Char('/') + QVStorage::kInfosInFlightFolderName)
                 .entries()
                 .value_or(QList<PackageFolder::Entry>()))
            if (entry.kind == PackageFolder::Kind::File)
                inFlight.insert(entry.name);
        for (const auto &entry : m_infosFolder.entries().value_or(QList<PackageFolder::Entry>()))
            // Written before its document's record was saved: perhaps debris of a kill, no proof of a loss.
            if (entry.kind == PackageFolder::Kind::File && entry.name.endsWith(QLatin1String(".plist")))
                (inFlight.contains(entry.name) ? m_infosInFlight : m_infos).append(entry.name.chopped(6));
    }

    // The stored files the store names no storage record of.
    qint64 unnamedFiles(const QString &store) const
    {
        const auto named = StoreSalvage::texts(store, QStringLiteral("FileStorageEntity"), QStringLiteral("uid"));
        if (!named)
            return 0;
        return std::count_if(m_files.cbegin(), m_files.cend(),
                             [&](const QString &name) { return !named->contains(name); });
    }

    // The documents the store lacks whose info files are still there, each counted once however many info files
    // it left: all of one recognised text are one document (one brought back in runs killed before its record was
    // saved left one each time), and one of the text a document of the store holds is that document. An info file
    // still noted in flight counts only when `other` (the other store at hand) holds its document: the note stays
    // when a kill comes after the record's save (or while an edit of a saved document writes the file), so it
    // tells no debris from a document, but a record in a store does. Never less than `atLeast` (a loss known
    // otherwise): each info file counts at most one, so where no more of them lack their document than that, none
    // is read.
    qint64 lostDocuments(const QString &store, const QString &other = QString(), qint64 atLeast = 0) const
    {
        const auto named = StoreSalvage::texts(store, kDocuments, QStringLiteral("uid"));
        if (!named)
            return atLeast;
        QStringList infos = m_infos;
        if (!other.isEmpty() && !m_infosInFlight.isEmpty())
            if (const auto saved = StoreSalvage::texts(other, kDocuments, QStringLiteral("uid")))
                for (const QString &uid : m_infosInFlight)
                    if (saved->contains(uid))
                        infos.append(uid);
        QStringList missing;
        for (const QString &uid : std::as_const(infos))
            if (!named->contains(uid))
                missing.append(uid);
        if (missing.size() <= atLeast)
            return atLeast;
        // Each info file is opened and parsed once, on a few threads at a time: one after the other, tens of
        // thousands of them cost more than everything else the repair reads but the backup.
        struct Found {
            qint64 withoutText = 0;
            QSet<QByteArray> texts;
        };
        const auto read = [this, &missing](qsizetype from, qsizetype to, Found &found) {
            for (qsizetype i = from; i < to; ++i) {
                const QString text =
                    DocumentInfo::recognisedText(DocumentInfo::infoObjectOfFile(m_infosFolder, missing.at(i)));
                if (text.isEmpty()) {
                    ++found.withoutText;
                    continue;
                }
                found.texts.insert(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256));
            }
        };
        constexpr qsizetype kFilesAThread = 512;
        const qsizetype threads =
            std::clamp<qsizetype>(missing.size() / kFilesAThread, 1, std::clamp(QThread::idealThreadCount(), 1, 4));
        std::vector<Found> found(static_cast<size_t>(threads));
        std::vector<std::thread> workers;
        const qsizetype share = (missing.size() + threads - 1) / threads;
        for (qsizetype t = 1; t < threads; ++t)
            workers.emplace_back(read, t * share, std::min(missing.size(), (t + 1) * share),
                                 std::ref(found[size_t(t)]));
        read(0, std::min(missing.size(), share), found[0]);
        for (auto &worker : workers)
            worker.join();
        qint64 lost = 0;
        QSet<QByteArray> texts;
        for (const Found &part : found) {
            lost += part.withoutText;
            texts.unite(part.texts);
        }
        // The store's texts are read only to be weighed against one of a lost document: the backup's are every
        // document's, which cost it more than everything else it read but its check.
        if (!texts.isEmpty())
            texts.subtract(
                StoreSalvage::textDigests(store, QStringLiteral("Z_APART_") + kDocuments, QStringLiteral("content"))
                    .value_or(QSet<QByteArray>()));
        return std::max(atLeast, lost + texts.size());
    }

    // Whether `other` holds a document whose info file is noted in flight and which `store` lacks: only then does
    // the other store change what `store` is counted to lack.
    bool holdsMoreInFlight(const QString &other, const QString &store) const
    {
        if (m_infosInFlight.isEmpty())
            return false;
        const auto saved = StoreSalvage::texts(other, kDocuments, QStringLiteral("uid"));
        const auto named = StoreSalvage::texts(store, kDocuments, QStringLiteral("uid"));
        return saved && named && std::any_of(m_infosInFlight.cbegin(), m_infosInFlight.cend(), [&](const QString &uid) {
                   return saved->contains(uid) && !named->contains(uid);
               });
    }

private:
    PackageFolder m_infosFolder;
    QStringList m_files;
    QStringList m_infos;
    QStringList m_infosInFlight;
};

const QStringList kSides{QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

// The package's backups, newest first by the program's own note of when it took it; one without a note (an earlier
// build's) comes after every noted one.
QStringList backupsNewestFirst(const PackageFolder &package)
{
    static const QRegularExpression s_backup(QStringLiteral("^Database(-.*)?\\.sqlite$"));
    const PackageFolder backups = package.folder(QVLibrary::kBackupFolderName);
    QList<QPair<qint64, QString>> candidates;
    for (const auto &entry : backups.entries().value_or(QList<PackageFolder::Entry>()))
        if (entry.kind == PackageFolder::Kind::File && s_backup.match(entry.name).hasMatch())
            candidates.append(
                {LibraryStoreRepair::backupTakenAt(backups.filePath(entry.name)), backups.filePath(entry.name)});
    std::sort(candidates.begin(), candidates.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    QStringList paths;
    for (const auto &candidate : std::as_const(candidates))
        paths.append(candidate.second);
    return paths;
}

} // namespace

qint64 LibraryStoreRepair::backupTakenAt(const QString &path)
{
    return StoreSalvage::metadata(path, StoreSnapshot::kTakenAtKey).toLongLong();
}

int LibraryStoreRepair::run(const QString &packageArgument, const QString &damagedArgument, QTextStream &out,
                            QTextStream &err)
{
    const QString packagePath = QDir::cleanPath(QFileInfo(packageArgument).absoluteFilePath());
    // Paths are told to the caller relative to the package, one line each whatever the names hold: percent-encoded.
    const auto told = [](const QString &inside) { return QString::fromLatin1(QUrl::toPercentEncoding(inside, "/ ")); };
    QString why;
    const PackageFolder package = PackageFolder::open(packagePath, &why);
    if (!package.isOpen()) {
        err << "No package folder: " << packagePath << "\n";
        return 2;
    }
    const QString store = QVLibrary::kStoreFileName;
    const auto sizeOf = [&package](const QString &name) {
        const auto found = package.entry(name);
        return found && found->kind == PackageFolder::Kind::File ? found->size : 0;
    };
    QString salvage;
    bool partial = false;
    std::optional<qint64> exact;
    // What the damaged file's schema holds that the model does not make, left out of the salvage.
    StoreSalvage::SchemaObject leftOut;
    if (sizeOf(store) > 0 || sizeOf(store + QStringLiteral("-wal")) > 0) {
        // Only the folder the program made, directly inside the package, never one reached through a link.
        const QString damagedPath = QDir::cleanPath(QFileInfo(damagedArgument).absoluteFilePath());
        const QString damagedName = QFileInfo(damagedPath).fileName();
        const PackageFolder damaged = damagedArgument.isEmpty() || QFileInfo(damagedPath).absolutePath() != packagePath
                                          ? PackageFolder()
                                          : package.folder(damagedName);
        if (!damaged.isOpen()) {
            err << "No folder for the damaged store\n";
            return 4;
        }
        for (const QString &side : kSides)
            if (package.kindOf(store + side) == PackageFolder::Kind::Link) {
                err << "A link stands at the store's name: " << store + side << "\n";
                return 5;
            }
        const QString storePath = package.filePath(store);
        // A journal that names another file is none of the program's: it goes with the damaged store as found,
        // never rolled back, and the store is read as it stands.
        const QString journal = store + QStringLiteral("-journal");
        if (StoreFile::journalNamesAnotherFile(storePath)) {
            if (!package.move(journal, damaged, journal, &why)) {
                err << why << "\n";
                return 5;
            }
            err << "A journal naming another file was kept aside unapplied: " << journal << "\n";
        }
        const QString work = damaged.filePath(kSalvageName);
        exact = StoreSalvage::count(storePath, kDocuments, true);
        const StoreSalvage::Result result = StoreSalvage::salvage(storePath, work, OrdaloModel::storeModel(), kTidy);
        if (!result.made)
            err << "Nothing could be read into a new store: " << result.why << "\n";
        partial = !result.complete;
        if (result.made)
            leftOut = StoreSalvage::foreignObject(storePath, work);
        if (result.made && partial) {
            // A record read without its row apart lost its text: the info file the import wrote beside it holds the
            // text as recognised, which the record's was.
            const PackageFolder infos = package.folder(DocumentInfo::kInfosFolder);
            const qint64 filled =
                StoreSalvage::fillLostTexts(work, kDocuments, QStringLiteral("content"), [&infos](const QString &uid) {
                    return DocumentInfo::recognisedText(DocumentInfo::infoObjectOfFile(infos, uid));
                });
            if (filled > 0)
                err << "The texts of " << filled << " documents read without them were taken from their info files\n";
        }
        // A file of which not even the store's metadata could be read offers nothing to choose.
        if (result.made && result.read.contains(QStringLiteral("Z_METADATA")) &&
            StoreSalvage::isSound(work, StoreSalvage::Check::Quick))
            salvage = damagedName + QLatin1Char('/') + kSalvageName;
        else
            for (const QString &side : kSides)
                damaged.remove(kSalvageName + side);
        for (const QString &side : kSides)
            if (package.kindOf(store + side) != PackageFolder::Kind::Missing &&
                !package.move(store + side, damaged, store + side, &why)) {
                err << why << "\n";
                return 5;
            }
    } else {
        // No store: an earlier repair that was interrupted or declined may have left what it read.
        for (const QString &side : kSides)
            if (package.kindOf(store + side) == PackageFolder::Kind::File && sizeOf(store + side) == 0)
                package.remove(store + side);
        QList<PackageFolder::Entry> earlier;
        for (const auto &entry : package.entries(PackageFolder::Details::Stat).value_or(QList<PackageFolder::Entry>()))
            if (entry.kind == PackageFolder::Kind::Folder && entry.name.startsWith(QLatin1String("Damaged ")))
                earlier.append(entry);
        std::sort(earlier.begin(), earlier.end(), [](const auto &a, const auto &b) { return a.modified > b.modified; });
        for (const auto &entry : std::as_const(earlier)) {
            const PackageFolder folder = package.folder(entry.name);
            if (folder.kindOf(kSalvageName) == PackageFolder::Kind::File &&
                StoreSalvage::isSound(folder.filePath(kSalvageName))) {
                salvage = entry.name + QLatin1Char('/') + kSalvageName;
                partial = true;
                leftOut = StoreSalvage::foreignObject(folder.filePath(store), folder.filePath(kSalvageName));
                break;
            }
        }
    }

    // Named to the user whichever way the salvage is taken.
    if (!salvage.isEmpty() && !leftOut.type.isEmpty())
        out << "leftOut=" << leftOut.type << ' ' << leftOut.name << "\n";
    const PackageNames names(package);
    qint64 salvaged = 0;
    qint64 lost = 0;
    if (!salvage.isEmpty()) {
        salvaged = StoreSalvage::count(package.filePath(salvage), kDocuments).value_or(0);
        // At least this many documents are lost: exactly as many as the damaged file's own count says, and never
        // fewer than the documents whose info files the salvage lacks.
        if (exact && salvaged < *exact)
            lost = *exact - salvaged;
        lost = names.lostDocuments(package.filePath(salvage), QString(), lost);
        if (lost > 0)
            partial = true;
    }
    if (!salvage.isEmpty() && !partial) {
        const PackageFolder from = package.folder(salvage.section(QLatin1Char('/'), 0, 0));
        if (!from.move(kSalvageName, package, store, &why)) {
            err << why << "\n";
            return 6;
        }
        err << "Recovered the store\n";
        return 0;
    }
    const QStringList candidates = backupsNewestFirst(package);
    if (!salvage.isEmpty()) {
        // The backup offered beside the salvage is read as far as the question needs: the check of every page and
        // index entry, the longest step of the repair, waits until the user chooses it (the program makes it then,
        // before it puts the backup in place).
        QString backup;
        qint64 backupCount = 0;
        for (const QString &path : candidates)
            if (StoreSalvage::looksLikeModel(path, package.filePath(salvage)))
                if (const auto documents = StoreSalvage::count(path, kDocuments)) {
                    backup = path;
                    backupCount = *documents;
                    break;
                }
        if (!backup.isEmpty() && names.holdsMoreInFlight(backup, package.filePath(salvage)))
            lost = names.lostDocuments(package.filePath(salvage), backup, lost);
        err << "Only part of the store could be read\n";
        out << "salvage=" << told(salvage) << "\n";
        out << "salvaged=" << salvaged << "\n";
        out << "lost=" << lost << "\n";
        if (exact && lost == *exact - salvaged)
            out << "exact=1\n";
        out << "unnamedFiles=" << names.unnamedFiles(package.filePath(salvage)) << "\n";
        if (!backup.isEmpty()) {
            out << "backup=" << told(QVLibrary::kBackupFolderName + QLatin1Char('/') + QFileInfo(backup).fileName())
                << "\n";
            out << "backupCount=" << backupCount << "\n";
            out << "backupUnnamedFiles=" << names.unnamedFiles(backup) << "\n";
            // What the backup lacks, counted as the salvage's loss is: the user is told what either choice loses.
            out << "backupLost=" << names.lostDocuments(backup, package.filePath(salvage)) << "\n";
        }
        return 30;
    }
    // Nothing read to choose instead: the backup is put in place at once, so it is checked whole first.
    const auto sound = std::find_if(candidates.cbegin(), candidates.cend(),
                                    [](const QString &path) { return StoreSalvage::isSound(path); });
    if (sound != candidates.cend()) {
        const QString backup = *sound;
        // Written beside the store's name and renamed over it.
        const PackageFolder backups = package.folder(QVLibrary::kBackupFolderName);
        if (!package.copyFile(backups, QFileInfo(backup).fileName(), store, &why)) {
            err << why << "\n";
            return 7;
        }
        const QString restored = told(QVLibrary::kBackupFolderName + QLatin1Char('/') + QFileInfo(backup).fileName());
        err << "Restored the store from the backup " << restored << "\n";
        out << restored << "\n";
        return 10;
    }
    err << "Nothing could be recovered\n";
    return 20;
}
