#pragma once
// Draws the sidebar's rows: group headers as small captions, data rows as icon, title and a badge at the right
// edge. While the pointer is over a contact, category or tag row the badge gives way to an action button that
// opens the entity's popover. Titles of archived entities are dimmed; the entity's notes are the tool tip. The
// badge never takes a click: a click on it selects the row.

#include "window/sidebar/QVTreeObject.h"

#include <QStyledItemDelegate>

class QVTreeTableCellView : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit QVTreeTableCellView(QObject *parent = nullptr);

    // Where things go in a data row of the given width, with the pointer inside or not.
    struct Layout {
        int labelWidth = 0;
        bool reserved = false;
        bool badgeVisible = false;
        bool actionVisible = false;
        bool dimmed = false;
        QString badgeText;
    };
    static Layout layoutFor(const QVTreeObject &node, int cellWidth, bool inside);
    // The action button's rectangle in a row's rectangle.
    static QRect actionRect(const QRect &row);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    // The title into the editor only when it differs from what the editor holds and the user has not typed: a
    // refresh of the row while it is edited (the sidebar taking in a save) would drop the selection of the whole
    // title, or the letters typed so far.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;

signals:
    // The action button of the row was pressed (its rectangle in the view's viewport).
    void actionRequested(const QModelIndex &index, const QRect &buttonRect);
};
