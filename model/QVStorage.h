#pragma once
// The library's file store: the package folder "Documents", one plain file per key, named exactly by the key
// (a stored file's uid). Maps keys to paths, copies files in, tells whether a key has a file and removes it.
// Keeps no index and no shared state; callers make one whenever they need it. Also turns file URLs into
// bookmark data and back for the program's own file links.
//
// A file whose fate hangs on a save still to come (written before the record that names it, or let go by a
// record about to be removed) is noted "in flight" first, in the package's folder ".ordalo-in-flight": a kill before
// the save leaves the note, and the library's next open settles it by what the store holds. Only noted files are
// ever removed for lack of a record; any other file no record names is the only copy of a document the store lost.

#include "kit/PackageFolder.h"
#include "kit/PathArgument.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

class QVStorage {
public:
    static inline const QString kDocumentsFolderName = QStringLiteral("Documents");
    static inline const QString kInFlightFolderName = QStringLiteral(".ordalo-in-flight");
    // Inside it, the document info files (DocumentInfo) written before their document's record was saved.
    static inline const QString kInfosInFlightFolderName = QStringLiteral("Infos");
    // What settles a file in flight. Written: a new file (or one whose record is deleted), kept when a storage
    // record names its key. Replaced: a file an edit let go of, kept only while a file record still holds its
    // storage record (an undone edit); otherwise the file goes with its record.
    enum class InFlight { Written, Replaced };

    // Makes the folder "Documents" inside the package when it is missing (the package with its parents, but never
    // anything inside it through a link). An empty base is a
    // programming error: it is logged as an assertion and the store has no folder.
    explicit QVStorage(const PathArgument &basePath = {});

    QString storageFolder() const { return m_storageFolder; }
    // The path of the key's file, without looking at the disk. A key that is not one plain file name (empty,
    // ".", "..", or holding "/") has no path here: stored keys come from entities, and a key read from outside
    // must never reach a file beside or above the folder.
    QString storagePathForKey(const QString &key) const;
    // Copies the file in under the key; the stored path, or null when the copy failed, also when the key has a
    // file already (which is left as it is). (The spelling is the program's established name.)
    QString duplicteForID(const QString &key, const PathArgument &originalPath) const;
    // The path when a regular file (not a folder, not a link) is stored under the key; null otherwise.
    QString pathToDuplicateWithID(const QString &key) const;
    // The same for the store of the package at `basePath`, only looking: no folder is made.
    static QString storedFilePath(const QString &basePath, const QString &key);
    // Where the key's file of that store would be, without looking at the disk (null for a key that is not one
    // plain file name): for work that looks later, off the main thread.
    static QString expectedFilePath(const QString &basePath, const QString &key);
    // Removes the key's file when it is one (not a folder; a link itself); the path either way.
    QString deleteFilesForID(const QString &key) const;

    // Notes the key in flight (false, with `why`, when the note could not be written). A Replaced note stays Replaced.
    bool noteInFlight(const QString &key, InFlight kind = InFlight::Written, QString *why = nullptr) const;
    // Drops the key's note once the save it waited for is in the store.
    void settle(const QString &key) const;
    // The keys in flight in the package, with what settles each.
    static QHash<QString, InFlight> keysInFlight(const QString &basePath);
    // Drops every note of a stored file: after the store was repaired or restored, no missing record tells that a file
    // is debris. The info files' notes stay: until a store is in place they tell the repair's count which info files
    // may be debris of a kill, and the open after it removes those of no document (an info file is no document's only
    // copy: its stored file is brought back and analysed again).
    static void forgetKeysInFlight(const QString &basePath);
    // Removes the keys' files and what an atomic write of each may have left beside it ("<key>.XXXXXX").
    void removeWithLeftovers(const QStringList &keys) const;

    // The bytes written atomically under the key, noted in flight first; with their size and MD5 digest, or the
    // reason the write failed (nothing is left then but the note). Any thread.
    struct Written {
        QString error; // null on success
        qint64 size = 0;
        QString md5;
    };
    Written writeFile(const QString &key, const QByteArray &bytes) const;

    // Bookmark data for a local file (its URL with the file's identity on disk); empty when the URL names no
    // existing local file (logged at verbose level as "Bookmark Error %@").
    static QByteArray bookmarkForURL(const QUrl &url);
    // The file URL of bookmark data; invalid for empty data, for data that cannot be read or whose file is gone
    // (warning "Bookmark Error: %@"), and for a stale bookmark whose path now holds another file (debug).
    static QUrl urlForBookmark(const QByteArray &data);

    // A folder of the package at `basePath` ("Documents", ".ordalo-in-flight"), opened by its descriptor: every name
    // the store lists, writes, moves or removes is the package's own, never reached through a link.
    static PackageFolder folderOf(const QString &basePath, const QString &name,
                                  PackageFolder::Make make = PackageFolder::Make::No, QString *why = nullptr);

private:
    PackageFolder folder(const QString &name, PackageFolder::Make make = PackageFolder::Make::No,
                         QString *why = nullptr) const;

    QString m_basePath;
    QString m_storageFolder;
    QString m_inFlightFolder;
};
