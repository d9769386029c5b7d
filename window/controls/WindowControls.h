#pragma once
// The small controls of the library window, registered by class name for its layouts: the outline and table
// views, a toolbar that keeps one size and cannot be hidden by its own menu, and a dimmed label.

#include <QLabel>
#include <QToolBar>

class QVToolbar : public QToolBar {
    Q_OBJECT
public:
    explicit QVToolbar(QWidget *parent = nullptr);
};

// Drawn at half opacity.
class QVDimmedTextField : public QLabel {
    Q_OBJECT
public:
    explicit QVDimmedTextField(QWidget *parent = nullptr);
};

namespace qv {
// Registers the controls with the class registry (once).
void registerWindowControls();
} // namespace qv
