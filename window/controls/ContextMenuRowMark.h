#pragma once
// The outline of the row a context menu acts on, while the menu is open. A right click leaves the selection as it
// is, so a menu opened on a row that is not selected acts on a row nothing else marks; the outline, in the
// selection colour, is drawn over the view's rows by a widget that takes no input.

#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

class QAbstractItemView;

class ContextMenuRowMark : public QWidget {
    Q_OBJECT
public:
    // The mark of the view, made on first use; it lives as long as the view.
    static ContextMenuRowMark *of(QAbstractItemView *view);

    // Outlines the row of the item; an invalid index takes the outline away.
    void mark(const QModelIndex &index);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ContextMenuRowMark(QAbstractItemView *view);
    QRect rowRect() const;

    QPointer<QAbstractItemView> m_view;
    QPersistentModelIndex m_index;
};
