#pragma once
// The one road of every file the program saves whole: QSaveFile, which writes beside the target and renames over it,
// but first refusing a target that is there and is not a regular file. QSaveFile alone replaces whatever is at the
// path with a regular file (a device such as /dev/full, a FIFO, a socket) and writes through a symbolic link to
// wherever it points; a save must do neither, and must say why it did not save.

#include <QSaveFile>
#include <QString>

namespace qv {
// Whether a file may be saved whole at `path`: nothing is there yet, or a regular file (a link is not followed).
// False otherwise, with the reason for the user and the log ("/dev/full is a device, not a regular file, and is left
// as it is"). Every save that puts a file in place by renaming asks this first.
bool isSaveTarget(const QString &path, QString *why = nullptr);
} // namespace qv

class AtomicSaveFile : public QSaveFile {
public:
    explicit AtomicSaveFile(const QString &name, QObject *parent = nullptr) : QSaveFile(name, parent) {}

    // QSaveFile::open, refused with qv::isSaveTarget's reason as errorString() for a target it must not replace.
    bool open(OpenMode mode) override;
};
