#include "window/settings/QVSourceTableCellView.h"

#include "kit/QVLocalize.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

QVSourceTableCellView::QVSourceTableCellView(QObject *parent)
    : QStyledItemDelegate(parent),
      m_deleteTitle(qv::localizeWithPrefix(QStringLiteral("Remove"), QStringLiteral("QVSourceTableCellView")))
{
}

QRect QVSourceTableCellView::deleteButtonRect(const QStyleOptionViewItem &option) const
{
    const QFontMetrics metrics(option.font);
    const int width = metrics.horizontalAdvance(m_deleteTitle) + 24;
    const int height = metrics.height() + 10;
    return {option.rect.right() - width - 8, option.rect.center().y() - height / 2, width, height};
}

void QVSourceTableCellView::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    const QString folder = base.text;
    base.text.clear();
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, option.widget);

    const QRect button = deleteButtonRect(option);
    const QRect text = option.rect.adjusted(10, 4, -(option.rect.right() - button.left()) - 12, -4);
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    painter->save();
    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    const QFontMetrics metrics(bold);
    const int line = metrics.height();
    // The two lines as one block in the middle of the row.
    const int top = option.rect.center().y() - line - 1;
    painter->drawText(QRect(text.left(), top, text.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(folder, Qt::ElideMiddle, text.width()));
    painter->setFont(option.font);
    QColor dim = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    dim.setAlphaF(0.65);
    painter->setPen(dim);
    painter->drawText(QRect(text.left(), top + line + 2, text.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(StateRole).toString());
    painter->restore();

    QStyleOptionButton push;
    push.rect = button;
    push.text = m_deleteTitle;
    push.state = QStyle::State_Enabled | QStyle::State_Raised;
    push.palette = option.palette;
    push.fontMetrics = option.fontMetrics;
    style->drawControl(QStyle::CE_PushButton, &push, painter, option.widget);
}

QSize QVSourceTableCellView::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {200, 2 * option.fontMetrics.height() + 14};
}

bool QVSourceTableCellView::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                        const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && deleteButtonRect(option).contains(mouse->position().toPoint())) {
            emit deleteClicked(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
