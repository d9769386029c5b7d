#pragma once
// The window an open library shows until the library window exists: its name, where it lives and how many
// documents it holds. Closing it ends the run like closing the library window will.

#include "model/LibraryWindowHooks.h"

#include <QMainWindow>
#include <QPointer>

class QVLibrary;

class LibraryPlaceholderWindow : public LibraryWindowController {
public:
    explicit LibraryPlaceholderWindow(QVLibrary *library);
    ~LibraryPlaceholderWindow() override;

    // Installs the maker of this window as the library window, unless one is installed already.
    static void installUnlessWindowExists();

    void setRepresentedObject(QObject *object) override;
    void showWindow() override;
    void close() override;
    QMainWindow *window() const { return m_window; }

private:
    QPointer<QMainWindow> m_window;
    QPointer<QVLibrary> m_library;
};
