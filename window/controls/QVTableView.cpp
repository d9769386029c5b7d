/*
 * A row-selecting table view with three additions. Its context menus come from a menu delegate
 * that is used only while its owning object lives. A header menu, rebuilt on each opening, shows
 * and hides columns. The up and down commands move a single selection through selectSingleRow.
 * moveSelection first ends any edit in the window, then steps from the last selected row.
 */
#include "window/controls/QVTableView.h"

#include "window/controls/RightClickKeepsSelection.h"

#include "gui/widgets/QVWindow.h"

#include "kit/QVLocalize.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>

QVTableView::QVTableView(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    configureHeaderMenu();
    RightClickKeepsSelection::install(this);
}

void QVTableView::setMenuDelegate(QVMenuDelegate *delegate, QObject *delegateObject)
{
    m_menuDelegate = delegate;
    m_delegateObject = delegateObject;
}

QMenu *QVTableView::buildHeaderMenu()
{
    auto *menu = new QMenu(this);
    auto *header = horizontalHeader();
    if (!model())
        return menu;
    // Walks the header in visual order, so the menu lists columns as the header shows them. Each
    // action keeps its logical column, which stays right if the columns are moved later.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        const QString text = model()->headerData(column, Qt::Horizontal).toString();
        QAction *item = menu->addAction(qv::localize(text));
        item->setCheckable(true);
        item->setChecked(!isColumnHidden(column));
        connect(item, &QAction::triggered, this, [this, column] { setColumnHidden(column, !isColumnHidden(column)); });
    }
    return menu;
}

void QVTableView::configureHeaderMenu()
{
    auto *header = horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, [this, header](const QPoint &pos) {
        // Built when it opens, so the check marks show the columns as they are now.
        QMenu *menu = buildHeaderMenu();
        menu->exec(header->mapToGlobal(pos));
        // Freed with deleteLater after exec returns, so the menu and its actions go away once the
        // chosen toggle has run.
        menu->deleteLater();
    });
}

void QVTableView::selectSingleRow(int row)
{
    // An empty model, or a row outside 0 to rowCount-1, leaves the selection as it is.
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    const QModelIndex index = model()->index(row, 0);
    // ClearAndSelect with Rows selects that whole row alone and moves the current index there, so
    // keyboard navigation goes on from it.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void QVTableView::doMoveUp(QObject *sender)
{
    Q_UNUSED(sender)
    moveSelection(-1);
}

void QVTableView::doMoveDown(QObject *sender)
{
    Q_UNUSED(sender)
    moveSelection(1);
}

void QVTableView::moveSelection(int step)
{
    if (auto *window = qobject_cast<QVWindow *>(this->window()))
        window->forceEndEditing();
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty()) {
        selectSingleRow(0);
        return;
    }
    // Steps from the last entry selectedRows gives. For example, if it gives row 7, Down selects
    // row 8 and Up row 6; at either end nothing changes.
    const int row = rows.last().row() + step;
    if (row >= 0 && model() && row < model()->rowCount())
        selectSingleRow(row);
}

void QVTableView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = nullptr;
    if (auto *delegate = menuDelegate())
        menu = delegate->menuForView(this, event).value_or(nullptr);
    if (!menu || menu->isEmpty()) {
        event->ignore();
        return;
    }
    menu->exec(event->globalPos());
    if (auto *delegate = menuDelegate())
        delegate->didCloseMenu(menu, event);
    event->accept();
}
