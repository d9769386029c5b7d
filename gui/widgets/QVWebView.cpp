/*
 * Passes drag-and-drop on to the view's top-level window. It builds a matching event at the
 * position mapped into the window, sends it synchronously and copies the window's acceptance and
 * drop action back. A view that is a window of its own accepts no drag at all.
 */
#include "gui/widgets/QVWebView.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>

namespace {
// The window the drag belongs to; none while the view is a window of its own.
QWidget *windowOf(QWidget *view)
{
    QWidget *window = view->window();
    return window == view ? nullptr : window;
}

bool enterWindow(QWidget *view, QDropEvent *event)
{
    QWidget *window = windowOf(view);
    if (!window)
        return false;
    // Drag moves are also sent to the window as enter events, so the window's enter handler
    // decides at every position.
    QDragEnterEvent enter(view->mapTo(window, event->position().toPoint()), event->possibleActions(), event->mimeData(),
                          event->buttons(), event->modifiers());
    QCoreApplication::sendEvent(window, &enter);
    if (!enter.isAccepted())
        return false;
    event->setDropAction(enter.dropAction());
    return true;
}
} // namespace

QVWebView::QVWebView(QWidget *parent) : QWebEngineView(parent)
{
    setAcceptDrops(true);
}

void QVWebView::dragEnterEvent(QDragEnterEvent *event)
{
    event->setAccepted(enterWindow(this, event));
}

void QVWebView::dragMoveEvent(QDragMoveEvent *event)
{
    event->setAccepted(enterWindow(this, event));
}

void QVWebView::dragLeaveEvent(QDragLeaveEvent *event)
{
    // Leaving is accepted without being passed to the window.
    event->accept();
}

void QVWebView::dropEvent(QDropEvent *event)
{
    QWidget *window = windowOf(this);
    if (!window) {
        event->ignore();
        return;
    }
    // The drop is rebuilt at the mapped position. Only an accepted drop copies the window's drop
    // action back.
    QDropEvent drop(QPointF(mapTo(window, event->position().toPoint())), event->possibleActions(), event->mimeData(),
                    event->buttons(), event->modifiers());
    QCoreApplication::sendEvent(window, &drop);
    event->setAccepted(drop.isAccepted());
    if (drop.isAccepted())
        event->setDropAction(drop.dropAction());
}
