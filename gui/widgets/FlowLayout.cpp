/*
 * Lays items out left to right and wraps to a new line when the next one would pass the right
 * edge; the layout owns its items and deletes them when it goes. Both heightForWidth and
 * setGeometry go through arrange, one measuring and one placing, so the height a parent reserves
 * matches what is placed. A spacer takes the spare width when the whole row fits, and otherwise
 * ends the current line.
 */
#include "gui/widgets/FlowLayout.h"

#include <QStyle>
#include <QWidget>

FlowLayout::FlowLayout(QWidget *parent) : QLayout(parent) {}

FlowLayout::~FlowLayout()
{
    // takeAt gives null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addStretch()
{
    addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return m_items.value(index);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    // Asks for no extra room; the width it is given decides its height through heightForWidth.
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    // A zero-height rect only measures: the result is the last line's bottom plus the bottom
    // margin.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // The widest item alone on a line: anything narrower would cut it.
    QSize size;
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty() && !item->spacerItem())
            size = size.expandedTo(item->minimumSize().expandedTo(item->sizeHint()));
    const QMargins margins = contentsMargins();
    return size.grownBy(margins);
}

QSize FlowLayout::sizeHint() const
{
    // Everything on one line.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty() || item->spacerItem())
            continue;
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
        ++shown;
    }
    // Gaps go only between items: three items 50 wide with a gap of 6 give 162.
    if (shown > 1)
        width += (shown - 1) * gap(Qt::Horizontal);
    return QSize(width, height).grownBy(contentsMargins());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::gap(Qt::Orientation orientation) const
{
    if (spacing() >= 0)
        return spacing();
    const QWidget *owner = parentWidget();
    const int metric =
        owner ? owner->style()->pixelMetric(orientation == Qt::Horizontal ? QStyle::PM_LayoutHorizontalSpacing
                                                                          : QStyle::PM_LayoutVerticalSpacing,
                                            nullptr, owner)
              : -1;
    // Falls back to 6 when neither a spacing nor a style metric applies, such as with no parent
    // widget.
    return metric >= 0 ? metric : 6;
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int across = gap(Qt::Horizontal);
    const int down = gap(Qt::Vertical);
    QList<QLayoutItem *> shown;
    int oneLine = 0;
    for (QLayoutItem *item : m_items) {
        // A spacer counts as empty, yet its place in the row matters.
        if (item->isEmpty() && !item->spacerItem())
            continue;
        if (!item->spacerItem())
            oneLine += (oneLine > 0 ? across : 0) + item->sizeHint().width();
        shown.append(item);
    }
    // Whether the row fits is decided once, on every non-spacer item: in an area 300 wide, items
    // 100 and 120 with a gap of 6 take 226, so a spacer between them adds 74 and the second ends
    // at the right edge.
    const bool fits = oneLine <= area.width();
    const int stretch = fits ? area.width() - oneLine : 0;
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    bool lineStarted = false;
    for (QLayoutItem *item : shown) {
        if (item->spacerItem()) {
            if (fits) {
                x += stretch;
            } else if (lineStarted) {
                x = area.x();
                y += lineHeight + down;
                lineHeight = 0;
                lineStarted = false;
            }
            continue;
        }
        const QSize hint = item->sizeHint();
        // An item wider than the area is narrowed to it, and to 0 when the area has no width.
        const int width = std::min(hint.width(), std::max(area.width(), 0));
        // The first item on a line never wraps, so every item gets a place.
        if (lineStarted && x + across + width > area.x() + area.width()) {
            x = area.x();
            y += lineHeight + down;
            lineHeight = 0;
            lineStarted = false;
        }
        if (lineStarted)
            x += across;
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), QSize(width, hint.height())));
        x += width;
        lineHeight = std::max(lineHeight, hint.height());
        lineStarted = true;
    }
    const QMargins margins = contentsMargins();
    // Measured from the rect's top, so the top margin is included through the area's y.
    return y + lineHeight - rect.y() + margins.bottom();
}
