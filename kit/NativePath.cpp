#include "kit/NativePath.h"

#include "kit/Log.h"
#include "kit/QVFileManager.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMultiHash>
#include <QStringDecoder>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

bool isTextPath(const QByteArray &native)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoded text is not needed; decoding is run only so that hasError reports an invalid
    // sequence.
    const QString text = decoder(native);
    Q_UNUSED(text)
    return !decoder.hasError();
}

namespace {
// Beside each stand-in: which file it stands for, and that file's identity when the stand-in was made.
constexpr char kNativePathOriginName[] = ".origin";

QByteArray nativePathIdentity(const struct stat &info)
{
    // Example: device 2049, inode 131, size 10 and a modification time of 1 s plus 5 ns give "2049
    // 131 10 1000000005"; a change in any of the four makes isUnchanged false.
    return QByteArray::number(quint64(info.st_dev)) + ' ' + QByteArray::number(quint64(info.st_ino)) + ' ' +
           QByteArray::number(qint64(info.st_size)) + ' ' +
           QByteArray::number(qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec);
}

void writeNativePathOrigin(const QByteArray &standInFolder, const QByteArray &native, const struct stat &info)
{
    // Identity, newline, then the path's bytes: the identity holds no newline, so standInOrigin
    // splits at the first one and a path that contains a newline still comes back whole.
    const QByteArray record = nativePathIdentity(info) + '\n' + native;
    const QByteArray path = standInFolder + '/' + kNativePathOriginName;
    // O_EXCL never overwrites an existing record; textPathFor calls this on a folder it has just
    // made with mkdtemp.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // A short write counts as a failure, just like a failed open.
    const bool written = fd >= 0 && ::write(fd, record.constData(), size_t(record.size())) == record.size();
    if (fd >= 0)
        ::close(fd);
    if (!written) // the stand-in still works; only a later removal of its original is not offered
        QVLogWarn(QStringLiteral("Stand-in %1: origin not recorded").arg(QFile::decodeName(standInFolder)));
}

// The length of the UTF-8 sequence at `b` (of `n` bytes left), 0 when none starts there (overlong forms,
// surrogates and code points above U+10FFFF are none).
qsizetype utf8SequenceLength(const unsigned char *b, qsizetype n)
{
    // Bytes past `n` count as missing, so a sequence cut off at the end of the path yields 0 and
    // its lead byte gets escaped.
    const auto continues = [&](qsizetype i, unsigned char low = 0x80, unsigned char high = 0xbf) {
        return i < n && b[i] >= low && b[i] <= high;
    };
    const unsigned char lead = b[0];
    if (lead < 0x80)
        return 1;
    // Leads 0xc0 and 0xc1 fall through to 0 because they could only begin overlong two-byte forms.
    if (lead >= 0xc2 && lead <= 0xdf)
        return continues(1) ? 2 : 0;
    if (lead >= 0xe0 && lead <= 0xef) {
        // After 0xe0 the second byte must be at least 0xa0, since anything lower is overlong;
        // after 0xed it must be at most 0x9f, since anything higher encodes the surrogates
        // U+D800..U+DFFF.
        const bool second = lead == 0xe0 ? continues(1, 0xa0) : lead == 0xed ? continues(1, 0x80, 0x9f) : continues(1);
        return second && continues(2) ? 3 : 0;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        // After 0xf0 the second byte must be at least 0x90 (overlong otherwise); after 0xf4 it
        // must be at most 0x8f, which keeps the code point at or below U+10FFFF; leads above 0xf4
        // reach the final 0.
        const bool second = lead == 0xf0 ? continues(1, 0x90) : lead == 0xf4 ? continues(1, 0x80, 0x8f) : continues(1);
        return second && continues(2) && continues(3) ? 4 : 0;
    }
    return 0;
}

bool isEscapedByte(const QString &text, qsizetype i)
{
    const char16_t c = text.at(i).unicode();
    // A low surrogate that follows a high one is half of a real pair decoded from a four-byte
    // sequence, not an escape; only bytes of 0x80 and above are ever escaped, because lower bytes
    // always have length 1.
    return c >= 0xdc80 && c <= 0xdcff && (i == 0 || !text.at(i - 1).isHighSurrogate());
}

QString fail(QString *why, const QString &text)
{
    // `why` may be null when the caller has no use for the reason.
    if (why)
        *why = text;
    return {};
}

// Copies the bytes of one open file into a new one; false (errno set) on a failed read or write.
bool copyContent(int from, int to)
{
    // A 64 KiB buffer on the stack for each call.
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            // An interrupted read is retried; any other error returns with errno intact for the
            // caller's message.
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take fewer bytes than asked, so this loop keeps going from where the last
        // write stopped until all `got` bytes are out.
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
    // stat follows a symbolic link, so a link to a regular file passes this check.
    if (::stat(native.constData(), &info) != 0)
        return fail(why, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(info.st_mode))
        return fail(why, QStringLiteral("not a regular file"));
    const qsizetype slash = native.lastIndexOf('/');
    // Latin-1 maps each byte to one character, so any bytes give some name; e.g. the bytes
    // "M\xe4rz.pdf" become "März.pdf".
    const QString name = QString::fromLatin1(slash < 0 ? native : native.mid(slash + 1));
    if (!QDir().mkpath(folder))
        return fail(why, QStringLiteral("cannot make %1").arg(folder));
    // A folder of its own per stand-in: the same file handed in twice, or two files whose names read alike.
    QByteArray own = QFile::encodeName(QDir(folder).filePath(QStringLiteral("XXXXXX")));
    if (!::mkdtemp(own.data()))
        return fail(why, QString::fromLocal8Bit(std::strerror(errno)));
    const QString target = QDir(QFile::decodeName(own)).filePath(name);
    const QByteArray targetBytes = QFile::encodeName(target);
    // Recorded whole: whoever reads it later (the program a command line handed the file to) has another working
    // folder.
    const QByteArray origin = nativePath(absolutePathOf(pathFromNative(native)));
    // A hard link shares the original's inode and copies no bytes; link fails across file systems,
    // and that failure leads to the copy below.
    if (::link(native.constData(), targetBytes.constData()) == 0) {
        writeNativePathOrigin(own, origin, info);
        return target;
    }
    // Another file system, or one without hard links: a copy, written whole before it is used.
    const int from = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return fail(why, QString::fromLocal8Bit(std::strerror(errno)));
    // O_EXCL with mode 0600: the copy is readable only by its owner and never reuses an existing
    // name.
    const int to = ::open(targetBytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (to < 0) {
        const int error = errno;
        ::close(from);
        ::rmdir(own.constData());
        return fail(why, QString::fromLocal8Bit(std::strerror(error)));
    }
    const bool copied = copyContent(from, to);
    // Saved now because the close calls below may change errno.
    const int error = errno;
    ::close(from);
    if (::close(to) != 0 || !copied) {
        ::unlink(targetBytes.constData());
        ::rmdir(own.constData());
        return fail(why, QString::fromLocal8Bit(std::strerror(copied ? errno : error)));
    }
    // The identity recorded is the original's, from the stat above, not the copy's; isUnchanged
    // later compares the original path against it.
    writeNativePathOrigin(own, origin, info);
    return target;
}

QString textPathForFolder(const QByteArray &native, const QString &folder, QString *why)
{
    if (isTextPath(native))
        return QString::fromUtf8(native);
    const QByteArray absolute = nativePath(absolutePathOf(pathFromNative(native)));
    struct stat info {};
    if (::stat(absolute.constData(), &info) != 0)
        return fail(why, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(info.st_mode))
        return fail(why, QStringLiteral("not a folder"));
    const qsizetype slash = absolute.lastIndexOf('/');
    const QString name = QString::fromLatin1(absolute.mid(slash + 1));
    // One folder per path: the same package opened again takes the same stand-in, and its recent entry stays good.
    const QString own = QDir(folder).filePath(
        QStringLiteral("F-") +
        QString::fromLatin1(QCryptographicHash::hash(absolute, QCryptographicHash::Sha256).toHex().left(24)));
    // `own` is "F-" plus the first 24 hex digits (96 bits) of the SHA-256 of the absolute bytes,
    // so the same path always maps to the same folder.
    if (!QDir().mkpath(own))
        return fail(why, QStringLiteral("cannot make %1").arg(own));
    const QString link = QDir(own).filePath(name);
    const QByteArray linkBytes = QFile::encodeName(link);
    ::unlink(linkBytes.constData());
    // Any earlier link of the same name was unlinked just before this, because symlink refuses an
    // existing name; the new link points at the current absolute path.
    if (::symlink(absolute.constData(), linkBytes.constData()) != 0)
        return fail(why, QString::fromLocal8Bit(std::strerror(errno)));
    // Its folder's time is the stand-in's age (removeOldStandIns).
    ::utimensat(AT_FDCWD, QFile::encodeName(own).constData(), nullptr, 0);
    return link;
}

QString textPathForAny(const QByteArray &native, const QString &folder, QString *why)
{
    // A library package by a link to it; a file by a link or a copy of its own.
    const QString standIn = native.endsWith(".ordalo") ? textPathForFolder(native, folder, why) : QString();
    return standIn.isNull() ? textPathFor(native, folder, why) : standIn;
}

QStringList textArguments(const QStringList &given, int argc, char **argv, const QString &folder)
{
    // Maps every argv entry whose bytes are not UTF-8, keyed by its local 8-bit decoding, so that
    // an entry of `given` can be matched to its raw bytes; argv[0] is skipped.
    QMultiHash<QString, QByteArray> notText;
    for (int i = 1; i < argc; ++i)
        if (const QByteArray raw(argv[i]); !isTextPath(raw))
            notText.insert(QString::fromLocal8Bit(raw), raw);
    QStringList arguments;
    for (const QString &argument : given) {
        const auto raw = notText.constFind(argument);
        // An argument not in the map is kept unchanged.
        if (raw == notText.cend()) {
            arguments.append(argument);
            continue;
        }
        QString why;
        const QString standIn = textPathForAny(*raw, folder, &why);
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

QString standInFolder()
{
    return QDir(qvCachesFolder()).filePath(QStringLiteral("Ordalo/Names"));
}

namespace {
// The stand-in's own folder, when `standIn` is a file directly in a folder directly inside standInFolder().
QString standInOwnFolder(const QString &standIn)
{
    if (standIn.isEmpty())
        return {};
    // Example: ".../Names/aB3xYz/März.pdf" gives ".../Names/aB3xYz"; a path at any other depth, or
    // outside standInFolder(), gives an empty text.
    const QString own = QFileInfo(QDir::cleanPath(standIn)).absolutePath();
    return QDir::cleanPath(QFileInfo(own).absolutePath()) == QDir::cleanPath(standInFolder()) ? own : QString();
}
} // namespace

bool StandInOrigin::isUnchanged() const
{
    struct stat info {};
    // lstat does not follow links, so a symbolic link now at the path fails the check even when it
    // leads to the same file.
    return !path.isEmpty() && ::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           nativePathIdentity(info) == identity;
}

std::optional<StandInOrigin> standInOrigin(const QString &standIn)
{
    const QString own = standInOwnFolder(standIn);
    if (own.isEmpty())
        return std::nullopt;
    QFile record(QDir(own).filePath(QLatin1String(kNativePathOriginName)));
    if (!record.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only the first 64 KiB are read; a record with no newline, or with nothing after it, counts
    // as no origin.
    const QByteArray content = record.read(64 * 1024);
    const qsizetype newline = content.indexOf('\n');
    if (newline < 0 || newline + 1 == content.size())
        return std::nullopt;
    // Path after the first newline, identity before it, the reverse of how writeNativePathOrigin
    // wrote them.
    return StandInOrigin{content.mid(newline + 1), content.left(newline)};
}

bool removeStandIn(const QString &standIn)
{
    const QString own = standInOwnFolder(standIn);
    if (own.isEmpty() || !QFileInfo(own).isDir() || QFileInfo(own).isSymLink())
        return true;
    if (!QDir(own).removeRecursively()) {
        QVLogWarn(QStringLiteral("Stand-in not removed: %1").arg(own));
        return false;
    }
    return true;
}

QString absolutePathOf(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(path);
    // The buffer starts at 4096 bytes and doubles on each ERANGE (8192, 16384…) until getcwd fits;
    // on any other error the path is built from QDir::currentPath instead.
    QByteArray here(4096, '\0');
    while (!::getcwd(here.data(), size_t(here.size()))) {
        if (errno != ERANGE)
            return QDir::cleanPath(QDir::currentPath() + QLatin1Char('/') + path);
        here.resize(here.size() * 2);
    }
    // getcwd ends the path with a NUL, so the rest of the buffer is cut off.
    here.truncate(qsizetype(std::strlen(here.constData())));
    // The working folder goes through pathFromNative, so its own non-UTF-8 bytes are escaped just
    // like those of `path`.
    return QDir::cleanPath(pathFromNative(here) + QLatin1Char('/') + path);
}

QString pathFromNative(const QByteArray &native)
{
    if (isTextPath(native))
        return QString::fromUtf8(native);
    QString text;
    text.reserve(native.size());
    const auto *bytes = reinterpret_cast<const unsigned char *>(native.constData());
    // Example: "M\xe4rz": 'M' has length 1; 0xe4 leads a three-byte form but 'r' is no
    // continuation byte, so it gives 0 and becomes U+DCE4; "rz" follows unchanged.
    for (qsizetype i = 0; i < native.size();) {
        const qsizetype length = utf8SequenceLength(bytes + i, native.size() - i);
        if (length == 0) {
            // Bytes escaped here are always 0x80 or higher, so the result lies in U+DC80..U+DCFF,
            // the range isEscapedByte recognises.
            text.append(QChar(char16_t(0xdc00 + bytes[i])));
            ++i;
            continue;
        }
        text.append(QString::fromUtf8(native.constData() + i, length));
        i += length;
    }
    return text;
}

bool hasEscapedBytes(const QString &path)
{
    for (qsizetype i = 0; i < path.size(); ++i)
        if (isEscapedByte(path, i))
            return true;
    return false;
}

QByteArray nativePath(const QString &path)
{
    if (!hasEscapedBytes(path))
        return QFile::encodeName(path);
    QByteArray native;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        // Each run of ordinary text between escapes is encoded as UTF-8, and each escape adds its
        // single byte; e.g. "M" U+DCE4 "rz" gives "M", 0xe4, "rz".
        if (!isEscapedByte(path, i))
            continue;
        native += QStringView(path).mid(runStart, i - runStart).toUtf8();
        native += char(path.at(i).unicode() - 0xdc00);
        runStart = i + 1;
    }
    native += QStringView(path).mid(runStart).toUtf8();
    return native;
}

QByteArray nativePathOf(const QUrl &url)
{
    // The fully encoded path keeps every non-UTF-8 byte as %XX, and fromPercentEncoding turns
    // those back into raw bytes; e.g. "%E4" gives the byte 0xe4.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

QUrl fileUrlOfNative(const QByteArray &native)
{
    if (isTextPath(native))
        return QUrl::fromLocalFile(QString::fromUtf8(native));
    return QUrl::fromEncoded("file://" + native.toPercentEncoding("/"), QUrl::StrictMode);
}

PathLook lookAt(const QString &path)
{
    PathLook look;
    look.text = path;
    look.isText = !hasEscapedBytes(path);
    // Resolved against the working folder at this moment, so a later change of working folder does
    // not change `native`.
    look.native = nativePath(absolutePathOf(path));
    look.url = fileUrlOfNative(look.native);
    struct stat info {};
    // stat follows links; on failure `kind` stays Missing and `error` keeps errno.
    if (::stat(look.native.constData(), &info) != 0)
        look.error = errno;
    else
        look.kind = S_ISDIR(info.st_mode) ? PathLook::Kind::Folder : PathLook::Kind::File;
    return look;
}

PathLook lookAt(const QUrl &fileUrl)
{
    // The address goes through the escaped text, so both overloads fill the look the same way.
    return lookAt(pathFromNative(nativePathOf(fileUrl)));
}

QString recordedPath(const QByteArray &native)
{
    if (isTextPath(native))
        return QString::fromUtf8(native);
    // Non-UTF-8 bytes are kept as a file address, which is pure ASCII and so survives being stored
    // as UTF-8.
    return QString::fromLatin1(fileUrlOfNative(native).toEncoded(QUrl::FullyEncoded));
}

QString recordedSourcePath(const QString &path)
{
    const std::optional<StandInOrigin> origin = standInOrigin(path);
    return origin ? recordedPath(origin->path) : path;
}

QUrl fileUrlOfRecordedPath(const QString &recorded)
{
    if (recorded.isEmpty())
        return {};
    // A path is absolute: only an address starts with the scheme.
    if (recorded.startsWith(QLatin1String("file:")))
        return QUrl::fromEncoded(recorded.toLatin1(), QUrl::StrictMode);
    return QUrl::fromLocalFile(recorded);
}

bool isFileAtNative(const QByteArray &native)
{
    struct stat info {};
    return !native.isEmpty() && ::stat(native.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<QList<QByteArray>> nativeEntries(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return std::nullopt;
    QList<QByteArray> names;
    // readdir returns null at the end of the folder; names are kept as raw bytes, with no
    // decoding.
    while (const struct dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

} // namespace qv
