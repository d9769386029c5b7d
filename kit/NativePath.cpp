#include "kit/NativePath.h"

#include "kit/QVLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMultiHash>
#include <QStringDecoder>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

bool isTextPath(const QByteArray &native)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(native);
    Q_UNUSED(text)
    return !decoder.hasError();
}

namespace {
QString fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return {};
}

// Copies the bytes of one open file into a new one; false (errno set) on a failed read or write.
bool copyContent(int from, int to)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t step = ::write(to, buffer + written, size_t(got - written));
            if (step < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            written += step;
        }
    }
}
} // namespace

QString textPathFor(const QByteArray &native, const QString &folder, QString *why)
{
    if (isTextPath(native))
        return QString::fromUtf8(native);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0)
        return fail(why, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(info.st_mode))
        return fail(why, QStringLiteral("not a regular file"));
    const qsizetype slash = native.lastIndexOf('/');
    const QString name = QString::fromLatin1(slash < 0 ? native : native.mid(slash + 1));
    if (!QDir().mkpath(folder))
        return fail(why, QStringLiteral("cannot make %1").arg(folder));
    // A folder of its own per stand-in: the same file handed in twice, or two files whose names read alike.
    QByteArray own = QFile::encodeName(QDir(folder).filePath(QStringLiteral("XXXXXX")));
    if (!::mkdtemp(own.data()))
        return fail(why, QString::fromLocal8Bit(std::strerror(errno)));
    const QString target = QDir(QFile::decodeName(own)).filePath(name);
    const QByteArray targetBytes = QFile::encodeName(target);
    if (::link(native.constData(), targetBytes.constData()) == 0)
        return target;
    // Another file system, or one without hard links: a copy, written whole before it is used.
    const int from = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return fail(why, QString::fromLocal8Bit(std::strerror(errno)));
    const int to = ::open(targetBytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (to < 0) {
        const int error = errno;
        ::close(from);
        ::rmdir(own.constData());
        return fail(why, QString::fromLocal8Bit(std::strerror(error)));
    }
    const bool copied = copyContent(from, to);
    const int error = errno;
    ::close(from);
    if (::close(to) != 0 || !copied) {
        ::unlink(targetBytes.constData());
        ::rmdir(own.constData());
        return fail(why, QString::fromLocal8Bit(std::strerror(copied ? errno : error)));
    }
    return target;
}

QStringList textArguments(const QStringList &given, int argc, char **argv, const QString &folder)
{
    QMultiHash<QString, QByteArray> notText;
    for (int i = 1; i < argc; ++i)
        if (const QByteArray raw(argv[i]); !isTextPath(raw))
            notText.insert(QString::fromLocal8Bit(raw), raw);
    QStringList arguments;
    for (const QString &argument : given) {
        const auto raw = notText.constFind(argument);
        if (raw == notText.cend()) {
            arguments.append(argument);
            continue;
        }
        QString why;
        const QString standIn = textPathFor(*raw, folder, &why);
        if (standIn.isNull()) {
            QVLogError(QStringLiteral("Cannot open %1: %2").arg(argument, why));
            continue;
        }
        QVLogInfo(QStringLiteral("%1 is not a UTF-8 name: read as %2").arg(argument, standIn));
        arguments.append(standIn);
    }
    return arguments;
}

void removeOldStandIns(const QString &folder, int days)
{
    const QDateTime limit = QDateTime::currentDateTime().addDays(-days);
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        if (entry.lastModified() < limit)
            QDir(entry.absoluteFilePath()).removeRecursively();
}

} // namespace qv
