#pragma once
// A folder of a library package, held open by its descriptor. A package from elsewhere may hold a symbolic link (or a
// file) at any name the program uses inside it, also at one the program only makes later and that a sender can make
// in advance (a folder named by the current second). Qt's file classes, `mkdir -p` and `mv` follow such a link at
// every step and list, write, move or delete outside the package. Here each folder below the package is opened with
// O_NOFOLLOW|O_DIRECTORY and every name is worked on relative to its folder's descriptor: a link is never followed, a
// folder is made only where no name stands, and a move never lands on an existing name.
//
// Names are single path components as pathFromNative (kit/NativePath.h) spells them, so that a name whose bytes are
// not UTF-8 is listed, moved and removed like any other. Any thread; one object is not shared between threads.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

class PackageFolder {
public:
    enum class Kind { Missing, Folder, File, Link, Other };
    enum class Make { No, IfMissing };
    struct Entry {
        QString name;
        Kind kind = Kind::Missing;
        qint64 size = 0;     // with Details::Stat
        qint64 modified = 0; // ms since the epoch, with Details::Stat
    };
    // What a listing reads of each entry: its kind (from the listing itself where the file system gives it), or all
    // that a look at the entry gives.
    enum class Details { Kind, Stat };

    PackageFolder() = default;
    PackageFolder(PackageFolder &&other) noexcept;
    PackageFolder &operator=(PackageFolder &&other) noexcept;
    PackageFolder(const PackageFolder &) = delete;
    PackageFolder &operator=(const PackageFolder &) = delete;
    ~PackageFolder();

    // The package folder at the path the user chose (a link on the way there is theirs to make); not open, with
    // `why`, when nothing or no folder is there.
    static PackageFolder open(const QString &path, QString *why = nullptr);
    // The folder `name` inside, or along a relative path of such names ("Backup", ".ordalo-in-flight/Infos"); with
    // Make::IfMissing made where nothing stands. Not open, with `why` ("“Infos” is a symbolic link"), when a name on
    // the way is a link or no folder.
    PackageFolder folder(const QString &name, Make make = Make::No, QString *why = nullptr) const;
    // A new, empty folder: `name`, else "name 2", "name 3", … the first at which nothing stands (a link made there in
    // advance counts as something). `used` is the name taken.
    PackageFolder newFolder(const QString &name, QString *used = nullptr, QString *why = nullptr) const;

    // The package of an open library, held by its descriptor from `hold` to the matching `letGo` (holds of one path
    // are counted). Meanwhile open() of that path answers with the folder held as long as the path still leads to it,
    // and refuses with movedText() once it does not (the package was moved or renamed while open: a file manager, a
    // synced folder): nothing is written, and no folder made, at a path that no longer holds the package, and what
    // is written goes to the package held even when it moves right after the look.
    static bool hold(const QString &path, QString *why = nullptr);
    static void letGo(const QString &path);
    static bool isHeld(const QString &path);
    // Whether the path is held and no longer leads to the package held.
    static bool isMoved(const QString &path);
    // What a write refused for that is told ("The library was moved or renamed while it was open …").
    static QString movedText(const QString &path);

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    // The path it was reached by, for messages and the log.
    QString path() const { return m_path; }
    QString filePath(const QString &name) const;

    // What stands at the name, a link not followed.
    Kind kindOf(const QString &name) const;
    std::optional<Entry> entry(const QString &name) const;
    // Every entry but "." and ".."; nothing when the folder cannot be read.
    std::optional<QList<Entry>> entries(Details details = Details::Kind) const;

    // The regular file at the name, opened with `flags` (never following a link, never blocking on a FIFO); -1 with
    // `why` for anything else. With O_CREAT a missing file is made.
    int openFile(const QString &name, int flags, QString *why = nullptr, mode_t mode = 0600) const;
    std::optional<QByteArray> readFile(const QString &name, qint64 maxBytes, QString *why = nullptr) const;
    // Whether a write is synced before its rename: Sync::No for a file that needs to outlast the process only, not
    // the system, where a sync would cost more than the work it records.
    enum class Sync { Yes, No };
    // The bytes as the whole file at the name: written to a new file "<name>.XXXXXX" beside it, synced, then renamed
    // over it. A name at which a link or anything but a regular file stands is refused and left as it is.
    bool writeFile(const QString &name, const QByteArray &bytes, QString *why = nullptr, Sync sync = Sync::Yes) const;
    // The same with the content of the regular file `fromName` in `from`, or of the file open at `source`.
    bool copyFile(const PackageFolder &from, const QString &fromName, const QString &name,
                  QString *why = nullptr) const;
    bool copyFile(int source, const QString &name, QString *why = nullptr) const;
    // Removes the entry when it is no folder (a link itself, never what it points at); true when nothing stands at
    // the name afterwards.
    bool remove(const QString &name) const;
    // Removes the folder at the name when it is empty.
    bool removeEmptyFolder(const QString &name) const;
    // Moves the entry to `toName` in `to`, never over anything standing there.
    bool move(const QString &name, const PackageFolder &to, const QString &toName, QString *why = nullptr) const;
    // Moves the entry over the name in `to`, replacing a regular file there (never a folder; a link itself).
    bool replace(const QString &name, const PackageFolder &to, const QString &toName, QString *why = nullptr) const;

    // What a kind is called in the log ("a symbolic link", "a folder", "not a regular file").
    static QString describe(Kind kind);

private:
    PackageFolder(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}
    bool writeThrough(const QString &name, const std::function<bool(int fd)> &fill, QString *why,
                      Sync sync = Sync::Yes) const;

    int m_fd = -1;
    QString m_path;
};
