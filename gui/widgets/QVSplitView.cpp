/*
 * Lays out two child panes around a one-point divider and lets the user drag that divider through
 * a grip widget kept above the panes. The position is the first pane's size along the split.
 * setPosition and resizes size the panes, and updateSplitview then sets their geometry from the
 * first pane's size, or from the second's when fixRight is set, and moves the grip over
 * dividerRect. The collapsable subclass hides the second pane once the position reaches the total,
 * remembers the previous position for expanding, and keeps its toggle button and group view in
 * step with that state.
 */
#include "gui/widgets/QVSplitView.h"

#include "gui/widgets/WidgetPalette.h"

#include "kit/Assert.h"
#include "kit/Coercion.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

// The divider's grip: a few points wider than the hairline it lies over, so it can be caught with the pointer.
class SplitHandle : public QWidget {
public:
    explicit SplitHandle(QVSplitView *split) : QWidget(split), m_split(split)
    {
        setObjectName(QStringLiteral("qv_splitHandle"));
        // No background is filled, so the divider that the split view paints stays visible under
        // the grip.
        setAttribute(Qt::WA_NoSystemBackground);
    }
    // Points added on each side across the split; with the 1-point divider the grip is 7 points
    // across, e.g. a divider at x 200 gives a grip from x 197 to 203.
    static constexpr int kGrip = 3;

    void place()
    {
        const QRect divider = m_split->dividerRect();
        setGeometry(m_split->isVertical() ? divider.adjusted(-kGrip, 0, kGrip, 0)
                                          : divider.adjusted(0, -kGrip, 0, kGrip));
        setCursor(m_split->isVertical() ? Qt::SplitHCursor : Qt::SplitVCursor);
        // Raised so that panes drawn over the divider area cannot catch the pointer first.
        raise();
    }

protected:
    // Accepting the press keeps the following moves coming to the grip rather than to the split
    // view.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        // Mapped into the split view's coordinates, so the coordinate is measured from its origin,
        // the same scale as the first pane's size.
        const QPoint inSplit = mapTo(m_split, event->position().toPoint());
        m_split->dividerDragged(m_split->isVertical() ? inSplit.x() : inSplit.y());
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        event->accept();
        m_split->dividerDoubleClicked();
    }

private:
    QVSplitView *m_split;
};

QVSplitView::QVSplitView(QWidget *parent) : QWidget(parent)
{
    // The grip is a child widget too; pane() and awakeFromLayout skip it by this pointer.
    m_handle = new SplitHandle(this);
}

void QVSplitView::setVertical(bool vertical)
{
    m_vertical = vertical;
    updateSplitview();
}

int QVSplitView::total() const
{
    return m_vertical ? width() : height();
}

double QVSplitView::minLeft() const
{
    // A stored 0 means unset, and the limit then follows from the other pane's opposite stored
    // value: with a total of 500 and a maxRight of 300, minLeft is 200.
    return std::max(0.0, m_minLeft != 0 ? m_minLeft : total() - m_maxRight);
}

double QVSplitView::maxLeft() const
{
    return std::max(0.0, m_maxLeft != 0 ? m_maxLeft : total() - m_minRight);
}

double QVSplitView::minRight() const
{
    return std::max(0.0, m_minRight != 0 ? m_minRight : total() - m_maxLeft);
}

double QVSplitView::maxRight() const
{
    return std::max(0.0, m_maxRight != 0 ? m_maxRight : total() - m_minLeft);
}

QWidget *QVSplitView::pane(int index) const
{
    int found = 0;
    // Panes are the widget children in child order, leaving out the grip and any top-level window
    // parented here; an index past them gives null.
    for (QObject *child : children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget || widget == m_handle || widget->isWindow())
            continue;
        if (found++ == index)
            return widget;
    }
    return nullptr;
}

int QVSplitView::paneSize(int index) const
{
    const QWidget *widget = pane(index);
    if (!widget)
        return 0;
    return m_vertical ? widget->width() : widget->height();
}

void QVSplitView::setPaneSize(int index, int size)
{
    QWidget *widget = pane(index);
    if (!widget)
        return;
    // Only the extent along the split changes; the cross extent is left to updateSplitview.
    if (m_vertical)
        widget->resize(size, widget->height());
    else
        widget->resize(widget->width(), size);
}

QRect QVSplitView::dividerRect() const
{
    const int at = paneSize(0);
    // The divider starts right where the first pane ends.
    return m_vertical ? QRect(at, 0, dividerThickness(), height()) : QRect(0, at, width(), dividerThickness());
}

double QVSplitView::constrainedPosition(double proposed) const
{
    // The minimum is applied last, so it wins: a minLeft of 200 over a maxLeft of 150 gives 200.
    return std::max(std::min(proposed, maxLeft()), minLeft());
}

void QVSplitView::setPosition(double position)
{
    // Raised to a whole point and never negative: 120.3 gives 121; on a total of 500 the second
    // pane then gets 500 − 121 − 1 = 378.
    const int first = static_cast<int>(std::ceil(std::max(0.0, position)));
    setPaneSize(0, first);
    setPaneSize(1, std::max(0, total() - first - dividerThickness()));
    updateSplitview();
}

void QVSplitView::dividerDragged(double coordinate)
{
    setPosition(constrainedPosition(coordinate));
}

void QVSplitView::resizeSubviewsWithOldSize(const QSize &oldSize)
{
    Q_UNUSED(oldSize)
    if (!pane(0) || !pane(1))
        return;
    // Sizes are raised to the next whole point; the minimum wins over the maximum.
    const double first = std::max(std::min(double(paneSize(0)), maxLeft()), minLeft());
    setPaneSize(0, static_cast<int>(std::ceil(first)));
    // Each pane is clamped on its own, so the two sizes need not add up to the total;
    // updateSplitview then keeps one of them and gives the other the rest.
    const double second = std::max(std::min(double(paneSize(1)), maxRight()), minRight());
    setPaneSize(1, static_cast<int>(std::ceil(second)));
    updateSplitview();
}

void QVSplitView::updateSplitview()
{
    QWidget *first = pane(0);
    QWidget *second = pane(1);
    if (!first || !second)
        return;
    const int t = dividerThickness();
    const int W = width();
    const int H = height();
    if (m_vertical) {
        // With fixRight the second pane keeps its width and the first takes what is left (W 600,
        // second 200 gives 399); otherwise the first keeps its width, at most W − t, and the
        // second takes the rest.
        const int d = m_fixRight ? std::max(0, W - second->width() - t) : std::min(first->width(), W - t);
        // Only the sizes along and across the split are set here; each pane keeps its coordinate
        // across the split.
        first->setGeometry(first->x(), first->y(), d, H);
        second->setGeometry(d + t, second->y(), W - d - t, H);
    } else {
        const int d = m_fixRight ? std::max(0, H - second->height() - t) : std::min(first->height(), H - t);
        first->setGeometry(first->x(), first->y(), W, d);
        second->setGeometry(second->x(), d + t, W, H - d - t);
    }
    // Placed after the panes, because dividerRect reads the first pane's new size.
    static_cast<SplitHandle *>(m_handle)->place();
    update();
}

void QVSplitView::setLayoutAttribute(const QString &key, const QVariant &value)
{
    // Each pair names the same stored field, the top/bottom keys for a horizontal layout and the
    // left/right keys for a vertical one.
    qv::handleIBKey(
        key, {
                 {{QStringLiteral("mintop"), QStringLiteral("minleft")}, [&] { m_minLeft = qv::toFloat(value); }},
                 {{QStringLiteral("maxtop"), QStringLiteral("maxleft")}, [&] { m_maxLeft = qv::toFloat(value); }},
                 {{QStringLiteral("minbottom"), QStringLiteral("minright")}, [&] { m_minRight = qv::toFloat(value); }},
                 {{QStringLiteral("maxbottom"), QStringLiteral("maxright")}, [&] { m_maxRight = qv::toFloat(value); }},
                 {{QStringLiteral("fixbottom"), QStringLiteral("fixright")}, [&] { m_fixRight = qv::toBool(value); }},
             });
}

void QVSplitView::awakeFromLayout()
{
    int panes = 0;
    for (QObject *child : children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && widget != m_handle && !widget->isWindow())
            ++panes;
    }
    // The layout must give exactly two panes; the count uses the same rule as pane().
    QVAssertMsg(panes == 2, QStringLiteral("We need exactly 2 subviews, not more not less"));
    updateSplitview();
}

void QVSplitView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The base handling comes first; the panes are then clamped to the limits of the new size.
    resizeSubviewsWithOldSize(event->oldSize());
}

void QVSplitView::paintEvent(QPaintEvent *)
{
    // While the second pane is hidden, as when collapsed, no divider is drawn.
    if (!pane(0) || !pane(1) || !pane(1)->isVisibleTo(this))
        return;
    QPainter painter(this);
    painter.fillRect(dividerRect(), qv::dividerColor(this));
}

void QVSplitView::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    // Panes added later still lie below the grip.
    if (event->added() && m_handle && event->child() != m_handle)
        m_handle->raise();
}

bool QVSplitViewCollapsable::isCollapsed() const
{
    // Measured along the split, so that a horizontal split view collapses by its height.
    return m_collapsed || (pane(0) && paneSize(0) == total());
}

void QVSplitViewCollapsable::setPosition(double position)
{
    // Collapsed only when there is a second pane and the position reaches the total; the position
    // handed on is clamped to the total.
    m_collapsed = pane(1) && position >= total();
    if (QWidget *second = pane(1))
        second->setVisible(!m_collapsed);
    QVSplitView::setPosition(std::min(position, double(total())));
    updateToggle();
}

void QVSplitViewCollapsable::updateSplitview()
{
    if (m_collapsed && pane(0)) {
        // Collapsed, the first pane fills the whole view and the usual layout around the divider
        // is skipped.
        pane(0)->setGeometry(rect());
        updateToggle();
        update();
        return;
    }
    QVSplitView::updateSplitview();
    updateToggle();
}

void QVSplitViewCollapsable::doToggleCollapse(QObject *)
{
    double position;
    if (isCollapsed()) {
        // Expanding returns to the remembered position, limited so the second pane gets at least
        // its minimum; with nothing remembered (below 1) the limit itself is used, e.g. a total of
        // 500 and a minRight of 150 give 350.
        const double limit = total() - minRight();
        if (m_lastDividerPosition < 1)
            m_lastDividerPosition = limit;
        position = std::min(m_lastDividerPosition, limit);
    } else {
        // The first pane's size is remembered before collapsing, so the next toggle can restore
        // it.
        m_lastDividerPosition = paneSize(0);
        position = total();
    }
    setPosition(position);
}

void QVSplitViewCollapsable::setToggleButton(QAbstractButton *button)
{
    if (auto *old = qobject_cast<QAbstractButton *>(m_toggleButton.data()))
        disconnect(old, nullptr, this, nullptr);
    m_toggleButton = button;
    if (button) {
        // Checkable so that its checked state can show the collapsed state through updateToggle.
        button->setCheckable(true);
        connect(button, &QAbstractButton::clicked, this, [this] { doToggleCollapse(); });
    }
    updateToggle();
}

QAbstractButton *QVSplitViewCollapsable::toggleButton() const
{
    return qobject_cast<QAbstractButton *>(m_toggleButton.data());
}

void QVSplitViewCollapsable::updateToggle()
{
    const bool collapsed = isCollapsed();
    if (QAbstractButton *button = toggleButton())
        button->setChecked(collapsed);
    if (m_toggleGroupView)
        m_toggleGroupView->setHidden(!collapsed);
}

void QVSplitViewCollapsable::awakeFromLayout()
{
    // The outlets name their widgets; they may lie anywhere in the same layout.
    QWidget *root = this;
    // The search starts at the top-level widget, so the named widgets may lie anywhere in the same
    // window.
    while (root->parentWidget())
        root = root->parentWidget();
    if (!m_toggleButtonName.isEmpty())
        setToggleButton(root->findChild<QAbstractButton *>(m_toggleButtonName));
    if (!m_toggleGroupViewName.isEmpty())
        setToggleGroupView(root->findChild<QWidget *>(m_toggleGroupViewName));
    // Called last, so the outlets are set when updateSplitview runs updateToggle.
    QVSplitView::awakeFromLayout();
}
