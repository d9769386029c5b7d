#pragma once
// The document table: context menus from its menu delegate, a header menu that shows and hides columns (checked
// while visible), and the two commands the search field's arrow keys send, which move the single selection one
// row up or down without leaving the field.

#include "gui/widgets/QVView.h"

#include <QPointer>
#include <QTableView>

class QVTableView : public QTableView {
    Q_OBJECT
public:
    explicit QVTableView(QWidget *parent = nullptr);

    QVMenuDelegate *menuDelegate() const { return m_delegateObject ? m_menuDelegate : nullptr; }
    void setMenuDelegate(QVMenuDelegate *delegate, QObject *delegateObject);

    // A new menu of every column in its current order, checked while visible; choosing one toggles it.
    QMenu *buildHeaderMenu();
    void configureHeaderMenu();

    // Up: the previous row, row 0 with no selection; down: the next row, row 0 with no selection. The ends stay.
    Q_INVOKABLE void doMoveUp(QObject *sender = nullptr);
    Q_INVOKABLE void doMoveDown(QObject *sender = nullptr);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void selectSingleRow(int row);
    // One row up (-1) or down (1) from the last selected row; nothing selected selects the first.
    void moveSelection(int step);

    QVMenuDelegate *m_menuDelegate = nullptr;
    QPointer<QObject> m_delegateObject;
};
