/*
 * Works on a library package folder through open directory descriptors, reaching every name
 * relative to an opened folder with the *at calls and refusing symbolic links along the way. A
 * process-wide table guarded by a mutex keeps one descriptor per held package path with a count of
 * holds; open() reopens a held folder through that descriptor and refuses a path that no longer
 * leads to it, so a package moved while open is not confused with whatever now stands at its old
 * path. Files are written into a temporary sibling that is filled, optionally synced, closed and
 * renamed over the name, so a reader sees either the old content or the whole new content.
 * Failures leave a reason in `why` when one is given.
 */
#include "kit/PackageFolder.h"

#include "kit/NativePath.h"
#include "kit/QVLocalize.h"
#include "kit/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool fail(QString *why, const QString &text)
{
    // Always false, so a caller can return fail(...) directly; `why` may be null.
    if (why)
        *why = text;
    return false;
}

// One path component: a name with a "/" (or none at all) would reach beside or above the folder.
bool isOneName(const QByteArray &name)
{
    // Also refuses "." and "..", which would name the folder itself or its parent, and NUL, which
    // would cut the C string short.
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

PackageFolder::Kind kindOfMode(mode_t mode)
{
    if (S_ISLNK(mode))
        return PackageFolder::Kind::Link;
    if (S_ISDIR(mode))
        return PackageFolder::Kind::Folder;
    if (S_ISREG(mode))
        return PackageFolder::Kind::File;
    // Sockets, FIFOs and devices end up here.
    return PackageFolder::Kind::Other;
}

PackageFolder::Kind kindOfType(unsigned char type)
{
    switch (type) {
    case DT_LNK:
        return PackageFolder::Kind::Link;
    case DT_DIR:
        return PackageFolder::Kind::Folder;
    case DT_REG:
        return PackageFolder::Kind::File;
    case DT_UNKNOWN:
        // Some file systems leave d_type unfilled; Missing makes entries() look at such an entry
        // with fstatat.
        return PackageFolder::Kind::Missing; // asked again with a look at the entry
    default:
        return PackageFolder::Kind::Other;
    }
}

struct FdCloser {
    int fd;
    ~FdCloser()
    {
        // A value of -1 closes nothing; callers set fd to -1 to take the descriptor away before
        // scope exit.
        if (fd >= 0)
            ::close(fd);
    }
};

bool writeWhole(int fd, const char *data, qint64 size)
{
    for (qint64 done = 0; done < size;) {
        const ssize_t step = ::write(fd, data + done, size_t(size - done));
        // An interrupted write is retried; a write of 0 bytes counts as failure, so the loop can
        // never spin without progress.
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            return false;
        done += step;
    }
    return true;
}

// The packages held open by their libraries, by their clean absolute paths.
struct HeldPackage {
    // Opened by the first hold and kept until the matching last letGo.
    int fd = -1;
    // Device and inode at the time of the first hold, which leadsTo compares against the path's
    // current target.
    dev_t device = 0;
    ino_t inode = 0;
    // The number of hold calls not yet matched by a letGo.
    int holds = 0;
};
// Guards s_held and the descriptors in it; every function here that reads or changes the table
// locks it first.
QMutex s_heldLock;
QHash<QString, HeldPackage> s_held;

QString heldKey(const QString &path)
{
    // Only "." and ".." segments and doubled slashes are removed, and links are not resolved:
    // "/a/./b" and "/a/b" share a key, but a path through a link to the same folder does not.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Whether the path (a link on the way followed, as the user's path is) leads to the package held. Under s_heldLock.
bool leadsTo(const QString &path, const HeldPackage &held)
{
    struct stat info {};
    // stat follows links as the user's path does; the same device and inode mean the path still
    // leads to the held folder.
    return ::stat(qv::nativePath(path).constData(), &info) == 0 && info.st_dev == held.device &&
           info.st_ino == held.inode;
}

} // namespace

bool PackageFolder::hold(const QString &path, QString *why)
{
    QMutexLocker lock(&s_heldLock);
    const QString key = heldKey(path);
    if (auto it = s_held.find(key); it != s_held.end()) {
        // A repeated hold only counts up; the descriptor stays the one opened by the first hold.
        ++it->holds;
        return true;
    }
    const int fd = ::open(qv::nativePath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        // The reason is taken before the close below, which could change errno.
        fail(why, QStringLiteral("%1: %2").arg(path, errorText(errno)));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    s_held.insert(key, HeldPackage{fd, info.st_dev, info.st_ino, 1});
    return true;
}

void PackageFolder::letGo(const QString &path)
{
    QMutexLocker lock(&s_heldLock);
    const auto it = s_held.find(heldKey(path));
    // letGo on a path that is not held does nothing; the descriptor is closed only when the count
    // reaches zero, so every hold needs its own letGo.
    if (it == s_held.end() || --it->holds > 0)
        return;
    ::close(it->fd);
    s_held.erase(it);
}

bool PackageFolder::isHeld(const QString &path)
{
    QMutexLocker lock(&s_heldLock);
    return s_held.contains(heldKey(path));
}

bool PackageFolder::isMoved(const QString &path)
{
    QMutexLocker lock(&s_heldLock);
    const auto it = s_held.constFind(heldKey(path));
    // A path that is not held is never reported as moved.
    return it != s_held.cend() && !leadsTo(path, *it);
}

QString PackageFolder::movedText(const QString &path)
{
    return qv::localize(QStringLiteral("The library was moved or renamed while it was open, and %1 no longer holds it. "
                                       "Nothing more is stored in it until it is opened where it is now."))
        .arg(path);
}

// The moved-from object is left with -1, so its destructor closes nothing.
PackageFolder::PackageFolder(PackageFolder &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path))
{
}

PackageFolder &PackageFolder::operator=(PackageFolder &&other) noexcept
{
    if (this != &other) {
        // Self-assignment is skipped, since it would otherwise close the descriptor it then takes
        // back.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

PackageFolder::~PackageFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

PackageFolder PackageFolder::open(const QString &path, QString *why)
{
    if (path.isEmpty()) {
        fail(why, qv::localize(QStringLiteral("no folder given")));
        return {};
    }
    {
        QMutexLocker lock(&s_heldLock);
        if (const auto it = s_held.constFind(heldKey(path)); it != s_held.cend()) {
            // A held path that now leads elsewhere is refused with movedText instead of opening
            // whatever stands there now.
            if (!leadsTo(path, *it)) {
                fail(why, movedText(path));
                return {};
            }
            // An open of its own (a listing has its own place in it), of the very folder held.
            const int fd = ::openat(it->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) {
                fail(why, QStringLiteral("%1: %2").arg(path, errorText(errno)));
                return {};
            }
            return PackageFolder(fd, path);
        }
    }
    // An unheld path is opened by its bytes, so escaped non-UTF-8 names still open.
    const int fd = ::open(qv::nativePath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        fail(why, QStringLiteral("%1: %2").arg(path, errorText(errno)));
        return {};
    }
    return PackageFolder(fd, path);
}

QString PackageFolder::filePath(const QString &name) const
{
    // Only joins the texts: "/lib/" or "/lib" with "a" both give "/lib/a"; the name is not
    // checked.
    return m_path.endsWith(QLatin1Char('/')) ? m_path + name : m_path + QLatin1Char('/') + name;
}

QString PackageFolder::describe(Kind kind)
{
    switch (kind) {
    case Kind::Missing:
        return qv::localize(QStringLiteral("missing"));
    case Kind::Folder:
        return qv::localize(QStringLiteral("a folder"));
    case Kind::File:
        return qv::localize(QStringLiteral("a file"));
    case Kind::Link:
        return qv::localize(QStringLiteral("a symbolic link"));
    case Kind::Other:
        break;
    }
    return qv::localize(QStringLiteral("neither a file nor a folder"));
}

PackageFolder PackageFolder::folder(const QString &name, Make make, QString *why) const
{
    if (!isOpen()) {
        fail(why, qv::localize(QStringLiteral("%1 is not open")).arg(m_path));
        return {};
    }
    // Each part is opened relative to the previous one with O_NOFOLLOW, so no part may be a
    // symbolic link; "a/b" opens "a" under m_fd, then "b" under "a". m_fd itself is never closed
    // here.
    int at = m_fd;
    QString path = m_path;
    FdCloser previous{-1};
    // SkipEmptyParts treats "a//b/" the same as "a/b"; a name that is empty or only slashes yields
    // no part and fails below with "no folder named".
    for (const QString &part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QByteArray native = qv::nativePath(part);
        path = path.endsWith(QLatin1Char('/')) ? path + part : path + QLatin1Char('/') + part;
        if (!isOneName(native)) {
            fail(why, qv::localize(QStringLiteral("“%1” is no name inside the folder")).arg(part));
            return {};
        }
        int fd = ::openat(at, native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // With IfMissing, a missing part is created and opened again; an EEXIST from mkdirat (made
        // by someone else meanwhile) is tolerated, and the second open then reports what stands
        // there.
        if (fd < 0 && errno == ENOENT && make == Make::IfMissing) {
            // Made where nothing stands; should another name appear meanwhile, the open below says what it is.
            if (::mkdirat(at, native.constData(), 0777) != 0 && errno != EEXIST) {
                fail(why, QStringLiteral("%1: %2").arg(path, errorText(errno)));
                return {};
            }
            fd = ::openat(at, native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) {
            const int error = errno;
            // If what stands there is not a folder (a file, or a link refused by O_NOFOLLOW), the
            // reason names its kind; otherwise it is the open's errno text.
            struct stat info {};
            if (::fstatat(at, native.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode))
                fail(why, qv::localize(QStringLiteral("“%1” is %2, not a folder"))
                              .arg(path, describe(kindOfMode(info.st_mode))));
            else
                fail(why, QStringLiteral("%1: %2").arg(path, errorText(error)));
            return {};
        }
        // The old descriptor is closed only after the next one is open, since it was the base of
        // that openat.
        if (previous.fd >= 0)
            ::close(previous.fd);
        previous.fd = fd;
        at = fd;
    }
    if (previous.fd < 0) {
        fail(why, qv::localize(QStringLiteral("no folder named")));
        return {};
    }
    // Ownership passes to the returned folder; the exchange leaves -1 so the closer leaves it
    // open.
    return PackageFolder(std::exchange(previous.fd, -1), path);
}

PackageFolder PackageFolder::newFolder(const QString &name, QString *used, QString *why) const
{
    const QByteArray native = qv::nativePath(name);
    if (!isOpen() || !isOneName(native)) {
        fail(why, qv::localize(QStringLiteral("“%1” cannot be made in %2")).arg(name, m_path));
        return {};
    }
    for (int number = 1; number < 1000; ++number) {
        // Example: "Import" is tried first, then "Import 2", "Import 3" and so on up to "Import
        // 999".
        const QString candidate = number == 1 ? name : QStringLiteral("%1 %2").arg(name).arg(number);
        const QByteArray bytes = qv::nativePath(candidate);
        // mkdirat fails on any existing name, a link too: what stands there was not made by this call.
        if (::mkdirat(m_fd, bytes.constData(), 0777) != 0) {
            if (errno == EEXIST)
                continue;
            fail(why, QStringLiteral("%1: %2").arg(filePath(candidate), errorText(errno)));
            return {};
        }
        // O_NOFOLLOW: should a link replace the new folder in between, the open fails instead of
        // following it.
        const int fd = ::openat(m_fd, bytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            fail(why, QStringLiteral("%1: %2").arg(filePath(candidate), errorText(errno)));
            return {};
        }
        // `used` gets the name actually taken, which may carry a number.
        if (used)
            *used = candidate;
        return PackageFolder(fd, filePath(candidate));
    }
    fail(why, qv::localize(QStringLiteral("no free name for “%1” in %2")).arg(name, m_path));
    return {};
}

PackageFolder::Kind PackageFolder::kindOf(const QString &name) const
{
    const auto found = entry(name);
    // Also Missing when the name is no single name or the folder is not open.
    return found ? found->kind : Kind::Missing;
}

std::optional<PackageFolder::Entry> PackageFolder::entry(const QString &name) const
{
    const QByteArray native = qv::nativePath(name);
    struct stat info {};
    if (!isOpen() || !isOneName(native) || ::fstatat(m_fd, native.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    // AT_SYMLINK_NOFOLLOW makes a link report as Link with its own size and time; the time is in
    // milliseconds, e.g. 2 s and 345678901 ns give 2345.
    return Entry{name, kindOfMode(info.st_mode), qint64(info.st_size),
                 qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000};
}

std::optional<QList<PackageFolder::Entry>> PackageFolder::entries(Details details) const
{
    if (!isOpen())
        return std::nullopt;
    // A descriptor of its own: a listing moves the folder's read position, which a dup() would share.
    const int fd = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // On success fdopendir owns `fd` and closedir closes it; only on failure is `fd` closed here.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    QList<Entry> found;
    while (const dirent *item = ::readdir(dir)) {
        const QByteArray native(item->d_name);
        if (native == "." || native == "..")
            continue;
        // Names are escaped through pathFromNative, so a non-UTF-8 name still reaches its entry
        // through the methods that take a name.
        Entry entry{qv::pathFromNative(native), kindOfType(item->d_type)};
        // Size and time are filled only here, for Details::Stat or when d_type gave no kind;
        // otherwise only the kind is known.
        if (details == Details::Stat || entry.kind == Kind::Missing) {
            struct stat info {};
            if (::fstatat(m_fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone meanwhile
            entry.kind = kindOfMode(info.st_mode);
            entry.size = qint64(info.st_size);
            entry.modified = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        }
        found.append(entry);
    }
    ::closedir(dir);
    return found;
}

int PackageFolder::openFile(const QString &name, int flags, QString *why, mode_t mode) const
{
    const QByteArray native = qv::nativePath(name);
    if (!isOpen() || !isOneName(native)) {
        fail(why, qv::localize(QStringLiteral("“%1” is no file name in %2")).arg(name, m_path));
        return -1;
    }
    // Not blocking, so that a FIFO opens at once and is refused below.
    const int fd = ::openat(m_fd, native.constData(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0) {
        const int error = errno;
        // After a failed open the kind says why: a link is refused by O_NOFOLLOW and a folder
        // cannot be opened as a file; other failures report errno's text.
        const Kind kind = kindOf(name);
        fail(why, kind == Kind::Link || kind == Kind::Folder || kind == Kind::Other
                      ? qv::localize(QStringLiteral("%1 is %2, not a regular file")).arg(filePath(name), describe(kind))
                      : QStringLiteral("%1: %2").arg(filePath(name), errorText(error)));
        return -1;
    }
    struct stat info {};
    // fstat checks what was actually opened, so a name replaced after the open cannot slip
    // through.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        fail(why, qv::localize(QStringLiteral("%1 is %2, not a regular file"))
                      .arg(filePath(name), describe(kindOfMode(info.st_mode))));
        ::close(fd);
        return -1;
    }
    // O_NONBLOCK is cleared again unless the caller asked for it.
    if (!(flags & O_NONBLOCK))
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::optional<QByteArray> PackageFolder::readFile(const QString &name, qint64 maxBytes, QString *why) const
{
    // Left not blocking: a regular file reads alike either way, and a repair reads tens of thousands of info files,
    // each two calls fewer.
    const int fd = openFile(name, O_RDONLY | O_NONBLOCK, why);
    if (fd < 0)
        return std::nullopt;
    FdCloser closer{fd};
    struct stat info {};
    // A file larger than maxBytes is refused before any byte is read; readOpenFile gets the same
    // limit.
    if (::fstat(fd, &info) != 0 || info.st_size > maxBytes) {
        fail(why, qv::localize(QStringLiteral("%1 is larger than %2 bytes")).arg(filePath(name)).arg(maxBytes));
        return std::nullopt;
    }
    QString reason;
    std::optional<QByteArray> bytes = qv::readOpenFile(fd, maxBytes, &reason);
    if (!bytes)
        fail(why, QStringLiteral("%1: %2").arg(filePath(name), reason));
    return bytes;
}

bool PackageFolder::writeThrough(const QString &name, const std::function<bool(int fd)> &fill, QString *why,
                                 Sync sync) const
{
    const QByteArray native = qv::nativePath(name);
    if (!isOpen() || !isOneName(native))
        return fail(why, qv::localize(QStringLiteral("“%1” is no file name in %2")).arg(name, m_path));
    // A folder, link or other non-file at the name is left alone rather than replaced by the
    // rename below.
    if (const Kind kind = kindOf(name); kind != Kind::Missing && kind != Kind::File)
        return fail(why, qv::localize(QStringLiteral("%1 is %2, not a regular file, and is left as it is"))
                             .arg(filePath(name), describe(kind)));
    static const char s_letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray temporary;
    int fd = -1;
    // Example: the name "info" gets a temporary such as "info.Qx7b2K"; up to 100 random names are
    // tried with O_EXCL, so an existing file is never taken over, and any error other than EEXIST
    // stops at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = native + '.';
        for (int i = 0; i < 6; ++i)
            temporary += s_letters[QRandomGenerator::global()->bounded(int(sizeof s_letters - 1))];
        fd = ::openat(m_fd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return fail(why, QStringLiteral("%1: %2").arg(filePath(name), errorText(errno)));
    }
    if (fd < 0)
        return fail(why, qv::localize(QStringLiteral("%1: no free temporary name")).arg(filePath(name)));
    bool written = fill(fd);
    // Taken at once, so errno from a failing `fill` is what gets reported.
    int error = errno;
    // fsync only when asked for and only after a successful fill.
    if (written && sync == Sync::Yes && ::fsync(fd) != 0) {
        written = false;
        error = errno;
    }
    // A failed close counts only when nothing failed before, so the first error is the one kept.
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    // A rename within the same folder replaces the name in one step, so a reader sees either the
    // old file or the whole new one.
    if (written && ::renameat(m_fd, temporary.constData(), m_fd, native.constData()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlinkat(m_fd, temporary.constData(), 0);
        return fail(why, QStringLiteral("%1: %2").arg(filePath(name), errorText(error)));
    }
    return true;
}

bool PackageFolder::writeFile(const QString &name, const QByteArray &bytes, QString *why, Sync sync) const
{
    return writeThrough(
        name, [&bytes](int fd) { return writeWhole(fd, bytes.constData(), bytes.size()); }, why, sync);
}

bool PackageFolder::copyFile(const PackageFolder &from, const QString &fromName, const QString &name,
                             QString *why) const
{
    // The source goes through openFile, so it has to be a regular file and not a link; the closer
    // shuts it after the copy.
    const int source = from.openFile(fromName, O_RDONLY, why);
    if (source < 0)
        return false;
    FdCloser closer{source};
    return copyFile(source, name, why);
}

bool PackageFolder::copyFile(int source, const QString &name, QString *why) const
{
    return writeThrough(
        name,
        [source](int fd) {
            char buffer[1 << 16];
            for (;;) {
                const ssize_t got = ::read(source, buffer, sizeof buffer);
                if (got < 0 && errno == EINTR)
                    continue;
                // A read of 0 is the end of the source and succeeds; a read error fails the write,
                // and the temporary is removed.
                if (got <= 0)
                    return got == 0;
                if (!writeWhole(fd, buffer, got))
                    return false;
            }
        },
        why);
}

bool PackageFolder::remove(const QString &name) const
{
    const QByteArray native = qv::nativePath(name);
    if (!isOpen() || !isOneName(native))
        return false;
    // A name that is already gone counts as removed; without AT_REMOVEDIR a folder is never
    // removed here.
    return ::unlinkat(m_fd, native.constData(), 0) == 0 || errno == ENOENT;
}

bool PackageFolder::removeEmptyFolder(const QString &name) const
{
    const QByteArray native = qv::nativePath(name);
    // AT_REMOVEDIR removes only a folder that is empty.
    return isOpen() && isOneName(native) && ::unlinkat(m_fd, native.constData(), AT_REMOVEDIR) == 0;
}

bool PackageFolder::move(const QString &name, const PackageFolder &to, const QString &toName, QString *why) const
{
    const QByteArray native = qv::nativePath(name);
    const QByteArray target = qv::nativePath(toName);
    if (!isOpen() || !to.isOpen() || !isOneName(native) || !isOneName(target))
        return fail(
            why, qv::localize(QStringLiteral("“%1” cannot be moved to “%2”")).arg(filePath(name), to.filePath(toName)));
    // RENAME_NOREPLACE refuses an existing target in the same step as the rename.
    if (::renameat2(m_fd, native.constData(), to.m_fd, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL is what a file system without RENAME_NOREPLACE returns; any other error ends the
    // move.
    if (errno != EINVAL)
        return fail(why, QStringLiteral("%1: %2").arg(filePath(name), errorText(errno)));
    // A file system that cannot refuse to replace: only where nothing stands.
    if (to.kindOf(toName) != Kind::Missing)
        return fail(why, QStringLiteral("%1: %2").arg(to.filePath(toName), errorText(EEXIST)));
    if (::renameat(m_fd, native.constData(), to.m_fd, target.constData()) != 0)
        return fail(why, QStringLiteral("%1: %2").arg(filePath(name), errorText(errno)));
    return true;
}

bool PackageFolder::replace(const QString &name, const PackageFolder &to, const QString &toName, QString *why) const
{
    const QByteArray native = qv::nativePath(name);
    const QByteArray target = qv::nativePath(toName);
    if (!isOpen() || !to.isOpen() || !isOneName(native) || !isOneName(target))
        return fail(
            why, qv::localize(QStringLiteral("“%1” cannot be moved to “%2”")).arg(filePath(name), to.filePath(toName)));
    // A folder or other non-file at the target is refused; a file, a link or nothing there is
    // replaced by the rename.
    if (const Kind kind = to.kindOf(toName); kind == Kind::Folder || kind == Kind::Other)
        return fail(
            why,
            qv::localize(QStringLiteral("%1 is %2 and is left as it is")).arg(to.filePath(toName), describe(kind)));
    if (::renameat(m_fd, native.constData(), to.m_fd, target.constData()) != 0)
        return fail(why, QStringLiteral("%1: %2").arg(filePath(name), errorText(errno)));
    return true;
}
