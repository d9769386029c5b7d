#pragma once
// The sidebar's outline: a tree view that asks its menu delegate for the context menu of a right click (without
// a delegate the menu set on it stays), with uniform rows and no header.

#include "gui/widgets/QVView.h"

#include <QPointer>
#include <QTreeView>

class QVOutlineView : public QTreeView {
    Q_OBJECT
public:
    explicit QVOutlineView(QWidget *parent = nullptr);

    QVMenuDelegate *menuDelegate() const { return m_delegateObject ? m_menuDelegate : nullptr; }
    // The delegate and the object whose lifetime it shares (held weakly).
    void setMenuDelegate(QVMenuDelegate *delegate, QObject *delegateObject);
    // The view's own menu, used when no delegate answers (not owned).
    void setMenu(QMenu *menu) { m_menu = menu; }
    QMenu *menu() const { return m_menu.data(); }
    // The menu a context click at the event would show; null for none.
    QMenu *menuForEvent(QContextMenuEvent *event);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QVMenuDelegate *m_menuDelegate = nullptr;
    QPointer<QObject> m_delegateObject;
    QPointer<QMenu> m_menu;
};
