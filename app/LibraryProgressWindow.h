#pragma once
// The small window a library shows while the user waits for it outside its own window: before that window exists
// (the backup and update of the store by a new build) and after it closed (a close that waits for the backup to
// save). The library's name, what happens and a busy bar. Closing it, the program's last window, quits the program:
// the work stops where it can, else finishes first, the window shown again saying so. Work that may be stopped
// without quitting (the open's backup and update) offers a Stop button, which Escape presses too.

#include "model/LibraryWindowHooks.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class LibraryProgressWindow;
}

class LibraryProgressWindow : public QWidget, public LibraryProgressNote {
    Q_OBJECT
public:
    explicit LibraryProgressWindow(const QString &libraryName);
    ~LibraryProgressWindow() override;

    // Installs the maker of this window as the libraries' progress note (shown at once).
    static void install();

    void setText(const QString &text) override;
    void setStopAction(std::function<void()> stop) override;
    QString text() const;

private:
    void stop();

    std::unique_ptr<Ui::LibraryProgressWindow> m_ui;
    std::function<void()> m_stop;
};
