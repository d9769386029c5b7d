#pragma once
// What a library needs of the windows of the application shell, which are attached when they exist: the library
// window's controller, the library settings window, the first-launch window and opening web pages. The model
// side never links widgets; the layers above install these makers and calls at start-up. Without them a
// library lives headless (scripting commands and tests). Who installs each: the list of hooks across layers in
// model/ModelStartup.h.

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QObject;
class QVLibrary;

// The controller of one window of a library.
class LibraryWindowController {
public:
    virtual ~LibraryWindowController() = default;
    // The library handed to the content view controller; null when the library closes.
    virtual void setRepresentedObject(QObject *object) = 0;
    // Ends an edit in progress so that its value reaches the store before a save.
    virtual void forceEndEditing() {}
    // Whether the window lets the library close now (a running sheet can refuse).
    virtual bool canClose() { return true; }
    virtual void showWindow() {}
    virtual void close() {}
};

// A small window that says what a library does while the user waits for it before its own window exists, or after
// it closed (a backup, an update of the store). Gone when destroyed.
class LibraryProgressNote {
public:
    virtual ~LibraryProgressNote() = default;
    virtual void setText(const QString &text) = 0;
    // Work the user may stop: `stop` runs on the main thread, once, when they ask (the work then says through
    // setText what its end waits for). None (the default) offers no way to stop.
    virtual void setStopAction(std::function<void()> /*stop*/) {}
};

class LibraryWindowHooks {
public:
    // Makes the library window's controller from the window layout of the given name ("QVOrdaloLibrary").
    using WindowFactory =
        std::function<std::unique_ptr<LibraryWindowController>(QVLibrary *library, const QString &layoutName)>;
    static void setWindowFactory(WindowFactory factory);
    static WindowFactory windowFactory();

    // Makes the library settings window's controller, bound to the library.
    using SettingsWindowFactory = std::function<std::unique_ptr<LibraryWindowController>(QVLibrary *library)>;
    static void setSettingsWindowFactory(SettingsWindowFactory factory);
    static SettingsWindowFactory settingsWindowFactory();

    // Makes the note shown while a library opening for a window or closing waits for work of its own; none when
    // headless.
    using ProgressNoteFactory = std::function<std::unique_ptr<LibraryProgressNote>(QVLibrary *library)>;
    static void setProgressNoteFactory(ProgressNoteFactory factory);
    static std::unique_ptr<LibraryProgressNote> makeProgressNote(QVLibrary *library);

    // Orders out the first-launch (choose-library) window when it is shown.
    static void setCloseChooseLibraryWindow(std::function<void()> close);
    static void closeChooseLibraryWindow();

    // Opens a web page with the desktop (adds the "ref" query item); false when it could not.
    static void setOpenURL(std::function<bool(const QUrl &url)> open);
    static bool openURL(const QUrl &url);
};
