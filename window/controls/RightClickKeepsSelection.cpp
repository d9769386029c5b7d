/*
 * Keeps an item view's selection through right clicks. It takes the right button's presses,
 * releases and double clicks on the viewport before the view sees them. install() makes one filter
 * per view, and the view owns it.
 */
#include "window/controls/RightClickKeepsSelection.h"

#include <QAbstractItemView>
#include <QMouseEvent>

RightClickKeepsSelection::RightClickKeepsSelection(QAbstractItemView *view) : QObject(view), m_view(view) {}

void RightClickKeepsSelection::install(QAbstractItemView *view)
{
    // A filter already on this view ends the call, so a second install adds nothing.
    if (!view || view->findChild<RightClickKeepsSelection *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    view->viewport()->installEventFilter(new RightClickKeepsSelection(view));
}

bool RightClickKeepsSelection::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            // The press still moves the focus to the view, but only when the view accepts click
            // focus.
            if (event->type() == QEvent::MouseButtonPress && m_view->focusPolicy() & Qt::ClickFocus)
                m_view->setFocus(Qt::MouseFocusReason);
            return true; // the context menu event follows on its own
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
