/*
 * Builds the mail hand-off shell script from a template and writes it to disk once. scriptText
 * fills the placeholders for the program, the message folder and that folder's file URI, each as
 * one single-quoted shell word. install writes that text to a hidden temporary file beside the
 * target, makes it executable and syncs it, then hard-links it into place. Because of the link,
 * the target appears whole or not at all and is never overwritten. scriptPath and handOffFolder
 * give the default target and folder under the user's home and cache folders.
 */
#include "app/MailRule.h"

#include "kit/QVFileManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One shell word whatever the text holds.
QString shellQuoted(const QString &text)
{
    // Each quote becomes '\'' (close, escaped quote, reopen), so it's turns into 'it'\''s'. The
    // shell expands nothing inside single quotes.
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The placeholders are filled in by scriptText. umask 077 keeps the stored message and its folder
// private. The script tries the bus's Open call with the file URI first and falls back to starting
// the program in the background with the file.
const char *const kScript = R"(#!/bin/sh
# Send to Ordalo: reads one mail message on standard input and hands it to Ordalo, which imports it into the open
# library. Meant for the "pipe to program" action of a mail client. The message is only stored as a file and
# passed on, never run. Ordalo writes this file once and never replaces it: delete it to get the current one.
program=@PROGRAM@
folder=@FOLDER@
folder_uri=@FOLDER_URI@
umask 077
if ! mkdir -p -- "$folder" || ! chmod 700 -- "$folder"; then
    echo "Send to Ordalo: cannot make the folder $folder" >&2
    exit 1
fi
file=$(mktemp --tmpdir="$folder" --suffix=.eml OrdaloMove-mail-XXXXXXXXXX) || exit 1
if ! cat >"$file" || [ ! -s "$file" ]; then
    rm -f -- "$file"
    echo "Send to Ordalo: no message on standard input" >&2
    exit 1
fi
uri="$folder_uri/${file##*/}"
# The running program takes the file at once (the session bus starts it when its service is installed).
if command -v gdbus >/dev/null 2>&1 &&
    gdbus call --session --dest com.morvask.ordalo --object-path /com/morvask/ordalo \
        --method org.freedesktop.Application.Open "['$uri']" '{}' >/dev/null 2>&1; then
    exit 0
fi
# Else the program starts with it, apart from the mail client, which does not wait for it.
if [ ! -x "$program" ]; then
    if command -v Ordalo >/dev/null 2>&1; then
        program=Ordalo
    else
        echo "Send to Ordalo: no program at $program; the message stays in $file" >&2
        exit 1
    fi
fi
nohup "$program" "$file" >/dev/null 2>&1 </dev/null &
exit 0
)";

} // namespace

QString MailRule::scriptPath()
{
    return QDir(qv::qvHomeFolder()).filePath(QStringLiteral(".local/bin/") + kScriptName);
}

QString MailRule::handOffFolder()
{
    return QDir(qv::qvCachesFolder()).filePath(QStringLiteral("Ordalo/Mail"));
}

QString MailRule::scriptText(const QString &program, const QString &folder)
{
    // The address holds only unreserved characters, "/" and escapes, so it is safe inside the call's quotes.
    const QString uri =
        QStringLiteral("file://") + QString::fromLatin1(QUrl::toPercentEncoding(QDir::cleanPath(folder), "/"));
    QString text = QString::fromUtf8(kScript);
    text.replace(QStringLiteral("@PROGRAM@"), shellQuoted(program));
    text.replace(QStringLiteral("@FOLDER@"), shellQuoted(QDir::cleanPath(folder)));
    text.replace(QStringLiteral("@FOLDER_URI@"), shellQuoted(uri));
    return text;
}

bool MailRule::install(const QString &target, const QString &program, const QString &folder, QString *error)
{
    // Both this and the "already there" path return false, so callers tell them apart by whether
    // error is empty.
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // Cleared first, so the early return for an existing target leaves error empty.
    if (error)
        error->clear();
    const QByteArray targetName = QFile::encodeName(target);
    struct stat info {};
    // Anything there, even a dangling link, is the user's.
    if (::lstat(targetName.constData(), &info) == 0)
        return false;
    const QString dir = QFileInfo(target).absolutePath();
    // Recorded so that cleanUp removes only a folder made here; rmdir also fails on a folder that
    // is not empty.
    const bool hadFolder = QFileInfo(dir).isDir();
    if (qv::qvMakeDirs(dir).isNull())
        return fail(QStringLiteral("cannot make the folder %1").arg(dir));
    auto cleanUp = [&] {
        if (!hadFolder)
            QDir().rmdir(dir);
    };

    // Kept in the same folder, because a hard link cannot cross file systems. mkstemp replaces the
    // XXXXXX and creates the file exclusively.
    QByteArray temp =
        QFile::encodeName(QDir(dir).filePath(QStringLiteral(".") + kScriptName + QStringLiteral("-XXXXXX")));
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        cleanUp();
        return fail(QStringLiteral("cannot write into %1: %2").arg(dir, QString::fromLocal8Bit(std::strerror(errno))));
    }
    const QByteArray text = scriptText(program, folder).toUtf8();
    qsizetype written = 0;
    // A short write resumes at its offset and an interrupted one is retried. An error or a
    // zero-byte write ends the loop, and the size check below then catches the shortfall.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + written, size_t(text.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    // Complete only when every byte was written, the mode is set to 0700 and the data reached the
    // disk. The file descriptor is closed either way.
    const bool complete = written == text.size() && ::fchmod(fd, S_IRWXU) == 0 && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!complete || !closed) {
        ::unlink(temp.constData());
        cleanUp();
        return fail(QStringLiteral("cannot write %1").arg(target));
    }
    // A link, not a rename: a file that appeared there meanwhile stays.
    const int linked = ::link(temp.constData(), targetName.constData());
    // Saved before the unlink below can overwrite errno.
    const int linkError = errno;
    ::unlink(temp.constData());
    if (linked != 0) {
        // A target that appeared meanwhile counts as "already there": false with error empty. The
        // folder is kept, since it now holds that file.
        if (linkError == EEXIST)
            return false;
        cleanUp();
        return fail(
            QStringLiteral("cannot write %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(linkError))));
    }
    // Only the target name remains; the temporary name is already unlinked.
    return true;
}
