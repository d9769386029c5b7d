#include "kit/FileWrite.h"

#include <QFileDevice>

namespace qv {

bool writeAll(QIODevice &device, const QByteArray &bytes)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 step = device.write(bytes.constData() + written, bytes.size() - written);
        if (step <= 0)
            return false;
        written += step;
    }
    // A file keeps small writes in its buffer; the disk refuses them only when they are flushed, and QSaveFile's
    // commit() reports success even then, leaving an empty file.
    if (auto *file = qobject_cast<QFileDevice *>(&device))
        return file->flush();
    return true;
}

} // namespace qv
