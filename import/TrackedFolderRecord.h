#pragma once
// This machine's record of the watched folders this program set up here for this user: which folder of which library,
// and whether the user confirmed here that the files imported from it go to the Trash. A library's store names its
// watched folders, but a package can come from elsewhere (another machine, another user, a copy or a received one):
// only a folder of the record is started, and delete-after-import only where the record says the user confirmed it.
//
// The record lies beside the pending imports' key in the program's state folder ("tracked-folders.json") and carries
// the HMAC of its content made with that key, so that only what this program wrote for this user counts. A library
// is known by its store's identifier and by where its package lies: a copy or a moved package is another library
// here, whose folders the user starts again in Library Settings.
//
// The first run that keeps a record takes the library the user had open last, as earlier builds remembered it, as one
// whose folders were set up here (`begin`): at its next open its active folders are recorded as they are.
//
// Main thread, or any thread one at a time (a lock).

#include <QList>
#include <QString>

class TrackedFolderRecord {
public:
    // A library as the record knows it.
    struct Library {
        QString id;      // the store's identifier (empty in a store that has none)
        QString package; // the package's path, links resolved; empty: no library
    };
    // One folder set up here for a library.
    struct Folder {
        QString path;
        bool deleteAfterImport = false; // confirmed by the user here
    };

    static Library libraryOf(const QString &packagePath, const QString &storeID);
    static QString path();

    // At the start of a run, before any library opens: when there is no record yet, makes one that takes
    // `lastOpenPackage` (empty: none) as a library whose folders were set up here.
    static void begin(const QString &lastOpenPackage);
    // The folders set up here for the library. `adopt` (when given) is set once, for the library that `begin` named:
    // the caller notes its folders as they are; the record no longer names it for that.
    static QList<Folder> folders(const Library &library, bool *adopt = nullptr);
    // The folder is set up here for the library now (again: its confirmation replaced).
    static void note(const Library &library, const Folder &folder);
};
