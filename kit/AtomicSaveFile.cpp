/*
 * Checks what already sits at a save path, without following links, and makes AtomicSaveFile
 * refuse to open over anything but a missing path or a regular file, passing the reason on as its
 * error string.
 */
#include "kit/AtomicSaveFile.h"
#include "kit/QVLocalize.h"

#include <QFile>

#include <sys/stat.h>

namespace qv {

bool isSaveTarget(const QString &path, QString *why)
{
    struct stat info {};
    // lstat describes a symbolic link itself, not its target, so a link to a regular file is still
    // refused.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        // Nothing there: the save makes the file. Anything else (no access) shows when the save writes.
        return true;
    }
    if (S_ISREG(info.st_mode))
        return true;
    if (why) {
        if (S_ISLNK(info.st_mode))
            *why = qv::localize(QStringLiteral("%1 is a symbolic link, which is not written through")).arg(path);
        else
            *why = qv::localize(QStringLiteral("%1 is a %2, not a regular file, and is left as it is"))
                       .arg(path, S_ISDIR(info.st_mode)    ? QStringLiteral("folder")
                                  : S_ISFIFO(info.st_mode) ? QStringLiteral("FIFO")
                                  : S_ISSOCK(info.st_mode) ? QStringLiteral("socket")
                                                           : QStringLiteral("device"));
    }
    return false;
}

} // namespace qv

bool AtomicSaveFile::open(OpenMode mode)
{
    QString why;
    if (!qv::isSaveTarget(fileName(), &why)) {
        // QSaveFile::open is never reached, so nothing is written beside the target.
        setErrorString(why);
        return false;
    }
    return QSaveFile::open(mode);
}
