#pragma once
// The library's file store: the package folder "Documents", one plain file per key, named exactly by the key
// (a stored file's uid). Maps keys to paths, copies files in, tells whether a key has a file and removes it.
// Keeps no index and no shared state; callers make one whenever they need it. Also turns file URLs into
// bookmark data and back for the program's own file links.

#include "kit/PathArgument.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

class QVStorage {
public:
    // Makes the folder "Documents" inside the package (with its parents) when it is missing. An empty base is a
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
    // The path when a file (not a folder) is stored under the key; null otherwise.
    QString pathToDuplicateWithID(const QString &key) const;
    // The same for the store of the package at `basePath`, only looking: no folder is made.
    static QString storedFilePath(const QString &basePath, const QString &key);
    // Where the key's file of that store would be, without looking at the disk (null for a key that is not one
    // plain file name): for work that looks later, off the main thread.
    static QString expectedFilePath(const QString &basePath, const QString &key);
    // Removes the key's file when it is one (not a folder); the path either way.
    QString deleteFilesForID(const QString &key) const;

    // Bookmark data for a local file (its URL with the file's identity on disk); empty when the URL names no
    // existing local file (logged at verbose level as "Bookmark Error %@").
    static QByteArray bookmarkForURL(const QUrl &url);
    // The file URL of bookmark data; invalid for empty data, for data that cannot be read or whose file is gone
    // (warning "Bookmark Error: %@"), and for a stale bookmark whose path now holds another file (debug).
    static QUrl urlForBookmark(const QByteArray &data);

private:
    QString m_storageFolder;
};
