#include "platform/scan/SaneBackend_p.h"

#include "kit/QVLog.h"

#include <cstdlib>
#include <mutex>

namespace sanebackend {

QRecursiveMutex &lock()
{
    static QRecursiveMutex s_lock;
    return s_lock;
}

bool ensureInitialised(QString *error)
{
    static std::once_flag s_once;
    static SANE_Status s_status = SANE_STATUS_GOOD;
    std::call_once(s_once, [] {
        QMutexLocker locker(&lock());
        SANE_Int version = 0;
        s_status = sane_init(&version, nullptr);
        if (s_status == SANE_STATUS_GOOD) {
            QVLogInfo(QStringLiteral("SANE %1.%2.%3 ready")
                          .arg(SANE_VERSION_MAJOR(version))
                          .arg(SANE_VERSION_MINOR(version))
                          .arg(SANE_VERSION_BUILD(version)));
            // Backends release their devices (USB interfaces, network sessions) when the process ends.
            std::atexit([] { sane_exit(); });
        }
    });
    if (s_status != SANE_STATUS_GOOD && error)
        *error = statusText(s_status);
    return s_status == SANE_STATUS_GOOD;
}

QString statusText(SANE_Status status)
{
    return QString::fromUtf8(sane_strstatus(status));
}

} // namespace sanebackend
