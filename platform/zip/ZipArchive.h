#pragma once
// Writes the contents of a folder as a standard zip archive: entries named relative to the folder with UTF-8
// names flagged as such, sub-folders as their own entries, symbolic links left out. The archive appears
// atomically; an empty folder gives a valid empty archive.

#include "kit/QVError.h"

#include <QString>

class ZipArchive {
public:
    // False with the reason when the archive cannot be written; nothing is left at `archive` then.
    static bool writeFolderContents(const QString &folder, const QString &archive, QVError *error = nullptr);
};
