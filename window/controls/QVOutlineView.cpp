/*
 * A tree view for the sidebar that takes its context menu from a menu delegate, else from a menu
 * set on it. The delegate is used only while its owning object lives. contextMenuEvent outlines
 * the clicked node while the menu runs and tells the delegate once the menu closes.
 */
#include "window/controls/QVOutlineView.h"

#include "window/controls/ContextMenuRowMark.h"
#include "window/controls/FocusMark.h"
#include "window/controls/RightClickKeepsSelection.h"

#include <QContextMenuEvent>
#include <QHeaderView>

QVOutlineView::QVOutlineView(QWidget *parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setRootIsDecorated(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    RightClickKeepsSelection::install(this);
    FocusMark::install(this);
}

void QVOutlineView::setMenuDelegate(QVMenuDelegate *delegate, QObject *delegateObject)
{
    m_menuDelegate = delegate;
    m_delegateObject = delegateObject;
}

QMenu *QVOutlineView::menuForEvent(QContextMenuEvent *event)
{
    if (auto *delegate = menuDelegate()) {
        // A delegate's menu is stored in m_menu, so it is also what a later click returns when the
        // delegate gives no answer.
        if (const auto menu = delegate->menuForView(this, event))
            m_menu = *menu;
    }
    return m_menu.data();
}

void QVOutlineView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = menuForEvent(event);
    if (!menu || menu->isEmpty()) {
        // Ignored, so the event goes on to the parent widget.
        event->ignore();
        return;
    }
    // The node the menu acts on is marked while it is open, unless it is the selected one.
    const QModelIndex clicked = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    ContextMenuRowMark *mark = ContextMenuRowMark::of(this);
    // A click on an already selected node, or on empty space (an invalid index), gets no outline.
    mark->mark(selectionModel() && selectionModel()->isSelected(clicked) ? QModelIndex() : clicked);
    menu->exec(event->globalPos());
    // exec returns only when the menu closes, so the outline stays for as long as the menu is
    // open.
    mark->mark({});
    if (auto *delegate = menuDelegate())
        delegate->didCloseMenu(menu, event);
    event->accept();
}
