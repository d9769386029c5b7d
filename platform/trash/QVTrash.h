#pragma once
// Moves files and folders to the freedesktop Trash: the home trash ($XDG_DATA_HOME/Trash) when the item
// is on the same volume, else the volume's own trash ($topdir/.Trash/$uid or $topdir/.Trash-$uid). The
// item goes to files/ under a free name, with info/<name>.trashinfo holding its place and the deletion
// time. The trash folders are made when missing. Success is reported only when the item really moved;
// Qt's own QFile::moveToTrash can answer true after moving the file below the working directory.

#include "kit/QVError.h"

#include <QString>

class QVTrash {
public:
    // Answers the item's path inside the trash; empty with `error` set when it was not moved (it then
    // stays where it was, and no info file is left behind). A name that is not UTF-8 is given as
    // qv::pathFromNative spells it, and keeps its bytes in the trash and in the place it is put back to.
    static QString trashItem(const QString &path, QVError *error = nullptr);

    // The home trash folder: $XDG_DATA_HOME/Trash, by default ~/.local/share/Trash.
    static QString homeTrashPath();
};
