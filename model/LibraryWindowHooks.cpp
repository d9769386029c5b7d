/*
 * Keeps the process-wide hooks that the upper layers install, one slot per hook, all behind one
 * mutex so that setters and readers on any thread see whole values. Getters hand back a copy of
 * the slot. The call-through methods copy the slot under the lock, release the lock and only then
 * call, so a hook that runs long or installs another hook never runs with the mutex held. An empty
 * slot means headless: the calls then do nothing or answer null or false.
 */
#include "model/LibraryWindowHooks.h"

#include "kit/Log.h"

#include <QMutex>

namespace {
// Guards every slot below. It is not recursive, which is why no hook is invoked while it is held.
QMutex s_mutex;
LibraryWindowHooks::WindowFactory s_windowFactory;
LibraryWindowHooks::SettingsWindowFactory s_settingsFactory;
LibraryWindowHooks::ProgressNoteFactory s_progressNoteFactory;
std::function<void()> s_closeChooseLibraryWindow;
std::function<bool(const QUrl &)> s_openURL;
} // namespace

void LibraryWindowHooks::setWindowFactory(WindowFactory factory)
{
    QMutexLocker lock(&s_mutex);
    s_windowFactory = std::move(factory);
}

LibraryWindowHooks::WindowFactory LibraryWindowHooks::windowFactory()
{
    QMutexLocker lock(&s_mutex);
    return s_windowFactory;
}

void LibraryWindowHooks::setSettingsWindowFactory(SettingsWindowFactory factory)
{
    QMutexLocker lock(&s_mutex);
    s_settingsFactory = std::move(factory);
}

LibraryWindowHooks::SettingsWindowFactory LibraryWindowHooks::settingsWindowFactory()
{
    QMutexLocker lock(&s_mutex);
    return s_settingsFactory;
}

void LibraryWindowHooks::setProgressNoteFactory(ProgressNoteFactory factory)
{
    QMutexLocker lock(&s_mutex);
    s_progressNoteFactory = std::move(factory);
}

std::unique_ptr<LibraryProgressNote> LibraryWindowHooks::makeProgressNote(QVLibrary *library)
{
    ProgressNoteFactory make;
    {
        QMutexLocker lock(&s_mutex);
        make = s_progressNoteFactory;
    }
    return make ? make(library) : nullptr;
}

void LibraryWindowHooks::setCloseChooseLibraryWindow(std::function<void()> close)
{
    QMutexLocker lock(&s_mutex);
    s_closeChooseLibraryWindow = std::move(close);
}

void LibraryWindowHooks::closeChooseLibraryWindow()
{
    std::function<void()> close;
    {
        QMutexLocker lock(&s_mutex);
        close = s_closeChooseLibraryWindow;
    }
    if (close)
        close();
}

void LibraryWindowHooks::setOpenURL(std::function<bool(const QUrl &)> open)
{
    QMutexLocker lock(&s_mutex);
    s_openURL = std::move(open);
}

bool LibraryWindowHooks::openURL(const QUrl &url)
{
    std::function<bool(const QUrl &)> open;
    {
        QMutexLocker lock(&s_mutex);
        open = s_openURL;
    }
    // Without an installed opener the URL is only logged, and the caller learns of it from false.
    if (!open) {
        QVLogInfo(QStringLiteral("No desktop to open %1").arg(url.toString()));
        return false;
    }
    return open(url);
}
