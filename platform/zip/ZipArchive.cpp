/*
 * Collects every entry under the folder, hidden and system ones included but symbolic links
 * skipped, and sorts their paths so the archive's order does not depend on the file system. It
 * writes them with libzip to a hidden temporary file beside the target and renames that over the
 * target at the end. A folder with no entries bypasses libzip and gets a bare end record, written
 * atomically. Each failure turns libzip's or the file's message into a QVError with code zero and
 * answers false.
 */
#include "platform/zip/ZipArchive.h"

#include "kit/AtomicSaveFile.h"
#include "kit/FileWrite.h"
#include "kit/QVLocalize.h"
#include "kit/String.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <cstdio>

namespace {

// Stores the reason only when the caller asked for one, and answers false so callers can return it
// directly.
bool fail(QVError *error, const QString &reason)
{
    if (error)
        *error = QVError::make(0, reason);
    return false;
}

QString zipError(zip_t *archive)
{
    return QString::fromUtf8(zip_error_strerror(zip_get_error(archive)));
}

// The end-of-central-directory record alone: what an archive without entries is. libzip writes no file then.
bool writeEmptyArchive(const QString &path, QVError *error)
{
    AtomicSaveFile file(path);
    QByteArray record(22, '\0');
    record[0] = 'P';
    record[1] = 'K';
    record[2] = 5;
    record[3] = 6;
    if (!file.open(QIODevice::WriteOnly) || !qv::writeAll(file, record) || !file.commit())
        return fail(error, file.errorString());
    return true;
}

} // namespace

bool ZipArchive::writeFolderContents(const QString &folder, const QString &archive, QVError *error)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!it.fileInfo().isSymLink())
            entries.append(it.filePath());
    }
    // Sorting puts each directory before its contents, e.g. a before a/b.txt, so directory entries
    // precede their files.
    entries.sort();
    if (entries.isEmpty())
        return writeEmptyArchive(archive, error);

    // Written beside the target and renamed over it, so a failed run leaves no half archive.
    const QString temporary = QFileInfo(archive).dir().filePath(QStringLiteral(".%1.zip-part").arg(qv::uuidShort()));
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(temporary).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) {
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, code);
        const QString reason = QString::fromUtf8(zip_error_strerror(&zipError));
        zip_error_fini(&zipError);
        return fail(error, reason);
    }
    const QDir base(folder);
    for (const QString &path : std::as_const(entries)) {
        const QFileInfo info(path);
        // Entry names are paths relative to the folder, e.g. folder/x/y.txt becomes x/y.txt.
        const QByteArray name = base.relativeFilePath(path).toUtf8();
        if (info.isDir()) {
            if (zip_dir_add(zip, name.constData(), ZIP_FL_ENC_UTF_8) < 0) {
                const QString reason = zipError(zip);
                zip_discard(zip);
                return fail(error, reason);
            }
            continue;
        }
        zip_source_t *source = zip_source_file(zip, QFile::encodeName(path).constData(), 0, -1);
        // On failure the source is freed here, since zip_file_add takes ownership of it only when
        // it succeeds.
        if (!source || zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            const QString reason = zipError(zip);
            if (source)
                zip_source_free(source);
            zip_discard(zip);
            return fail(error, reason);
        }
    }
    // Files are read and compressed only now; after a failed close the handle is still open, so it
    // is discarded and any partial temporary is removed.
    if (zip_close(zip) != 0) {
        const QString reason = zipError(zip);
        zip_discard(zip);
        QFile::remove(temporary);
        return fail(error, reason);
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(archive).constData()) != 0) {
        QFile::remove(temporary);
        return fail(error, qv::localize(QStringLiteral("The archive cannot be moved to %1")).arg(archive));
    }
    return true;
}
