/*
 * Keeps process-wide hooks in file-level statics guarded by one mutex: each setter replaces its
 * hook under the lock and each getter returns a copy taken under it. closeChooseLibraryWindow and
 * openURL copy their hook under the lock and call it after the lock is released, so a hook may
 * itself call a setter here without blocking on the non-recursive mutex. With no hook set, closing
 * does nothing and opening a URL logs and answers false.
 */
#include "model/QVLibraryWindowHooks.h"

#include "kit/QVLog.h"

#include <QMutex>

namespace {
QMutex s_mutex;
QVLibraryWindowHooks::WindowFactory s_windowFactory;
QVLibraryWindowHooks::SettingsWindowFactory s_settingsFactory;
std::function<void()> s_closeChooseLibraryWindow;
std::function<bool(const QUrl &)> s_openURL;
} // namespace

void QVLibraryWindowHooks::setWindowFactory(WindowFactory factory)
{
    QMutexLocker lock(&s_mutex);
    s_windowFactory = std::move(factory);
}

QVLibraryWindowHooks::WindowFactory QVLibraryWindowHooks::windowFactory()
{
    QMutexLocker lock(&s_mutex);
    return s_windowFactory;
}

void QVLibraryWindowHooks::setSettingsWindowFactory(SettingsWindowFactory factory)
{
    QMutexLocker lock(&s_mutex);
    s_settingsFactory = std::move(factory);
}

QVLibraryWindowHooks::SettingsWindowFactory QVLibraryWindowHooks::settingsWindowFactory()
{
    QMutexLocker lock(&s_mutex);
    return s_settingsFactory;
}

void QVLibraryWindowHooks::setCloseChooseLibraryWindow(std::function<void()> close)
{
    QMutexLocker lock(&s_mutex);
    s_closeChooseLibraryWindow = std::move(close);
}

void QVLibraryWindowHooks::closeChooseLibraryWindow()
{
    // The copy lets the call run outside the lock; a hook set meanwhile takes effect at the next
    // call.
    std::function<void()> close;
    {
        QMutexLocker lock(&s_mutex);
        close = s_closeChooseLibraryWindow;
    }
    if (close)
        close();
}

void QVLibraryWindowHooks::setOpenURL(std::function<bool(const QUrl &)> open)
{
    QMutexLocker lock(&s_mutex);
    s_openURL = std::move(open);
}

bool QVLibraryWindowHooks::openURL(const QUrl &url)
{
    std::function<bool(const QUrl &)> open;
    {
        QMutexLocker lock(&s_mutex);
        open = s_openURL;
    }
    // Without a desktop hook the URL is only logged, and the caller learns through false that
    // nothing opened.
    if (!open) {
        QVLogInfo(QStringLiteral("No desktop to open %1").arg(url.toString()));
        return false;
    }
    return open(url);
}
