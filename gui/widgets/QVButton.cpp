/*
 * Push buttons and a combo box that take keyboard focus by tab and by click, and a push button
 * that pops up its menu just below itself on mouse press.
 */
#include "gui/widgets/QVButton.h"

#include <QMenu>
#include <QMouseEvent>

QVButton::QVButton(QWidget *parent) : QPushButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

QVPopUpButton::QVPopUpButton(QWidget *parent) : QComboBox(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

QVMenuButton::QVMenuButton(QWidget *parent) : QPushButton(parent) {}

QPoint QVMenuButton::menuPosition() const
{
    // The left edge, 6 pixels below the bottom edge, in global coordinates: a 24 pixel high button
    // opens its menu at local (0, 30).
    return mapToGlobal(QPoint(0, height() + 6));
}

void QVMenuButton::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled() || !m_menu) {
        QPushButton::mousePressEvent(event);
        return;
    }
    setDown(true);
    QMenu *menu = m_menu.data();
    connect(
        menu, &QMenu::aboutToHide, this, [this] { setDown(false); }, Qt::SingleShotConnection);
    menu->popup(menuPosition());
    event->accept();
}

void QVMenuButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!isEnabled() || !m_menu) {
        QPushButton::mouseReleaseEvent(event);
        return;
    }
    // The release is swallowed and not passed to the base class, so a press that opened the menu
    // emits no clicked signal.
    event->accept();
}
