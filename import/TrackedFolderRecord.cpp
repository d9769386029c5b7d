/*
 * Keeps one JSON file for the user, holding "entries" (library ID, package path, folder, delete
 * flag) and "adopt" (package paths named by `begin`), with a hex HMAC-SHA256 of both arrays under
 * the pending imports' user key. Each public call holds one mutex across a whole
 * read-modify-write, so callers in this process do not lose each other's changes. `readRecord`
 * tells a missing file from one that fails to read or verify: the latter comes back marked as
 * existing with empty arrays. `begin` then leaves that file alone, `folders` finds nothing in it,
 * and `note` rewrites it from empty. `writeRecord` saves atomically and limits the file to its
 * owner.
 */
#include "import/TrackedFolderRecord.h"

#include "import/PendingImports.h"

#include "kit/AtomicSaveFile.h"
#include "kit/FileWrite.h"
#include "kit/Log.h"
#include "kit/QVLogFormatter.h"
#include "kit/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QMutex>

namespace {
// Far above any real record; a larger file is not ours.
constexpr qint64 kRecordMaxBytes = 8 * 1024 * 1024;
// Caps each array. On read, a larger array refuses the whole record; in `note`, a full array means
// the folder is not added.
constexpr qsizetype kRecordMaxEntries = 10000;
const QString kRecordEntries = QStringLiteral("entries");
const QString kRecordAdopt = QStringLiteral("adopt");
const QString kRecordMAC = QStringLiteral("hmac");
const QString kRecordLibrary = QStringLiteral("library");
const QString kRecordPackage = QStringLiteral("package");
const QString kRecordFolder = QStringLiteral("folder");
const QString kRecordDelete = QStringLiteral("deleteAfterImport");

// `readRecord` and `writeRecord` take no lock themselves: every caller holds this one across its
// read and its write.
QMutex s_recordLock;

struct RecordContent {
    bool exists = false;
    QJsonArray entries;
    QJsonArray adopt;
};

// The MAC covers both arrays serialized compactly. QJsonObject keeps its keys sorted, so the bytes
// do not depend on insertion order. The "hmac" field itself is left out.
QByteArray recordMacOf(const RecordContent &content, const QByteArray &key)
{
    // With its NUL: the purpose never runs into the content, nor passes for the pending imports' own.
    static constexpr char kPurpose[] = "Ordalo tracked folders set up here";
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, key);
    mac.addData(kPurpose, sizeof kPurpose);
    mac.addData(QJsonDocument(QJsonObject{{kRecordEntries, content.entries}, {kRecordAdopt, content.adopt}})
                    .toJson(QJsonDocument::Compact));
    return mac.result().toHex();
}

RecordContent readRecord()
{
    const QString path = TrackedFolderRecord::path();
    // A dangling link counts as a file, so it is read (and refused as a link) rather than treated
    // as absent and replaced by `begin`.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return {};
    RecordContent content;
    content.exists = true;
    QString why;
    const std::optional<QByteArray> bytes = qv::readRegularFile(path, kRecordMaxBytes, qv::Links::Refuse, &why);
    if (!bytes) {
        QVLogError(QStringLiteral("The record of the watched folders is not read %1: %2").arg(path, why));
        return content;
    }
    const QJsonObject object = QJsonDocument::fromJson(*bytes).object();
    RecordContent read{true, object.value(kRecordEntries).toArray(), object.value(kRecordAdopt).toArray()};
    const QByteArray key = PendingImports::userKey();
    // The record lies in the user's own folder: the MAC tells a record this key made from any other, which a plain
    // comparison does as well.
    if (key.isEmpty() || read.entries.size() > kRecordMaxEntries || read.adopt.size() > kRecordMaxEntries ||
        object.value(kRecordMAC).toString().toLatin1() != recordMacOf(read, key)) {
        QVLogError(QStringLiteral("The record of the watched folders was not written by this user here, its folders "
                                  "are not started: %1")
                       .arg(path));
        return content;
    }
    return read;
}

void writeRecord(const RecordContent &content)
{
    const QString path = TrackedFolderRecord::path();
    const QByteArray key = PendingImports::userKey();
    // Without a key nothing is written, because a record with no valid MAC would count nothing at
    // its next read.
    if (key.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath())) {
        QVLogError(QStringLiteral("The record of the watched folders cannot be written: %1").arg(path));
        return;
    }
    QJsonObject object{{kRecordEntries, content.entries}, {kRecordAdopt, content.adopt}};
    object.insert(kRecordMAC, QString::fromLatin1(recordMacOf(content, key)));
    AtomicSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !qv::writeAll(file, QJsonDocument(object).toJson(QJsonDocument::Compact)) ||
        !file.commit()) {
        QVLogError(
            QStringLiteral("The record of the watched folders cannot be written %1: %2").arg(path, file.errorString()));
        return;
    }
    // It names the user's folders.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool isOfLibrary(const QJsonObject &entry, const TrackedFolderRecord::Library &library)
{
    // An entry matches only when both the store ID and the package path are equal; an empty store
    // ID matches only entries recorded with an empty ID.
    return !library.package.isEmpty() && entry.value(kRecordLibrary).toString() == library.id &&
           entry.value(kRecordPackage).toString() == library.package;
}
} // namespace

TrackedFolderRecord::Library TrackedFolderRecord::libraryOf(const QString &packagePath, const QString &storeID)
{
    // `canonicalFilePath` is empty for a path that does not exist, so a missing package falls back
    // to its cleaned absolute path.
    const QString canonical = QFileInfo(packagePath).canonicalFilePath();
    return {storeID, canonical.isEmpty() ? QDir::cleanPath(QFileInfo(packagePath).absoluteFilePath()) : canonical};
}

QString TrackedFolderRecord::path()
{
    // The record lies in the parent of the log folder: a log folder ".../state/logs" gives
    // ".../state/tracked-folders.json".
    return QDir::cleanPath(QVLogFormatter::logFolder() + QStringLiteral("/../tracked-folders.json"));
}

void TrackedFolderRecord::begin(const QString &lastOpenPackage)
{
    QMutexLocker lock(&s_recordLock);
    // Any existing record, even one that failed to read or verify, is kept, so `begin` writes only
    // the very first record.
    if (readRecord().exists)
        return;
    RecordContent content;
    if (!lastOpenPackage.isEmpty())
        content.adopt.append(libraryOf(lastOpenPackage, {}).package);
    QVLogInfo(QStringLiteral("The record of the watched folders is begun, taking as set up here the folders of %1")
                  .arg(lastOpenPackage.isEmpty() ? QStringLiteral("no library") : lastOpenPackage));
    writeRecord(content);
}

QList<TrackedFolderRecord::Folder> TrackedFolderRecord::folders(const Library &library, bool *adopt)
{
    QMutexLocker lock(&s_recordLock);
    RecordContent content = readRecord();
    QList<Folder> found;
    for (const QJsonValue &value : std::as_const(content.entries)) {
        const QJsonObject entry = value.toObject();
        if (isOfLibrary(entry, library))
            found.append({entry.value(kRecordFolder).toString(), entry.value(kRecordDelete).toBool()});
    }
    // Without `adopt`, the record is only read and never rewritten.
    if (!adopt)
        return found;
    *adopt = false;
    for (qsizetype i = 0; i < content.adopt.size(); ++i) {
        if (content.adopt.at(i).toString() != library.package)
            continue;
        // The first matching mark is removed and the record saved, so `adopt` can answer true at
        // most once per mark.
        content.adopt.removeAt(i);
        writeRecord(content);
        // What is recorded for it was set up by this build: nothing to take from the store.
        *adopt = found.isEmpty() && !library.package.isEmpty();
        break;
    }
    return found;
}

void TrackedFolderRecord::note(const Library &library, const Folder &folder)
{
    // An empty package or folder path is ignored without a log entry.
    if (library.package.isEmpty() || folder.path.isEmpty())
        return;
    QMutexLocker lock(&s_recordLock);
    RecordContent content = readRecord();
    for (qsizetype i = 0; i < content.entries.size(); ++i) {
        const QJsonObject entry = content.entries.at(i).toObject();
        if (isOfLibrary(entry, library) && entry.value(kRecordFolder).toString() == folder.path)
            content.entries.removeAt(i--);
    }
    // The check comes after the old entry is dropped, so re-noting a folder still succeeds when
    // the record is full.
    if (content.entries.size() >= kRecordMaxEntries) {
        QVLogError(QStringLiteral("The record of the watched folders is full, %1 is not noted").arg(folder.path));
        return;
    }
    content.entries.append(QJsonObject{{kRecordLibrary, library.id},
                                       {kRecordPackage, library.package},
                                       {kRecordFolder, folder.path},
                                       {kRecordDelete, folder.deleteAfterImport}});
    writeRecord(content);
}
