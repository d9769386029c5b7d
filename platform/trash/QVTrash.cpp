#include "platform/trash/QVTrash.h"

#include "kit/Log.h"
#include "kit/NativePath.h"
#include "kit/QVLocalize.h"
#include "kit/String.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bytes of a path, those of a name that is not UTF-8 among them (kept as escapes in its text).
QByteArray encoded(const QString &path)
{
    return qv::nativePath(path);
}

bool lstatPath(const QString &path, struct stat *info)
{
    return ::lstat(encoded(path).constData(), info) == 0;
}

QVError trashError(const QString &description)
{
    return QVError::make(QVError::Ordinary, description);
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Makes a private folder, or accepts an existing real folder (not a link) owned by us.
bool ensurePrivateFolder(const QString &path)
{
    if (::mkdir(encoded(path).constData(), 0700) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat info {};
    return lstatPath(path, &info) && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

// The highest folder above the item that is on the item's device: the volume's top.
QString volumeTop(const QString &absolutePath, dev_t device)
{
    QString top = QFileInfo(absolutePath).absolutePath();
    for (;;) {
        const QString parent = QFileInfo(top).absolutePath();
        if (parent == top)
            return top;
        struct stat info {};
        if (::stat(encoded(parent).constData(), &info) != 0 || info.st_dev != device)
            return top;
        top = parent;
    }
}

struct TrashLocation {
    QString folder; // holds files/ and info/
    QString topdir; // empty for the home trash, whose info files hold absolute paths
};

// The home trash serves the items of its own volume; `usable` tells whether it could be made.
bool homeTrashServes(dev_t device, bool *usable, TrashLocation *location)
{
    const QString trash = QVTrash::homeTrashPath();
    const QString dataHome = QFileInfo(trash).absolutePath();
    struct stat info {};
    if (!QDir().mkpath(dataHome) || ::stat(encoded(dataHome).constData(), &info) != 0) {
        *usable = false;
        return true; // its volume is unknown: nothing may go to another trash by mistake
    }
    if (info.st_dev != device)
        return false;
    *usable = ensurePrivateFolder(trash);
    location->folder = trash;
    return true;
}

bool volumeTrashFor(const QString &absolutePath, dev_t device, TrashLocation *location)
{
    const QString top = volumeTop(absolutePath, device);
    const QString uid = QString::number(::getuid());
    // $topdir/.Trash is usable only as a real sticky folder; a link or a plain folder could be a trap.
    const QString shared = top + QStringLiteral("/.Trash");
    struct stat info {};
    if (lstatPath(shared, &info) && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX)) {
        const QString mine = shared + QLatin1Char('/') + uid;
        if (ensurePrivateFolder(mine)) {
            *location = {mine, top};
            return true;
        }
    }
    const QString own = top + QStringLiteral("/.Trash-") + uid;
    if (ensurePrivateFolder(own)) {
        *location = {own, top};
        return true;
    }
    return false;
}

// "Rechnung.pdf", "Rechnung 2.pdf", "Rechnung 3.pdf"…
// The name in the trash; its info file adds ".trashinfo", so the name keeps 10 bytes below the 255-byte limit
// (a longer one gets its stem shortened).
QString candidateName(const QString &name, int n)
{
    constexpr qsizetype kMaxBytes = 255 - 10;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot <= 0 ? name : name.left(dot);
    QString extension = dot <= 0 ? QString() : name.mid(dot);
    if (extension.toUtf8().size() > 32)
        extension.clear();
    const QString suffix = (n == 1 ? QString() : QStringLiteral(" %1").arg(n)) + extension;
    if (n == 1 && name.toUtf8().size() <= kMaxBytes)
        return name;
    return qv::cutToUtf8Bytes(stem, kMaxBytes - suffix.toUtf8().size()) + suffix;
}

// Whether the trash holds the numbered name already, by its info file or its file.
bool nameTaken(const QString &infos, const QString &files, const QString &candidate)
{
    struct stat existing {};
    return lstatPath(infos + QLatin1Char('/') + candidate + QStringLiteral(".trashinfo"), &existing) ||
           lstatPath(files + QLatin1Char('/') + candidate, &existing);
}

// A number below `limit` whose name is free, found in a few looks rather than one per item of that name in the
// trash (an export to the same folder trashes the last one each time): doubling while taken, then halving the
// gap. With the taken numbers first, as one after the other gives them, it is the first free one.
int freeNumber(const QString &infos, const QString &files, const QString &name, int limit)
{
    const auto taken = [&](int n) { return nameTaken(infos, files, candidateName(name, n)); };
    if (!taken(1))
        return 1;
    int low = 1;
    int high = 2;
    while (high < limit && taken(high)) {
        low = high;
        high = std::min(high * 2, limit);
    }
    while (high - low > 1) {
        const int middle = low + (high - low) / 2;
        (taken(middle) ? low : high) = middle;
    }
    return high;
}

} // namespace

QString QVTrash::homeTrashPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
}

QString QVTrash::trashItem(const QString &path, QVError *error)
{
    auto fail = [error, &path](const QString &why) {
        QVLogWarn(QStringLiteral("Not moved to the trash: %1: %2").arg(path, why));
        if (error)
            *error = trashError(why);
        return QString();
    };
    if (path.isEmpty())
        return fail(qv::localize(QStringLiteral("No file was given.")));
    // The item itself is trashed, not what a link points to.
    const QString absolute = qv::absolutePathOf(path);
    struct stat item {};
    if (!lstatPath(absolute, &item))
        return fail(qv::localize(QStringLiteral("The file %1 does not exist.")).arg(absolute));
    if (absolute == QLatin1String("/"))
        return fail(qv::localize(QStringLiteral("The root folder cannot be moved to the trash.")));

    TrashLocation location;
    bool homeUsable = false;
    if (homeTrashServes(item.st_dev, &homeUsable, &location)) {
        if (!homeUsable)
            return fail(qv::localize(QStringLiteral("The trash folder %1 could not be made.")).arg(homeTrashPath()));
    } else if (!volumeTrashFor(absolute, item.st_dev, &location)) {
        return fail(qv::localize(QStringLiteral("The volume of %1 has no usable trash.")).arg(absolute));
    }
    if (absolute == location.folder || absolute.startsWith(location.folder + QLatin1Char('/')))
        return fail(qv::localize(QStringLiteral("The item is in the trash already.")));

    const QString files = location.folder + QStringLiteral("/files");
    const QString infos = location.folder + QStringLiteral("/info");
    if (!ensurePrivateFolder(files) || !ensurePrivateFolder(infos))
        return fail(qv::localize(QStringLiteral("The trash folders in %1 could not be made: %2"))
                        .arg(location.folder, systemError()));

    QString relative = absolute;
    if (!location.topdir.isEmpty())
        relative = QDir(location.topdir).relativeFilePath(absolute);
    // The bytes of the path, so that a name that is not UTF-8 is put back where it was.
    const QByteArray info = QByteArrayLiteral("[Trash Info]\nPath=") + encoded(relative).toPercentEncoding("/") +
                            QByteArrayLiteral("\nDeletionDate=") +
                            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() +
                            '\n';

    const QString name = QFileInfo(absolute).fileName();
    constexpr int kNumbers = 10000;
    for (int n = freeNumber(infos, files, name, kNumbers); n < kNumbers; ++n) {
        const QString candidate = candidateName(name, n);
        const QString infoPath = infos + QLatin1Char('/') + candidate + QStringLiteral(".trashinfo");
        // Creating the info file first reserves the name against other programs trashing at the same time.
        const int fd = ::open(encoded(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return fail(
                qv::localize(QStringLiteral("The trash information could not be written: %1")).arg(systemError()));
        }
        QString target = files + QLatin1Char('/') + candidate;
        struct stat existing {};
        if (lstatPath(target, &existing)) {
            ::close(fd);
            ::unlink(encoded(infoPath).constData());
            continue;
        }
        const bool written = ::write(fd, info.constData(), size_t(info.size())) == info.size();
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            const QString why = systemError();
            ::unlink(encoded(infoPath).constData());
            return fail(qv::localize(QStringLiteral("The trash information could not be written: %1")).arg(why));
        }
        if (::rename(encoded(absolute).constData(), encoded(target).constData()) != 0) {
            const QString why = systemError();
            ::unlink(encoded(infoPath).constData());
            return fail(qv::localize(QStringLiteral("The item could not be moved to the trash: %1")).arg(why));
        }
        struct stat moved {};
        if (lstatPath(absolute, &moved) || !lstatPath(target, &moved))
            return fail(qv::localize(QStringLiteral("The item did not arrive in the trash.")));
        return target;
    }
    return fail(qv::localize(QStringLiteral("No free name in the trash for %1.")).arg(name));
}
