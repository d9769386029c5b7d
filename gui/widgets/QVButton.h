#pragma once
// Buttons that always take part in keyboard navigation, whatever the desktop's setting, and a button that
// opens its menu on mouse down, just below itself.

#include "gui/widgets/LayoutObject.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>

#include <QMenu>

class QVButton : public QPushButton, public LayoutObject {
    Q_OBJECT
public:
    explicit QVButton(QWidget *parent = nullptr);
};

class QVPopUpButton : public QComboBox, public LayoutObject {
    Q_OBJECT
public:
    explicit QVPopUpButton(QWidget *parent = nullptr);
};

// While enabled and with a menu, a press shows the menu 6 points below the button's bottom left corner and
// keeps the button pressed until the menu closes; otherwise a plain button.
class QVMenuButton : public QPushButton, public LayoutObject {
    Q_OBJECT
public:
    explicit QVMenuButton(QWidget *parent = nullptr);
    // Not owned.
    void setPopUpMenu(QMenu *menu) { m_menu = menu; }
    // Where the menu opens, in global coordinates.
    QPoint menuPosition() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointer<QMenu> m_menu;
};
