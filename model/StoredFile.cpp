/*
 * Wraps one read-only descriptor onto a stored file in a library package, together with a status
 * and a user-facing error text. open() resolves the key inside the documents folder and keeps the
 * descriptor, so later reads, copies and private copies all use the file that was opened. Moves
 * hand the descriptor over and leave -1 behind, and the destructor closes any descriptor still
 * held.
 */
#include "model/StoredFile.h"

#include "model/QVStorage.h"

#include "kit/PackageFolder.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"
#include "kit/RegularFile.h"
#include "kit/String.h"

#include <QDir>

#include <fcntl.h>
#include <unistd.h>

QString StoredFile::Place::path() const
{
    const QString expected = QVStorage::expectedFilePath(basePath, key);
    // Falls back to the key itself when no expected path can be formed.
    return expected.isEmpty() ? key : expected;
}

StoredFile::StoredFile(StoredFile &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_key(std::move(other.m_key)), m_status(other.m_status),
      m_error(std::move(other.m_error))
{
}

StoredFile &StoredFile::operator=(StoredFile &&other) noexcept
{
    // The descriptor held before is closed first, so assigning over an open file does not leave it
    // open.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_key = std::move(other.m_key);
        m_status = other.m_status;
        m_error = std::move(other.m_error);
    }
    return *this;
}

StoredFile::~StoredFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString StoredFile::missingText()
{
    return qv::localize(QStringLiteral("The stored file is missing"));
}

QString StoredFile::unreadableText(const QString &why)
{
    return qv::localize(QStringLiteral("The stored file could not be read: %1")).arg(why);
}

StoredFile StoredFile::open(const Place &place)
{
    // An empty place, or a key that yields no expected path, is reported as missing without
    // touching the disk.
    if (place.isEmpty() || QVStorage::expectedFilePath(place.basePath, place.key).isEmpty())
        return StoredFile(-1, Status::Missing, missingText());
    QString why;
    const PackageFolder documents =
        QVStorage::folderOf(place.basePath, QVStorage::kDocumentsFolderName, PackageFolder::Make::No, &why);
    // The folder is not made here; if it cannot be opened, the file counts as unreadable with the
    // folder's reason.
    if (!documents.isOpen())
        return StoredFile(-1, Status::Unreadable, unreadableText(why));
    // One open, never through a link and never blocking on a FIFO; the descriptor is checked, not the name.
    const int fd = documents.openFile(place.key, O_RDONLY, &why);
    if (fd >= 0) {
        StoredFile file(fd, Status::Open, QString());
        file.m_key = place.key;
        return file;
    }
    // After a failed open, only a key whose kind is Missing counts as missing; any other failure
    // stays unreadable with the open's reason.
    if (documents.kindOf(place.key) == PackageFolder::Kind::Missing)
        return StoredFile(-1, Status::Missing, missingText());
    return StoredFile(-1, Status::Unreadable, unreadableText(why));
}

std::optional<QByteArray> StoredFile::readAll(qint64 maxBytes)
{
    if (!isOpen())
        return std::nullopt;
    QString why;
    // maxBytes limits the read. On failure the error text is replaced while the status stays Open.
    std::optional<QByteArray> bytes = qv::readOpenFile(m_fd, maxBytes, &why);
    if (!bytes)
        m_error = unreadableText(why);
    return bytes;
}

bool StoredFile::copyTo(const QString &destination) const
{
    return isOpen() && qv::qvCopyOpenFile(m_fd, destination);
}

QString StoredFile::privateCopy(const QString &name) const
{
    if (!isOpen())
        return {};
    // Only the last path segment of name is kept, and an empty, "." or ".." segment falls back to
    // the key, so the copy stays inside its folder.
    QString plain = name.section(QLatin1Char('/'), -1);
    if (plain.isEmpty() || plain == QLatin1String(".") || plain == QLatin1String(".."))
        plain = m_key;
    // A folder of its own keeps the name as it is beside other copies of the same name.
    const QString temporary = qv::qvCreatePrivateTempFolder();
    const QString folder = temporary.isEmpty() ? QString() : qv::joinPath(temporary, qv::uuidShort());
    // An empty string is returned when the temporary folder, the sub-folder or the copy fails.
    if (folder.isEmpty() || !QDir().mkdir(folder))
        return {};
    const QString path = qv::joinPath(folder, plain);
    return copyTo(path) ? path : QString();
}
