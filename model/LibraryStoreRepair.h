#pragma once
// The repair of a library's store, run in a process of its own (ordalo-store-repair, started by the repair script
// the library runs): what can be read of the damaged store is copied into a store made from the program's model
// (StoreSalvage: nothing of the damaged file runs), the damaged files are kept in the folder the program made for
// them, and the candidates are weighed: the salvage and the newest backup that reads as a store of the model, each
// with what it holds beside the package's stored and info files, whose names are listed once and matched in one
// pass. A backup offered beside the salvage is checked whole only once the user chooses it; one put in place without
// a choice, before. Every name inside the
// package is worked on through its folder's descriptor (PackageFolder): no link is followed or moved.

#include <QString>
#include <QTextStream>

class LibraryStoreRepair {
public:
    // The script's statuses (the files it names on standard output are named relative to the package and
    // percent-encoded, one line each): 0 recovered completely from the damaged file; 10 restored from the backup
    // named on standard output; 20 nothing could be recovered; 30 only part could be read (nothing put in place;
    // standard output says what each candidate holds: "salvage=", "salvaged=", "lost=", "exact=", "unnamedFiles=",
    // "backup=", "backupCount=", "backupUnnamedFiles=", "backupLost=" lines). With 0 and 30 a "leftOut=TYPE NAME"
    // line names the first trigger, view or table of the damaged file's schema that the model does not make, which
    // the salvage left out. 2 no package, 4 no folder for the damaged store, 5 a link at the store's names or a move
    // that failed, 6 and 7 the new store could not be put in place.
    static int run(const QString &package, const QString &damaged, QTextStream &out, QTextStream &err);
    // When the program took the backup at the path (StoreSnapshot's note; 0 for one without): backups are ordered
    // by it, never by the file's own time, which a package from elsewhere sets at will.
    static qint64 backupTakenAt(const QString &path);
};
