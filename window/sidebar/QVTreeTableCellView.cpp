/*
 * Draws one sidebar row and catches clicks on the row's action button, as an item delegate over
 * the tree model's nodes. layoutFor decides from a node's badge, popover class, entity and hover
 * state whether the badge pill or the button shows, and how wide the title may be. Both paint and
 * editorEvent call it and use actionRect, so the button is hit exactly where it is drawn. Group
 * headers are drawn as plain captions, with no selection background, icon or badge. The inline
 * rename editor sits over the title area and is left alone while the user is typing.
 */
#include "window/sidebar/QVTreeTableCellView.h"

#include "window/sidebar/TreeModel.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kIconSize = 16;
constexpr int kLeading = 25; // icon and its margins
// This is the width kept to the right of the label when a badge or the button may show; kTrailing
// is used otherwise.
constexpr int kReserved = 42;
constexpr int kTrailing = 8;
} // namespace

QVTreeTableCellView::QVTreeTableCellView(QObject *parent) : QStyledItemDelegate(parent) {}

QVTreeTableCellView::Layout QVTreeTableCellView::layoutFor(const QVTreeObject &node, int cellWidth, bool inside)
{
    Layout layout;
    const bool hasBadge = !node.badge().isEmpty();
    const bool hasPopover = !node.settingsViewControllerClass().isEmpty();
    // A badge always reserves space, but the button reserves it only while hovered. So a hovered
    // row with a popover class narrows its title even when it has no entity and no button is
    // drawn.
    layout.reserved = hasBadge || (inside && hasPopover);
    layout.badgeText = node.badge();
    // With a resolved entity and a popover, the button and the badge share one place and swap on
    // hover: the button shows when hovered, the badge otherwise.
    if (hasPopover && node.entity()) {
        layout.actionVisible = inside;
        layout.badgeVisible = !inside && hasBadge;
    } else {
        layout.actionVisible = false;
        layout.badgeVisible = hasBadge;
    }
    // For example, a 200-pixel row with reserved space leaves 200 - 25 - 42 = 133 pixels for the
    // label. Without reserved space it leaves 200 - 25 - 8 = 167.
    layout.labelWidth = cellWidth - kLeading - (layout.reserved ? kReserved : kTrailing);
    // Only nodes with a resolved entity can look dimmed, so the archived flag has no effect before
    // resolveEntities has run.
    layout.dimmed = node.entity() && node.isEntityArchived();
    return layout;
}

QRect QVTreeTableCellView::actionRect(const QRect &row)
{
    // The button is square, at most 20 pixels, with at least 2 pixels clear above and below. Its
    // right edge sits kTrailing inside the row's right edge. For example, a 24-pixel row gives a
    // side of 20.
    const int side = std::min(row.height() - 4, 20);
    return QRect(row.right() - kTrailing - side + 1, row.center().y() - side / 2, side, side);
}

QSize QVTreeTableCellView::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Rows are at least the node cell height plus 4, which is 24 pixels, whatever the font.
    size.setHeight(std::max(size.height(), QVTreeObject::cellHeight() + 4));
    return size;
}

void QVTreeTableCellView::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVTreeObjectPtr node = index.data(TreeModel::NodeRole).value<QVTreeObjectPtr>();
    if (!node) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The pen, font and antialiasing set below would otherwise carry over to the next row. Both
    // return paths restore them.
    painter->save();
    if (node->isSourceGroup()) {
        // Group captions: small, bold, in the secondary text colour.
        QFont font = opt.font;
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 0.9);
        painter->setFont(font);
        QColor color = opt.palette.color(QPalette::Text);
        color.setAlphaF(0.6);
        painter->setPen(color);
        painter->drawText(opt.rect.adjusted(4, 0, -kTrailing, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(font).elidedText(node->title(), Qt::ElideRight, opt.rect.width() - 12));
        painter->restore();
        return;
    }
    // The row's selection background as the style draws it.
    opt.text.clear();
    opt.icon = QIcon();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    // Hover comes from the view's MouseOver state, so the button appears only under the pointer.
    const bool inside = option.state & QStyle::State_MouseOver;
    const Layout layout = layoutFor(*node, opt.rect.width(), inside);
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    QColor textColor = opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    // Archived entities get a translucent title and the disabled icon mode.
    if (layout.dimmed)
        textColor.setAlphaF(0.45);

    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    const QRect iconRect(opt.rect.left() + 4, opt.rect.center().y() - kIconSize / 2, kIconSize, kIconSize);
    if (!icon.isNull())
        icon.paint(painter, iconRect, Qt::AlignCenter, layout.dimmed ? QIcon::Disabled : QIcon::Normal);

    // The width is clamped at 0 because a narrow row can make labelWidth negative. For example, a
    // 60-pixel row with reserved space gives 60 - 25 - 42 = -7.
    const QRect textRect(opt.rect.left() + kLeading, opt.rect.top(), std::max(0, layout.labelWidth), opt.rect.height());
    painter->setPen(textColor);
    painter->setFont(opt.font);
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                      opt.fontMetrics.elidedText(node->title(), Qt::ElideRight, textRect.width()));

    if (layout.badgeVisible) {
        QFont font = opt.font;
        font.setPointSizeF(font.pointSizeF() * 0.85);
        font.setBold(true);
        const QFontMetrics metrics(font);
        // The pill is at least 22 pixels wide, so a single digit still gives round ends. Its
        // corner radius is half its height.
        const int width = std::max(metrics.horizontalAdvance(layout.badgeText) + 12, 22);
        const int height = metrics.height() + 2;
        const QRect pill(opt.rect.right() - kTrailing - width + 1, opt.rect.center().y() - height / 2, width, height);
        QPainterPath path;
        path.addRoundedRect(pill, height / 2.0, height / 2.0);
        painter->setRenderHint(QPainter::Antialiasing);
        // The pill is a tint of the text colour: the palette's Mid is a bevel shade, near the list's own colour
        // on some dark schemes.
        QColor fill =
            selected ? opt.palette.color(group, QPalette::HighlightedText) : opt.palette.color(group, QPalette::Text);
        fill.setAlphaF(selected ? 0.9 : 0.16);
        painter->fillPath(path, fill);
        // On a selected row the colours invert: a near-opaque pill in the highlighted-text colour,
        // with its text in the highlight colour.
        painter->setPen(selected ? opt.palette.color(group, QPalette::Highlight)
                                 : opt.palette.color(group, QPalette::Text));
        painter->setFont(font);
        painter->drawText(pill, Qt::AlignCenter, layout.badgeText);
    }
    if (layout.actionVisible) {
        QStyleOptionToolButton button;
        button.rect = actionRect(opt.rect);
        // The button is drawn in its hovered, auto-raised state, because it only appears while the
        // row is hovered.
        button.state = QStyle::State_Enabled | QStyle::State_AutoRaise | QStyle::State_MouseOver;
        button.arrowType = Qt::NoArrow;
        button.toolButtonStyle = Qt::ToolButtonTextOnly;
        button.text = QStringLiteral("\u22EF");
        button.palette = opt.palette;
        style->drawComplexControl(QStyle::CC_ToolButton, &button, painter, widget);
    }
    painter->restore();
}

bool QVTreeTableCellView::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QVTreeObjectPtr node = index.data(TreeModel::NodeRole).value<QVTreeObjectPtr>();
        // Hit testing uses the hovered layout and the same actionRect as paint. A hit returns
        // true, so the base delegate never processes that press.
        if (node && mouse->button() == Qt::LeftButton && layoutFor(*node, option.rect.width(), true).actionVisible &&
            actionRect(option.rect).contains(mouse->position().toPoint())) {
            emit actionRequested(index, actionRect(option.rect));
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void QVTreeTableCellView::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                               const QModelIndex &index) const
{
    Q_UNUSED(index)
    editor->setGeometry(option.rect.adjusted(kLeading - 4, 0, -kTrailing, 0));
}

void QVTreeTableCellView::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // A line edit the user has changed, or one already showing the model's text, is not
    // overwritten. This way a model refresh during renaming keeps the typed text.
    if (auto *field = qobject_cast<QLineEdit *>(editor)) {
        if (field->isModified() || field->text() == index.data(Qt::EditRole).toString())
            return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}
