/*
 * Paints each watched-folder row and turns clicks on its painted buttons into signals. The folder
 * comes from the display role and is drawn bold, with the state role below it, dimmed. The button
 * frames are computed from the row rectangle and titles alone, so paint and editorEvent agree on
 * where the buttons are. A delete button always sits at the right edge, and rows whose paused role
 * is true also get a start button to its left.
 */
#include "window/settings/QVSourceTableCellView.h"

#include "kit/QVLocalize.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

// The titles are localized once, here, and reused both for drawing and for sizing the buttons.
QVSourceTableCellView::QVSourceTableCellView(QObject *parent)
    : QStyledItemDelegate(parent),
      m_deleteTitle(qv::localizeWithPrefix(QStringLiteral("Remove"), QStringLiteral("QVSourceTableCellView"))),
      m_startTitle(qv::localizeWithPrefix(QStringLiteral("Start"), QStringLiteral("QVSourceTableCellView")))
{
}

namespace {
// A button of the title whose right edge is at `right`, in the middle of the row.
QRect buttonEndingAt(const QStyleOptionViewItem &option, const QString &title, int right)
{
    const QFontMetrics metrics(option.font);
    // Example: a 40 px title with a 16 px font line gives a 64 by 26 button, centred vertically on
    // the row.
    const int width = metrics.horizontalAdvance(title) + 24;
    const int height = metrics.height() + 10;
    return {right - width, option.rect.center().y() - height / 2, width, height};
}

void drawButton(const QStyleOptionViewItem &option, QStyle *style, QPainter *painter, const QRect &rect,
                const QString &title)
{
    QStyleOptionButton push;
    push.rect = rect;
    push.text = title;
    // Only enabled and raised states are set, so the buttons never show a pressed or hover look.
    push.state = QStyle::State_Enabled | QStyle::State_Raised;
    push.palette = option.palette;
    push.fontMetrics = option.fontMetrics;
    style->drawControl(QStyle::CE_PushButton, &push, painter, option.widget);
}
} // namespace

QRect QVSourceTableCellView::deleteButtonRect(const QStyleOptionViewItem &option) const
{
    // The delete button ends 8 px inside the row's right edge.
    return buttonEndingAt(option, m_deleteTitle, option.rect.right() - 8);
}

QRect QVSourceTableCellView::startButtonRect(const QStyleOptionViewItem &option) const
{
    // The start button ends 8 px left of the delete button, so its place depends on the width of
    // the delete title.
    return buttonEndingAt(option, m_startTitle, deleteButtonRect(option).left() - 8);
}

void QVSourceTableCellView::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    // The base item is drawn with its text cleared, so it paints only the background and the
    // selection; the folder is drawn by hand below.
    const QString folder = base.text;
    base.text.clear();
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, option.widget);

    const bool paused = index.data(PausedRole).toBool();
    const QRect button = paused ? startButtonRect(option) : deleteButtonRect(option);
    // The text area runs from 10 px in to 12 px before the leftmost button, which is the start
    // button on a paused row, so the text never runs under a button.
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
    // top is one line plus 1 px above the centre, and the state line starts at top + line + 2. The
    // two lines therefore span from centre - line - 1 to centre + line + 1.
    painter->drawText(QRect(text.left(), top, text.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(folder, Qt::ElideMiddle, text.width()));
    painter->setFont(option.font);
    QColor dim = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    // The state line uses the same text colour as the folder at 65% opacity.
    dim.setAlphaF(0.65);
    painter->setPen(dim);
    painter->drawText(QRect(text.left(), top + line + 2, text.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(StateRole).toString());
    // The font and pen go back to their saved values before the buttons are drawn with the style's
    // own.
    painter->restore();

    drawButton(option, style, painter, deleteButtonRect(option), m_deleteTitle);
    if (paused)
        drawButton(option, style, painter, startButtonRect(option), m_startTitle);
}

QSize QVSourceTableCellView::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Two lines plus 14 px: with a 16 px font line the row is 46 px high, whatever the index.
    return {200, 2 * option.fontMetrics.height() + 14};
}

bool QVSourceTableCellView::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                        const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The buttons fire on release, not press, and only for the left button.
        if (mouse->button() == Qt::LeftButton && deleteButtonRect(option).contains(mouse->position().toPoint())) {
            emit deleteClicked(index);
            // Returning true keeps the click from reaching the base delegate.
            return true;
        }
        // The start frame answers only on paused rows, the only rows where it is drawn.
        if (mouse->button() == Qt::LeftButton && index.data(PausedRole).toBool() &&
            startButtonRect(option).contains(mouse->position().toPoint())) {
            emit startClicked(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
