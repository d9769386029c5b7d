/*
 * Reads a whole file into memory, refusing anything that is not a regular file or is larger than a
 * limit. Resource paths (leading ':') go through QFile. Other paths are opened with open(2), and
 * fstat checks the type of the opened descriptor itself, so the check and the read concern the
 * same file. The descriptor then goes to readOpenFile, which sizes a buffer from fstat and fills
 * it with pread.
 */
#include "kit/RegularFile.h"

#include "kit/QVLocalize.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes, Links links, QString *why)
{
    // Every failure here puts the path before the reason; readOpenFile's reasons lack the path and
    // get it from this lambda.
    const auto fail = [&](const QString &reason) -> std::optional<QByteArray> {
        if (why)
            *why = QStringLiteral("%1: %2").arg(path, reason);
        return std::nullopt;
    };
    if (path.startsWith(QLatin1Char(':'))) {
        QFile resource(path);
        if (!resource.open(QIODevice::ReadOnly))
            return fail(resource.errorString());
        if (resource.size() > maxBytes)
            return fail(qv::localize(QStringLiteral("larger than %1 bytes")).arg(maxBytes));
        return resource.readAll();
    }
    // Non-blocking, so that opening a FIFO returns at once; fstat then tells what was opened.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (links == Links::Refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        const int error = errno;
        // With O_NOFOLLOW, a symbolic link as the last part of the path makes open fail with
        // ELOOP, which is reported as a link.
        return fail(error == ELOOP ? qv::localize(QStringLiteral("a symbolic link"))
                                   : QString::fromLocal8Bit(std::strerror(error)));
    }
    // Closes the descriptor on every return below, whether the read succeeds or fails.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(info.st_mode))
        return fail(S_ISDIR(info.st_mode) ? qv::localize(QStringLiteral("a folder"))
                                          : QStringLiteral("not a regular file"));
    QString reason;
    std::optional<QByteArray> bytes = readOpenFile(fd, maxBytes, &reason);
    if (!bytes)
        return fail(reason);
    return bytes;
}

std::optional<QByteArray> readOpenFile(int fd, qint64 maxBytes, QString *why)
{
    const auto fail = [why](const QString &reason) -> std::optional<QByteArray> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (info.st_size > maxBytes)
        return fail(qv::localize(QStringLiteral("larger than %1 bytes")).arg(maxBytes));
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    // pread reads at explicit offsets, so the file position does not matter. Short reads loop, and
    // EINTR retries. A 0 ends the loop when the file holds less than fstat reported, and truncate
    // then keeps only what was read.
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

} // namespace qv
