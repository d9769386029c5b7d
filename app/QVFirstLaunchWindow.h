#pragma once
// The first-launch window: shown when no library can be opened; offers to make a new library, to open one, and
// to open the one used last.

#include <QWidget>

class QVAppDelegate;

class QVFirstLaunchWindow : public QWidget {
    Q_OBJECT
public:
    explicit QVFirstLaunchWindow(QVAppDelegate *delegate);

private:
    QVAppDelegate *m_delegate;
};
