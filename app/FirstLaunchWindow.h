#pragma once
// The first-launch window: shown when no library can be opened; says why the last one could not be, lists the
// recently used libraries (a double click or Open opens one), and offers to make a new library or to open one. It
// asks for each through a signal; the application delegate that shows it answers them.

#include <QUrl>
#include <QVariantList>
#include <QWidget>

#include <memory>

namespace Ui {
class FirstLaunchWindow;
}

class FirstLaunchWindow : public QWidget {
    Q_OBJECT
public:
    FirstLaunchWindow();
    ~FirstLaunchWindow() override;

    // The recent entries ("title", "path", "url") and why the library asked for could not be opened ("": none).
    void showRecent(const QVariantList &entries, const QString &failure);

signals:
    void newLibraryRequested();
    void openLibraryRequested();
    void recentLibraryRequested(const QUrl &url);

private:
    void openSelected();

    std::unique_ptr<Ui::FirstLaunchWindow> m_ui;
};
