/*
 * File-system helpers: per-app folders, a private per-user temporary folder, copying, moving and
 * removing items, attributes, digests, tags and comments, and finding free file names. Folder
 * names are derived on each call from the bundle identifier or name, which are held under a mutex,
 * and from the qvUseAppName switch; so these should be set before folders are asked for. The
 * private temporary folder is the exception: its path is decided once. Copies are built under a
 * hidden staging name beside the destination and then renamed into place with renameat2, so the
 * destination gets the whole item or nothing. Package and file-type questions go to the
 * FileTypeRegistry installed by setFileTypeRegistry, and without one they answer false or empty.
 */
#include "kit/QVFileManager.h"
#include "kit/AtomicSaveFile.h"

#include "kit/Assert.h"
#include "kit/Date.h"
#include "kit/Digest.h"
#include "kit/NativePath.h"
#include "kit/String.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The bundle identifier and name, shared by every thread, read and written only under this mutex.
struct Identity {
    QMutex mutex;
    QString identifier;
    QString name;
};

Identity &identity()
{
    static Identity s_identity;
    return s_identity;
}

// Chooses whether per-app folder names use bundleName or bundleIdentifier; being atomic, it can be
// switched without taking a lock.
std::atomic<bool> s_useAppName{false};

// The once_flag makes the private temporary folder's path be decided on a single call; when
// creation fails the path stays null, and it is not tried again.
struct PrivateTemp {
    std::once_flag once;
    QString path;
};

PrivateTemp &privateTemp()
{
    static PrivateTemp s_privateTemp;
    return s_privateTemp;
}

QMutex s_registryMutex;
std::shared_ptr<const qv::FileTypeRegistry> s_registry;

// The pointer is copied under the lock, so a registry replaced during a query stays alive until
// the caller drops its copy.
std::shared_ptr<const qv::FileTypeRegistry> registry()
{
    QMutexLocker locker(&s_registryMutex);
    return s_registry;
}

QString folderId()
{
    return s_useAppName ? qv::bundleName() : qv::bundleIdentifier();
}

QString joinPath(const QString &folder, const QString &name)
{
    // A null folder gives a null path, never a relative one; "/tmp/" + "a" and "/tmp" + "a" both
    // give "/tmp/a".
    if (folder.isNull())
        return {};
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

fs::path toFs(const QString &path)
{
    return fs::path(path.toStdString());
}

// lstat: true when anything, a dangling link included, is at the path.
bool itemExists(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString makeDirsAt(const QString &path)
{
    if (path.isNull())
        return {};
    // isDir follows links, so a link to a folder is accepted as that folder; a file, or a dangling
    // link or a link to a file, gives null; mkpath also makes the missing parents.
    const QFileInfo info(path);
    if (info.isDir())
        return path;
    if (info.exists() || info.isSymLink())
        return {};
    return QDir().mkpath(path) ? path : QString();
}

// A folder only we may enter: made 0700 when missing; refused when it is a link, not a folder, or not ours.
bool ensurePrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is tolerated so an existing item is checked rather than refused outright; lstat does
    // not follow links, so a link at the path fails the S_ISDIR test.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    // Group and other bits are cleared when any is set: mode 0755 has 0055 in 0077, so it is
    // changed to 0700.
    if ((info.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

// A sibling name for building a copy before it is put in place; short, so a long destination name still fits.
QString stagingPath(const QString &destination)
{
    // In the destination's own folder, so the final rename stays on one file system; the leading
    // dot keeps it out of the visible-file listings.
    return joinPath(QFileInfo(destination).absolutePath(), QStringLiteral(".qvcopy-") + qv::uuidShort());
}

bool copyItem(const QString &from, const QString &to)
{
    std::error_code error;
    // symlink_status does not follow links, so a link is copied as a link, and a folder is copied
    // as a whole tree.
    const fs::file_status status = fs::symlink_status(toFs(from), error);
    if (error || !fs::exists(status))
        return false;
    if (fs::is_directory(status)) {
        fs::copy(toFs(from), toFs(to), fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
        return !error;
    }
    fs::copy(toFs(from), toFs(to), fs::copy_options::copy_symlinks, error);
    if (error)
        return false;
    // Only regular files get their times reset; the result of utimensat is not checked, so a
    // failure there still counts as a copy.
    if (fs::is_regular_file(status)) {
        // A copy keeps the original's modification date.
        struct stat source {};
        if (::stat(QFile::encodeName(from).constData(), &source) == 0) {
            const struct timespec times[2] = {source.st_atim, source.st_mtim};
            ::utimensat(AT_FDCWD, QFile::encodeName(to).constData(), times, 0);
        }
    }
    return true;
}

bool renameNoReplace(const QString &from, const QString &to)
{
    // Fails with EEXIST when anything is at `to`; errno is left for the caller, and qvMove reads
    // EXDEV from it.
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                       RENAME_NOREPLACE) == 0;
}

void removeQuietly(const QString &path)
{
    std::error_code error;
    // Errors are ignored; this is cleanup only.
    fs::remove_all(toFs(path), error);
}

QDateTime toDateTime(const struct statx_timestamp &stamp)
{
    // Sub-millisecond parts are cut off: 1 s and 999999999 ns give 1999 ms.
    return QDateTime::fromMSecsSinceEpoch(qint64(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1000000, Qt::UTC);
}

// An empty file has no digest here: duplicate detection must not take all empty files for one.
std::optional<QByteArray> digest(const PathArgument &path, QCryptographicHash::Algorithm algorithm)
{
    if (!path.isValid())
        return std::nullopt;
    const QFileInfo info(path.path());
    if (!info.isFile() || info.size() == 0)
        return std::nullopt;
    return qv::fileDigest(path.path(), algorithm);
}

bool contentsEqual(const QString &first, const QString &second)
{
    const QFileInfo a(first);
    const QFileInfo b(second);
    // Both must exist and be of the same kind; QFileInfo follows links, so a link is compared by
    // what it points to.
    if (a.isDir() != b.isDir() || !a.exists() || !b.exists())
        return false;
    if (a.isDir()) {
        const QDir::Filters filters = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        const QStringList names = QDir(first).entryList(filters, QDir::Name);
        // Folders match when their sorted entry names, hidden and system ones included, are the
        // same and each pair of entries matches in turn.
        if (names != QDir(second).entryList(filters, QDir::Name))
            return false;
        for (const QString &name : names) {
            if (!contentsEqual(joinPath(first, name), joinPath(second, name)))
                return false;
        }
        return true;
    }
    // Sizes are compared first, so files of different length are never read.
    if (a.size() != b.size())
        return false;
    QFile fa(first);
    QFile fb(second);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    // The files are read in matching 64 KiB chunks; when the first file ends, the second must be
    // at its end too.
    while (!fa.atEnd()) {
        if (fa.read(1 << 16) != fb.read(1 << 16))
            return false;
    }
    return fb.atEnd();
}

QString sizeAndAge(const QFileInfo &info)
{
    return QStringLiteral("%1 bytes, %2").arg(QString::number(info.size()), qv::timeAgoInWords(info.lastModified()));
}

} // namespace

namespace qv {

void setBundleIdentifier(const QString &identifier)
{
    QMutexLocker locker(&identity().mutex);
    identity().identifier = identifier;
}

void setBundleName(const QString &name)
{
    QMutexLocker locker(&identity().mutex);
    identity().name = name;
}

QString bundleIdentifier()
{
    QMutexLocker locker(&identity().mutex);
    // An empty identifier falls back to a fixed default identifier.
    return identity().identifier.isEmpty() ? QStringLiteral("com.morvask.default.UnitTest") : identity().identifier;
}

QString bundleName()
{
    QString name;
    {
        QMutexLocker locker(&identity().mutex);
        name = identity().name;
    }
    // The lock is released before bundleIdentifier is called, because that function takes the same
    // QMutex, which is not recursive.
    return name.isEmpty() ? bundleIdentifier() : name;
}

void qvUseAppName(bool useName)
{
    // Only folders worked out after this call are affected.
    s_useAppName = useName;
}

QString qvTempFolder()
{
    // The system temporary folder is shared by all users: the user id keeps ours apart.
    const QString path =
        joinPath(QDir::tempPath(), QStringLiteral("%1-%2").arg(folderId(), QString::number(::geteuid())));
    // For user id 1000 the path is "<temp>/<folderId>-1000"; a link, a non-folder or someone
    // else's folder there gives a null path.
    return ensurePrivateFolder(path) ? path : QString();
}

QString qvNewEmptyTempFolder()
{
    const QString parent = qvTempFolder();
    if (parent.isNull())
        return {};
    const QString path = joinPath(parent, qv::uuidShort());
    // A plain mkdir, not mkpath, so an existing name fails instead of being reused.
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 ? path : QString();
}

QString qvCreatePrivateTempFolder()
{
    PrivateTemp &state = privateTemp();
    // Every later call returns the same path, even when it is null.
    std::call_once(state.once, [&state] { state.path = qvNewEmptyTempFolder(); });
    return state.path;
}

void qvDestroyPrivateTempFolder()
{
    PrivateTemp &state = privateTemp();
    // Marks the folder as made, so no new one appears after the destruction.
    std::call_once(state.once, [] {});
    // A null path means no folder was ever made, so there is nothing to remove.
    if (!state.path.isNull())
        qvRemoveFolder(state.path);
}

QString qvPrivateTempFolderFileNameWithSuffix(const QString &suffix)
{
    const QString folder = qvCreatePrivateTempFolder();
    if (folder.isNull())
        return {};
    // isNull is tested, so only a null suffix becomes "tmp"; an empty suffix gives a name that
    // ends in a dot.
    return joinPath(folder,
                    QStringLiteral("%1.%2").arg(qv::uuidShort(), suffix.isNull() ? QStringLiteral("tmp") : suffix));
}

QString qvHomeFolder()
{
    return QDir::homePath();
}

QString qvCachesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

QString qvDocumentFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString qvLibraryFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString qvApplicationSupportFolder()
{
    // This is the same location as qvLibraryFolder, so qvPrivateLibraryFolder and
    // qvPrivateApplicationSupportFolder name the same folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString qvPrivateCacheFolder()
{
    // The identifier is nested twice, and it is used whatever qvUseAppName says.
    return makeDirsAt(joinPath(joinPath(qvCachesFolder(), bundleIdentifier()), bundleIdentifier()));
}

QString qvPrivateCacheFolderPathOnlyForObject(const QString &object)
{
    const QString folder = joinPath(joinPath(qvCachesFolder(), bundleIdentifier()), bundleIdentifier());
    // The bucket is the low eight bits of the hash in two hex digits ("00" to "ff"); a value of 10
    // gives "0a". This folder is not created.
    return joinPath(folder, QStringLiteral("%1").arg(uint(qHash(object) & 0xff), 2, 16, QLatin1Char('0')));
}

QString qvPrivateLibraryFolder()
{
    return makeDirsAt(joinPath(qvLibraryFolder(), folderId()));
}

QString qvPrivateApplicationSupportFolder()
{
    return makeDirsAt(joinPath(qvApplicationSupportFolder(), folderId()));
}

QString qvPrivateFolder()
{
    return qvPrivateApplicationSupportFolder();
}

QString qvPathForPrivateFile(const QString &name)
{
    // Only the path is built; the file is not created, unlike the folder in
    // qvPathForPrivateFolder.
    return joinPath(qvPrivateFolder(), name);
}

QString qvPathForPrivateFolder(const QString &name)
{
    return makeDirsAt(joinPath(qvPrivateFolder(), name));
}

QString qvPathForDocumentFile(const QString &name)
{
    return joinPath(qvDocumentFolder(), name);
}

QString qvMakeDirs(const PathArgument &path)
{
    return makeDirsAt(path.path());
}

bool qvCopy(const PathArgument &from, const PathArgument &to)
{
    // itemExists uses lstat, so even a dangling link at `to` blocks the copy; the parent folders
    // of `to` are not created.
    if (!from.isValid() || !to.isValid() || itemExists(to.path()) || !itemExists(from.path()))
        return false;
    // Built beside the destination, then put in place without replacing: never a half copy, never an
    // overwrite, even when something appears at the destination meanwhile.
    const QString staging = stagingPath(to.path());
    // The no-replace rename fails when something appeared at `to` after the check above; either
    // failure removes the staging item.
    if (!copyItem(from.path(), staging) || !renameNoReplace(staging, to.path())) {
        removeQuietly(staging);
        return false;
    }
    return true;
}

bool qvCopyOpenFile(int source, const PathArgument &to)
{
    struct stat info {};
    // The source must be an open regular file. pread reads at explicit offsets, so the
    // descriptor's own file position stays where it was.
    if (source < 0 || !to.isValid() || itemExists(to.path()) || ::fstat(source, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const QString staging = stagingPath(to.path());
    const int fd =
        ::open(QFile::encodeName(staging).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool written = true;
    char buffer[1 << 16];
    // The loop ends with written true only at end of file (pread gives 0); a read error other than
    // EINTR sets it false.
    for (off_t offset = 0; written;) {
        const ssize_t got = ::pread(source, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            written = got == 0;
            break;
        }
        offset += got;
        // Short writes are continued from `done`; EINTR is retried, while an error or a zero-byte
        // write stops with written false.
        for (ssize_t done = 0; written && done < got;) {
            const ssize_t step = ::write(fd, buffer + done, size_t(got - done));
            if (step < 0 && errno == EINTR)
                continue;
            written = step > 0;
            done += step > 0 ? step : 0;
        }
    }
    // A copy keeps the original's modification date.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (written)
        ::futimens(fd, times);
    // close is called even after a failed copy, because it is evaluated first; its error counts
    // too, since a write error can show only at close.
    written = ::close(fd) == 0 && written;
    if (!written || !renameNoReplace(staging, to.path())) {
        removeQuietly(staging);
        return false;
    }
    return true;
}

bool qvForceCopy(const PathArgument &from, const PathArgument &to)
{
    // Unlike qvCopy, an existing destination is allowed and gets replaced.
    if (!from.isValid() || !to.isValid() || !itemExists(from.path()))
        return false;
    const QString staging = stagingPath(to.path());
    // A failed recursive copy can leave a partial tree, so the staging item is removed.
    if (!copyItem(from.path(), staging)) {
        removeQuietly(staging);
        return false;
    }
    if (renameNoReplace(staging, to.path()))
        return true;
    // Something is there: swap it with the copy in one step, then remove what was there.
    if (::renameat2(AT_FDCWD, QFile::encodeName(staging).constData(), AT_FDCWD,
                    QFile::encodeName(to.path()).constData(), RENAME_EXCHANGE) != 0) {
        // If the exchange fails, the copy is thrown away and whatever is at `to` stays untouched.
        removeQuietly(staging);
        return false;
    }
    removeQuietly(staging);
    return true;
}

bool qvMove(const PathArgument &from, const PathArgument &to)
{
    if (!from.isValid() || !to.isValid() || !itemExists(from.path()))
        return false;
    // A rename on one file system never replaces an item; only EXDEV leads to the copy, while
    // EEXIST and every other error give false.
    if (renameNoReplace(from.path(), to.path()))
        return true;
    if (errno != EXDEV)
        return false;
    // Another file system: copy, then remove the original.
    return qvCopy(from, to) && qvRemove(from);
}

bool qvRemove(const PathArgument &path)
{
    if (!path.isValid() || !itemExists(path.path()))
        return false;
    std::error_code error;
    // remove_all does not follow links: a link is removed itself, not the item it points to.
    fs::remove_all(toFs(path.path()), error);
    return !error;
}

bool qvRemoveFolder(const PathArgument &path)
{
    // isDir follows links, so a link to a folder passes this test, and qvRemove then deletes only
    // the link.
    return qvIsDir(path) && qvRemove(path);
}

bool qvRemoveFile(const PathArgument &path)
{
    return qvIsFile(path) && qvRemove(path);
}

bool qvTouch(const PathArgument &path)
{
    if (!path.isValid() || !itemExists(path.path()))
        return false;
    // Null times set both access and modification time to now; a missing item is not created.
    return ::utimensat(AT_FDCWD, QFile::encodeName(path.path()).constData(), nullptr, 0) == 0;
}

std::unique_ptr<QFile> fileHandleForNewFileWritingAtPath(const PathArgument &path)
{
    if (!path.isValid())
        return nullptr;
    AtomicSaveFile empty(path.path());
    if (!empty.open(QIODevice::WriteOnly) || !empty.commit())
        return nullptr;
    auto file = std::make_unique<QFile>(path.path());
    // The append-mode QFile is opened only after the commit, and the seek places it at the file's
    // end.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        return nullptr;
    file->seek(file->size());
    return file;
}

bool qvIsFile(const PathArgument &path)
{
    if (!path.isValid())
        return false;
    const QFileInfo info(path.path());
    // Anything that exists and is not a folder counts, devices and sockets included; a dangling
    // link does not exist for QFileInfo.
    return info.exists() && !info.isDir();
}

bool qvIsDir(const PathArgument &path)
{
    return path.isValid() && QFileInfo(path.path()).isDir();
}

bool qvIsFilePackage(const PathArgument &path, const QStringList &exceptTypes)
{
    const std::shared_ptr<const FileTypeRegistry> types = registry();
    if (!path.isValid() || !types || !QFileInfo(path.path()).isDir() || !types->isPackage(path.path()))
        return false;
    // A folder named exactly after the bundle identifier, like the nested cache folders, is never
    // taken as a package.
    if (QFileInfo(path.path()).fileName() == bundleIdentifier())
        return false;
    const QString type = types->typeOfFile(path.path());
    for (const QString &except : exceptTypes) {
        // A package is refused when its type conforms to any of the exceptions; a package of
        // unknown type is still a package.
        if (!type.isNull() && types->typeConformsTo(type, except))
            return false;
    }
    return true;
}

bool qvIsInsideFilePackage(const PathArgument &path, const QStringList &exceptTypes)
{
    const std::shared_ptr<const FileTypeRegistry> types = registry();
    if (!path.isValid() || !types)
        return false;
    // The path and then each ancestor is tried; the first package found decides alone, so an
    // excluded type gives false without looking further up.
    QString current = QDir::cleanPath(QFileInfo(path.path()).absoluteFilePath());
    for (;;) {
        if (QFileInfo(current).isDir() && types->isPackage(current) &&
            QFileInfo(current).fileName() != bundleIdentifier())
            return qvIsFilePackage(current, exceptTypes);
        const QString parent = QFileInfo(current).path();
        // Stops before the root: the parent of "/a" is "/", of size 1, so "/" itself is never
        // tested; the first test stops if the path stops getting shorter.
        if (parent.size() >= current.size() || parent.size() <= 1)
            return false;
        current = parent;
    }
}

bool qvIsFileOfUTITypes(const PathArgument &path, const std::optional<QStringList> &types)
{
    const std::shared_ptr<const FileTypeRegistry> registered = registry();
    // Each missing input reports an assertion failure; if assertionFailed returns, the check below
    // still gives false.
    if (!types)
        qv::assertionFailed(QStringLiteral("Assertion"), __FILE__, __LINE__, __func__, "!!(utiTypes)");
    if (!path.isValid())
        qv::assertionFailed(QStringLiteral("Assertion"), __FILE__, __LINE__, __func__, "!!(file)");
    if (!registered)
        qv::assertionFailed(QStringLiteral("Assertion"), __FILE__, __LINE__, __func__, "!!(workspace)");
    if (!types || !path.isValid() || !registered)
        return false;
    const QString type = registered->typeOfFile(path.path());
    if (type.isNull())
        return false;
    for (const QString &candidate : *types) {
        // The file's type must conform to at least one candidate; an empty list gives false.
        if (registered->typeConformsTo(type, candidate))
            return true;
    }
    return false;
}

bool qvFileCompare(const PathArgument &first, const PathArgument &second)
{
    return first.isValid() && second.isValid() && contentsEqual(first.path(), second.path());
}

std::optional<QStringList> qvListDir(const PathArgument &path)
{
    if (!path.isValid() || !QFileInfo(path.path()).isDir())
        return std::nullopt;
    const QDir dir(path.path());
    if (!dir.isReadable())
        return std::nullopt;
    // Unsorted keeps the file system's own order; hidden and system entries are listed.
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
}

std::optional<QStringList> qvListVisibleFilesDir(const PathArgument &path)
{
    std::optional<QStringList> names = qvListDir(path);
    if (names)
        names->removeIf([](const QString &name) { return name.startsWith(u'.'); });
    return names;
}

QList<QUrl> qvListAllVisibleFilesInSubFolders(const PathArgument &path, QList<QUrl> *links)
{
    QList<QUrl> files;
    if (!path.isValid())
        return files;
    // stat follows links, so a root that is a link to a folder is walked; inside the walk lstat is
    // used, so no link is ever followed.
    const QByteArray root = nativePath(path.path());
    struct stat rootInfo {};
    if (::stat(root.constData(), &rootInfo) != 0 || !S_ISDIR(rootInfo.st_mode))
        return files;
    const std::shared_ptr<const FileTypeRegistry> types = registry();
    // Walk by hand and by the names' bytes, so hidden folders and packages are not entered at all, links are not
    // followed, and a name that is not UTF-8 is listed too (its address keeps its bytes).
    QList<QByteArray> pending{root};
    while (!pending.isEmpty()) {
        const QByteArray folder = pending.takeFirst();
        QList<QByteArray> subfolders;
        for (const QByteArray &name : nativeEntries(folder).value_or(QList<QByteArray>())) {
            if (name.startsWith('.'))
                continue;
            const QByteArray entry = folder.endsWith('/') ? folder + name : folder + '/' + name;
            struct stat info {};
            if (::lstat(entry.constData(), &info) != 0)
                continue;
            if (S_ISDIR(info.st_mode)) {
                // Packages are neither entered nor listed; without a registry every folder is
                // entered.
                if (!types || !types->isPackage(pathFromNative(entry)))
                    subfolders.append(entry);
                continue;
            }
            // Only regular files are listed, except those named "Icon" and "Icon\r"; sockets,
            // pipes and devices are skipped.
            if (S_ISREG(info.st_mode) && name != "Icon" && name != "Icon\r")
                files.append(fileUrlOfNative(entry));
            else if (S_ISLNK(info.st_mode) && links)
                links->append(fileUrlOfNative(entry));
        }
        std::sort(subfolders.begin(), subfolders.end());
        // Each folder's sorted subfolders go to the front of the queue: with pending [b], walking
        // a with subfolders c and d gives [a/c, a/d, b].
        pending = subfolders + pending; // depth first, like the platform's enumeration
    }
    return files;
}

QString qvListTree(const PathArgument &path)
{
    if (!path.isValid() || !QFileInfo(path.path()).isDir())
        return {};
    QStringList lines;
    // A std::function lets the lambda call itself; depth 1 indents by four spaces, and a link to a
    // folder is printed as an entry and not entered.
    std::function<void(const QString &, int)> walk = [&](const QString &folder, int depth) {
        const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &info : entries) {
            const QString indent = QStringLiteral("    ").repeated(depth);
            if (info.isDir() && !info.isSymLink()) {
                lines.append(QStringLiteral("%1%2/").arg(indent, info.fileName()));
                walk(info.filePath(), depth + 1);
            } else {
                lines.append(QStringLiteral("%1%2 (%3)").arg(indent, info.fileName(), sizeAndAge(info)));
            }
        }
    };
    walk(path.path(), 1);
    return lines.join(u'\n');
}

QVariantMap qvAttributes(const PathArgument &path)
{
    if (!path.isValid())
        return {};
    struct statx info {};
    // AT_SYMLINK_NOFOLLOW reports a link's own attributes, not its target's; a missing item gives
    // an empty map.
    if (::statx(AT_FDCWD, QFile::encodeName(path.path()).constData(), AT_SYMLINK_NOFOLLOW,
                STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return {};
    QString type = kFileTypeUnknown;
    if (S_ISREG(info.stx_mode))
        type = kFileTypeRegular;
    else if (S_ISDIR(info.stx_mode))
        type = kFileTypeDirectory;
    else if (S_ISLNK(info.stx_mode))
        type = kFileTypeSymbolicLink;
    const QDateTime modified = toDateTime(info.stx_mtime);
    // Without a birth time (older file systems) the modification time stands in.
    const QDateTime created = (info.stx_mask & STATX_BTIME) ? toDateTime(info.stx_btime) : modified;
    return QVariantMap{{kFileSize, qint64(info.stx_size)},
                       {kFileModificationDate, modified},
                       {kFileCreationDate, created},
                       {kFileType, type},
                       {kFilePosixPermissions, int(info.stx_mode & 07777)}};
}

qint64 qvFileSize(const PathArgument &path)
{
    // A missing item gives an empty map, so the size reads 0 and the date is invalid.
    return qvAttributes(path).value(kFileSize).toLongLong();
}

QDateTime qvFileModificationDate(const PathArgument &path)
{
    return qvAttributes(path).value(kFileModificationDate).toDateTime();
}

QVariantMap qvHomeAttributes()
{
    const QStorageInfo storage(qvHomeFolder());
    if (!storage.isValid())
        return {};
    // bytesAvailable counts only what an unprivileged process may use, which can be less than the
    // free space.
    return QVariantMap{{kFileSystemSize, storage.bytesTotal()}, {kFileSystemFreeSize, storage.bytesAvailable()}};
}

QString qvFileMD5String(const PathArgument &path)
{
    const std::optional<QByteArray> bytes = digest(path, QCryptographicHash::Md5);
    // Lowercase hex; a folder, an empty file or an invalid path gives a null QString.
    return bytes ? QString::fromLatin1(bytes->toHex()) : QString();
}

QByteArray qvFileMD5Data(const PathArgument &path)
{
    return digest(path, QCryptographicHash::Md5).value_or(QByteArray());
}

QString qvFileSHA256String(const PathArgument &path)
{
    const std::optional<QByteArray> bytes = digest(path, QCryptographicHash::Sha256);
    return bytes ? QString::fromLatin1(bytes->toHex()) : QString();
}

QByteArray qvFileSHA256Data(const PathArgument &path)
{
    return digest(path, QCryptographicHash::Sha256).value_or(QByteArray());
}

QString qvFileUTI(const PathArgument &path)
{
    const std::shared_ptr<const FileTypeRegistry> types = registry();
    if (!path.isValid() || !types || !itemExists(path.path()))
        return {};
    return types->typeOfFile(path.path());
}

std::optional<QStringList> qvFileTagNames(const PathArgument &path)
{
    if (!path.isValid())
        return std::nullopt;
    const QByteArray native = QFile::encodeName(path.path());
    // The first call, with size 0, only asks for the length; ENODATA on an existing item means no
    // tags and gives an empty list, while any other error gives nullopt.
    const ssize_t size = ::getxattr(native.constData(), "user.xdg.tags", nullptr, 0);
    if (size < 0)
        return errno == ENODATA && itemExists(path.path()) ? std::optional<QStringList>(QStringList()) : std::nullopt;
    QByteArray value(size, Qt::Uninitialized);
    const ssize_t read = ::getxattr(native.constData(), "user.xdg.tags", value.data(), size_t(value.size()));
    if (read < 0)
        return std::nullopt;
    // The value can change between the two calls, so it is cut to what the second call read.
    value.truncate(read);
    // " a, ,b" splits into " a", " ", "b"; after trimming, the blank one is empty and removed,
    // which leaves "a" and "b".
    QStringList tags = QString::fromUtf8(value).split(u',', Qt::SkipEmptyParts);
    for (QString &tag : tags)
        tag = tag.trimmed();
    tags.removeAll(QString());
    return tags;
}

QString qvFileComment(const PathArgument &path)
{
    if (!path.isValid())
        return {};
    const QByteArray native = QFile::encodeName(path.path());
    const ssize_t size = ::getxattr(native.constData(), "user.xdg.comment", nullptr, 0);
    // A missing or empty comment gives a null QString.
    if (size <= 0)
        return {};
    QByteArray value(size, Qt::Uninitialized);
    const ssize_t read = ::getxattr(native.constData(), "user.xdg.comment", value.data(), size_t(value.size()));
    if (read <= 0)
        return {};
    value.truncate(read);
    return QString::fromUtf8(value);
}

QString qvUnusedFileName(const PathArgument &path)
{
    if (!path.isValid())
        return {};
    // Free only when nothing is there for sure: "permission denied" or "name too long" is no free name, and
    // the other numbers of the same folder would meet the same error.
    enum class Name { Free, Taken, Unknown };
    auto look = [](const QString &candidate) {
        struct stat info {};
        if (::lstat(QFile::encodeName(candidate).constData(), &info) == 0)
            return Name::Taken;
        return errno == ENOENT ? Name::Free : Name::Unknown;
    };
    const QString original = path.path();
    // A free original path is returned unchanged; a lookup error other than ENOENT gives null.
    Name state = look(original);
    if (state != Name::Taken)
        return state == Name::Free ? original : QString();
    // "report.pdf" → "report" + ".pdf"; a name without extension (or a dot-file) gets the number at its end.
    const qsizetype slash = original.lastIndexOf(u'/');
    const qsizetype dot = original.lastIndexOf(u'.');
    // "/d/report.pdf" has slash 2 and dot 9, so folder "/d/", stem "report" and extension ".pdf";
    // in "/d/.bashrc" the dot directly follows the slash, so the whole ".bashrc" is the stem.
    const bool hasExtension = dot > slash + 1;
    const QString folder = original.left(slash + 1);
    const QString stem = (hasExtension ? original.left(dot) : original).mid(slash + 1);
    const QString extension = hasExtension ? original.mid(dot) : QString();
    for (qint64 n = 2;; ++n) {
        // The stem gives way so that the number and the extension still fit the 255-byte name limit.
        const QString suffix = QStringLiteral(" %1%2").arg(QString::number(n), extension);
        // With suffix " 2.pdf", which is 6 bytes, the stem is given at most 249 bytes; candidates
        // run "report 2.pdf", "report 3.pdf" and so on until one is free or a lookup errors.
        const QString candidate = folder + cutToUtf8Bytes(stem, 255 - suffix.toUtf8().size()) + suffix;
        state = look(candidate);
        if (state != Name::Taken)
            return state == Name::Free ? candidate : QString();
    }
}

void setFileTypeRegistry(std::shared_ptr<const FileTypeRegistry> registry)
{
    QMutexLocker locker(&s_registryMutex);
    // Queries already running keep their own copy of the old registry until they finish.
    s_registry = std::move(registry);
}

} // namespace qv
