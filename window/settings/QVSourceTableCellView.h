#pragma once
// A row of the watched-folder table: the folder (home shown as "~"), its state below it (watching, missing,
// importing, paused), a delete button at the right end, which removes that folder, and on a paused row a start
// button before it. Painted by the table as its delegate; the buttons send their signals for their row.

#include <QStyledItemDelegate>

class QVSourceTableCellView : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The model roles the cell reads besides the display text (the folder).
    enum Role { StateRole = Qt::UserRole + 40, PausedRole };

    explicit QVSourceTableCellView(QObject *parent = nullptr);

    // The delete button's frame within a row's rectangle.
    QRect deleteButtonRect(const QStyleOptionViewItem &option) const;
    // The start button's frame within a row's rectangle (shown on paused rows only).
    QRect startButtonRect(const QStyleOptionViewItem &option) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    void deleteClicked(const QModelIndex &index);
    void startClicked(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    QString m_deleteTitle;
    QString m_startTitle;
};
