#include "model/DocumentInfo.h"
#include "model/DocumentInfo_p.h"

#include "model/BankEntity.h"
#include "model/DocumentEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVStorage.h"

#include "recognition/QVClassifier.h"

#include "platform/plist/QVKeyedArchiver.h"

#include "kit/Coercion.h"
#include "kit/Log.h"
#include "kit/PackageFolder.h"
#include "kit/QVFileManager.h"

#include <QCache>
#include <QDir>
#include <QRegularExpression>

#include <fcntl.h>
#include <mutex>
#include <unistd.h>

using namespace documentinfo;

namespace {
// Infos of all open libraries; entries may go at any time, the files stay authoritative. Each costs the bytes of its
// archive, so a few large infos cannot hold gigabytes the way two thousand entries of any size did.
constexpr qsizetype kCacheBytes = 32 * 1024 * 1024;

struct InfoCache {
    std::mutex mutex;
    QCache<QString, QVariantMap> entries{kCacheBytes};
};

InfoCache &cache()
{
    static InfoCache s_cache;
    return s_cache;
}

QString libraryKey(const DocumentEntity &document)
{
    const auto *moc = document.managedObjectContext();
    return moc ? qv::databaseURLString(*moc) : QString();
}

// Library and uid: two libraries may hold copies of one document under the same uid.
QString cacheKey(const DocumentEntity &document)
{
    const QString uid = document.uid();
    return uid.isEmpty() ? QString() : libraryKey(document) + QLatin1Char('\n') + uid;
}

std::optional<QVariantMap> cached(const QString &key)
{
    if (key.isEmpty())
        return std::nullopt;
    std::lock_guard lock(cache().mutex);
    if (const QVariantMap *info = cache().entries.object(key))
        return *info;
    return std::nullopt;
}

// `bytes`: the size of the info's archive. One too large for the cache is not kept (QCache drops it).
void putCached(const QString &key, const std::optional<QVariantMap> &info, qsizetype bytes = 0)
{
    if (key.isEmpty())
        return;
    std::lock_guard lock(cache().mutex);
    if (info)
        cache().entries.insert(key, new QVariantMap(*info), std::max<qsizetype>(bytes, 1));
    else
        cache().entries.remove(key);
}

// The folder of the notes, never reached through a link: a package from elsewhere may hold one there, and the notes
// decide which files are removed.
PackageFolder infoNotesFolder(const QString &packagePath, PackageFolder::Make make = PackageFolder::Make::No)
{
    return QVStorage::folderOf(
        packagePath, QVStorage::kInFlightFolderName + QLatin1Char('/') + QVStorage::kInfosInFlightFolderName, make);
}

// Whether a write of the document's info file is noted: its record is not in the store yet (or its deletion is not
// saved), or an import holds it, busy in the store or here (one under way may still find it a duplicate, or fail, and
// drop it after its record was saved). Every other drop of a saved document notes its info file first.
bool mayBeDroppedWithoutItsInfoFile(const DocumentEntity &document)
{
    return document.isInserted() || document.isDeleted() || document.isBusy() ||
           document.changedKeys().contains(QStringLiteral("busy"));
}

} // namespace

void DocumentInfo::noteInFlight(const QString &packagePath, const QString &uid)
{
    // No sync: only a kill needs the note, and the page cache outlives the process.
    if (!isPlainName(uid) || packagePath.isEmpty())
        return;
    QString why;
    const int fd = infoNotesFolder(packagePath, PackageFolder::Make::IfMissing)
                       .openFile(uid + QStringLiteral(".plist"), O_WRONLY | O_CREAT, &why);
    if (fd >= 0)
        ::close(fd);
    else
        QVLogError(QStringLiteral("Cannot note the info file of %1 in flight: %2").arg(uid, why));
}

QString DocumentInfo::infoFilePath(const DocumentEntity &document)
{
    const auto *moc = document.managedObjectContext();
    return moc ? infoFilePath(qv::databaseBasePathURL(*moc).toLocalFile(), document.uid()) : QString();
}

QString DocumentInfo::infoFilePath(const QString &packagePath, const QString &uid)
{
    if (!isPlainName(uid) || packagePath.isEmpty())
        return {};
    return QDir(packagePath).filePath(kInfosFolder + QLatin1Char('/') + uid + QStringLiteral(".plist"));
}

QStringList DocumentInfo::uidsInFlight(const QString &packagePath)
{
    QStringList uids;
    const auto notes = infoNotesFolder(packagePath).entries();
    for (const PackageFolder::Entry &note : notes.value_or(QList<PackageFolder::Entry>())) {
        if (note.kind != PackageFolder::Kind::File || !note.name.endsWith(QLatin1String(".plist")))
            continue;
        if (const QString uid = note.name.chopped(6); isPlainName(uid))
            uids.append(uid);
    }
    return uids;
}

void DocumentInfo::settle(const QString &packagePath, const QString &uid)
{
    if (isPlainName(uid) && !packagePath.isEmpty())
        infoNotesFolder(packagePath).remove(uid + QStringLiteral(".plist"));
}

void DocumentInfo::removeInfoFile(const QString &packagePath, const QString &uid)
{
    if (!isPlainName(uid) || packagePath.isEmpty())
        return;
    const PackageFolder infos = QVStorage::folderOf(packagePath, kInfosFolder);
    const QString name = uid + QStringLiteral(".plist");
    if (infos.kindOf(name) != PackageFolder::Kind::Folder)
        infos.remove(name);
}

void DocumentInfo::removeUnfinishedWrites(const QString &packagePath)
{
    static const QRegularExpression s_temporary(QStringLiteral("^.+\\.plist\\.[A-Za-z0-9]{6}$"));
    const PackageFolder infos = QVStorage::folderOf(packagePath, kInfosFolder);
    for (const PackageFolder::Entry &entry : infos.entries().value_or(QList<PackageFolder::Entry>()))
        if (entry.kind == PackageFolder::Kind::File && s_temporary.match(entry.name).hasMatch()) {
            QVLogInfo(QStringLiteral("Unfinished write removed: %1/%2").arg(kInfosFolder, entry.name));
            infos.remove(entry.name);
        }
}

std::optional<QVariantMap> DocumentInfo::infoObject(const DocumentEntity &document)
{
    const QString key = cacheKey(document);
    if (auto info = cached(key))
        return info;
    std::optional<QVariantMap> info;
    qsizetype bytes = 0;
    const QVariant legacy = document.value(QStringLiteral("keyValueData"));
    if (legacy.isValid() && !legacy.toByteArray().isEmpty()) {
        info = unarchivedInfo(legacy);
        bytes = legacy.toByteArray().size();
    } else {
        const auto *moc = document.managedObjectContext();
        const QString uid = document.uid();
        if (!moc || !isPlainName(uid))
            return std::nullopt;
        const auto file =
            infoFileBytes(QVStorage::folderOf(qv::databaseBasePathURL(*moc).toLocalFile(), kInfosFolder), uid);
        if (!file)
            return std::nullopt;
        info = unarchivedInfo(*file);
        bytes = file->size();
    }
    if (info)
        putCached(key, info, bytes);
    return info;
}

void DocumentInfo::setInfoObject(DocumentEntity &document, const std::optional<QVariantMap> &info,
                                 const DiskWait &diskWait)
{
    document.setValue(QStringLiteral("keyValueData"), QVariant());
    const QString key = cacheKey(document);
    const QString path = infoFilePath(document);
    const auto *moc = document.managedObjectContext();
    const QString packagePath = moc ? qv::databaseBasePathURL(*moc).toLocalFile() : QString();
    const QString name = document.uid() + QStringLiteral(".plist");
    if (info) {
        QVError error;
        const QByteArray data = QVKeyedArchiver::archivedData(*info, &error);
        putCached(key, info, data.size());
        if (data.isEmpty()) {
            QVLogWarn(QStringLiteral("Document info of %1 not archived: %2").arg(document.uid(), error.toString()));
        } else if (path.isEmpty()) {
            QVLogWarn(QStringLiteral("Document info of %1 has no place to go").arg(document.uid()));
        } else {
            // A note an earlier write left (its import's save did not get through at once) goes too: the record is
            // in the store now, and no import holds it any more.
            if (mayBeDroppedWithoutItsInfoFile(document))
                noteInFlight(packagePath, document.uid());
            else
                settle(packagePath, document.uid());
            // Its own copies: a caller may run it later, on another thread.
            const auto write = [packagePath, name, data, path] {
                QString why;
                const PackageFolder infos =
                    QVStorage::folderOf(packagePath, kInfosFolder, PackageFolder::Make::IfMissing, &why);
                if (!infos.isOpen() || !infos.writeFile(name, data, &why))
                    QVLogWarn(QStringLiteral("Document info not written to %1: %2").arg(path, why));
            };
            if (diskWait)
                diskWait(write);
            else
                write();
        }
    } else {
        putCached(key, std::nullopt);
        if (!path.isEmpty())
            removeInfoFile(packagePath, document.uid());
    }
    const QString token = tokenString(document);
    document.setKVOPrimitiveValue(token.isEmpty() ? QVariant() : QVariant(token), QStringLiteral("metaData"));
}

void DocumentInfo::setInfoObjectInStore(DocumentEntity &document, const QVariantMap &info)
{
    QVError error;
    const QByteArray data = QVKeyedArchiver::archivedData(info, &error);
    if (data.isEmpty()) {
        QVLogWarn(QStringLiteral("Document info of %1 not archived: %2").arg(document.uid(), error.toString()));
        return;
    }
    putCached(cacheKey(document), info, data.size());
    document.setValue(QStringLiteral("keyValueData"), data);
    const QString token = tokenString(document);
    document.setKVOPrimitiveValue(token.isEmpty() ? QVariant() : QVariant(token), QStringLiteral("metaData"));
}

void DocumentInfo::forgetCachedInfo(const DocumentEntity &document)
{
    putCached(cacheKey(document), std::nullopt);
}

QVariant DocumentInfo::infoObjectForKey(const DocumentEntity &document, const QString &key)
{
    const auto info = infoObject(document);
    return info ? qv::key(*info, key) : QVariant();
}

void DocumentInfo::setInfoObjectForKey(DocumentEntity &document, const QVariant &value, const QString &key,
                                       const DiskWait &diskWait)
{
    QVariantMap info = infoObject(document).value_or(QVariantMap());
    if (value.isValid())
        info.insert(key, value);
    else
        info.remove(key);
    setInfoObject(document, info, diskWait);
}

QString DocumentInfo::ibanDefault(const DocumentEntity &document)
{
    const QVariantMap recognition = infoObjectForKey(document, QStringLiteral("info")).toMap();
    const QVariant banks = qv::key(recognition, QStringLiteral("banks"));
    if (banks.typeId() == QMetaType::QVariantList && !banks.toList().isEmpty()) {
        const QVariant iban = qv::key(banks.toList().first().toMap(), QStringLiteral("iban"));
        if (iban.isValid())
            return qv::toString(iban);
    }
    if (const BankEntity *bank = document.bank())
        return bank->iban();
    return {};
}

QString DocumentInfo::tokenString(const DocumentEntity &document)
{
    ClassifierDocument snapshot;
    snapshot.recognition = infoObjectForKey(document, QStringLiteral("info")).toMap();
    snapshot.ocr = document.value(QStringLiteral("ocr")).toBool();
    snapshot.content = document.value(QStringLiteral("content")).toString();
    return QVClassifier::tokenStringForPosition(snapshot);
}

void DocumentInfo::clearCache(const QString &libraryStoreURL)
{
    std::lock_guard lock(cache().mutex);
    if (libraryStoreURL.isNull()) {
        cache().entries.clear();
        return;
    }
    const QString prefix = libraryStoreURL + QLatin1Char('\n');
    for (const QString &key : cache().entries.keys())
        if (key.startsWith(prefix))
            cache().entries.remove(key);
}
