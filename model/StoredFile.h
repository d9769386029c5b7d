#pragma once
// A file of the library's file store opened for reading. A package may come from elsewhere, and a process may put a
// symbolic link (or a FIFO, a folder) at a stored file's name at any moment: a look at the name and a later open of
// the same path can meet two different things. So every read of a stored file opens it once, relative to the
// descriptor of the package's "Documents" folder (kit/PackageFolder: the folder and the name are never followed
// through a link), checks that the open descriptor is a regular file, and reads only from that descriptor. Whatever
// stands at the name afterwards is not read.
//
// Where an outside program needs a path (open with another application, mail, drag and drop, the pasteboard), it gets
// a private copy made from the descriptor: a path into the package could be swapped before the program opens it, and
// a descriptor of this process (/proc/self/fd) means nothing to another one. Any thread; one object is not shared.

#include <QByteArray>
#include <QString>

#include <limits>
#include <optional>

class StoredFile {
public:
    // Where a stored file is kept, as plain values any thread may open: the package and the file's key.
    struct Place {
        QString basePath;
        QString key;
        bool isEmpty() const { return basePath.isEmpty() || key.isEmpty(); }
        // For messages and the log; never opened by itself.
        QString path() const;
        bool operator==(const Place &) const = default;
    };
    enum class Status { Open, Missing, Unreadable };

    StoredFile() = default;
    StoredFile(StoredFile &&other) noexcept;
    StoredFile &operator=(StoredFile &&other) noexcept;
    StoredFile(const StoredFile &) = delete;
    StoredFile &operator=(const StoredFile &) = delete;
    ~StoredFile();

    // Opens the regular file under the key in the package's "Documents". Missing when nothing stands there (an empty
    // place too); Unreadable with the reason when a link, a folder or anything else does, or the open fails.
    static StoredFile open(const Place &place);

    bool isOpen() const { return m_fd >= 0; }
    Status status() const { return m_status; }
    // The open descriptor, owned by this object.
    int descriptor() const { return m_fd; }
    // Why it is not open, for the user: "The stored file is missing" or "The stored file could not be read: …".
    QString error() const { return m_error; }

    // The whole file from its start; nullopt, with error() set, when it is not open, is larger or a read fails.
    std::optional<QByteArray> readAll(qint64 maxBytes = std::numeric_limits<int>::max());
    // A copy at `destination`, never over something standing there; whole or not at all.
    bool copyTo(const QString &destination) const;
    // A copy under a new name in the user's private temporary folder, for a program outside this one; null when it
    // could not be made. `name` is the file name the copy gets (in a folder of its own), else the stored file's.
    QString privateCopy(const QString &name = {}) const;

    static QString missingText();
    static QString unreadableText(const QString &why);

private:
    StoredFile(int fd, Status status, QString error) : m_fd(fd), m_status(status), m_error(std::move(error)) {}

    int m_fd = -1;
    QString m_key;
    Status m_status = Status::Missing;
    QString m_error;
};
