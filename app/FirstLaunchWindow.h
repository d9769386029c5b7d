#pragma once
// The first-launch window: shown when no library can be opened; says why the last one could not be, lists the
// recently used libraries (a double click or Open opens one), and offers to make a new library or to open one.

#include <QVariantList>
#include <QWidget>

#include <memory>

class QVAppDelegate;

namespace Ui {
class FirstLaunchWindow;
}

class FirstLaunchWindow : public QWidget {
    Q_OBJECT
public:
    explicit FirstLaunchWindow(QVAppDelegate *delegate);
    ~FirstLaunchWindow() override;

    // The recent entries ("title", "path", "url") and why the library asked for could not be opened ("": none).
    void showRecent(const QVariantList &entries, const QString &failure);

private:
    void openSelected();

    QVAppDelegate *m_delegate;
    std::unique_ptr<Ui::FirstLaunchWindow> m_ui;
};
