#include "window/inspector/QVViewControllersListedView.h"

#include "gui/widgets/QVClassRegistry.h"
#include "gui/widgets/QVViewController.h"

#include "kit/Assert.h"
#include "kit/Log.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

QSet<QString> QVViewControllersListedView::s_missingLogged;

QVViewControllersListedView::QVViewControllersListedView(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrollView"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The panes' fields take the keyboard focus, not the area around them, where it showed nowhere.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_background = new QWidget;
    m_background->setObjectName(QStringLiteral("backgroundView"));
    m_background->setAutoFillBackground(false);
    m_stack = new QVBoxLayout(m_background);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);
    m_stack->addStretch(1);
    m_scroll->setWidget(m_background);
    outer->addWidget(m_scroll);
    m_background->installEventFilter(this);
}

QSize QVViewControllersListedView::minimumSizeHint() const
{
    const int bar = m_scroll->verticalScrollBar()->sizeHint().width();
    return {m_background->minimumSizeHint().width() + bar, QWidget::minimumSizeHint().height()};
}

bool QVViewControllersListedView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_background && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

QVViewControllersListedView::~QVViewControllersListedView()
{
    clear();
}

void QVViewControllersListedView::clear()
{
    for (auto &pane : m_viewControllers) {
        pane->setRepresentedObject({});
        if (QWidget *view = pane->viewIfLoaded())
            m_stack->removeWidget(view);
    }
    // Destroyed after every pane let go of its document, the views with their controllers.
    m_viewControllers.clear();
    m_names.clear();
}

void QVViewControllersListedView::setViewControllersByNames(const QStringList &names, const QVariant &representedObject)
{
    QVAssertMainThread();
    if (m_rebuilding) {
        // Asked again while the panes are being replaced (a field committing as the focus left it): the newest
        // request is made once this one is done.
        m_pending = Request{names, representedObject};
        return;
    }
    m_rebuilding = true;
    holdFocus();
    m_background->setUpdatesEnabled(false);
    clear();
    for (const QString &name : names) {
        const QString qualified = QStringLiteral("Ordalo.%1").arg(name);
        std::unique_ptr<QVViewController> pane;
        if (QVClassRegistry::hasViewController(name))
            pane = QVClassRegistry::makeViewController(name);
        else if (QVClassRegistry::hasViewController(qualified))
            pane = QVClassRegistry::makeViewController(qualified);
        if (!pane) {
            if (!s_missingLogged.contains(name)) {
                s_missingLogged.insert(name);
                QVLogWarn(QStringLiteral("No inspector pane %1").arg(name));
            }
            continue;
        }
        pane->setObjectName(name);
        QWidget *view = pane->view();
        view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // A pane that sizes itself has fixed its height already; the others take what their layout needs.
        if (view->minimumHeight() != view->maximumHeight())
            view->setFixedHeight(std::max(view->sizeHint().height(), view->minimumSizeHint().height()));
        m_stack->insertWidget(m_stack->count() - 1, view);
        pane->setRepresentedObject(representedObject);
        m_names.append(name);
        m_viewControllers.push_back(std::move(pane));
    }
    // Tab runs through the panes in reading order, not in the order their widgets happened to be made.
    const QList<QWidget *> order = focusOrder();
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    m_background->setUpdatesEnabled(true);
    m_stack->activate();
    returnFocus();
    m_rebuilding = false;
    if (m_pending) {
        const Request next = *std::exchange(m_pending, std::nullopt);
        setViewControllersByNames(next.names, next.representedObject);
    }
}

void QVViewControllersListedView::holdFocus()
{
    // The focus inside a pane moves to this view, which outlives the panes: the field or button that had it
    // commits and lets go while its pane is whole, and no widget being destroyed holds the focus.
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !m_background->isAncestorOf(focus))
        return;
    for (const auto &pane : m_viewControllers) {
        QWidget *view = pane->viewIfLoaded();
        if (view && view->isAncestorOf(focus)) {
            m_heldFocus = HeldFocus{pane->objectName(), focus->objectName()};
            break;
        }
    }
    setFocus(Qt::OtherFocusReason);
}

void QVViewControllersListedView::returnFocus()
{
    // Back to the widget of the same name in the pane of the same name, while the focus is still held here (a
    // rebuild to no panes keeps it for the next one).
    if (!m_heldFocus || !hasFocus()) {
        m_heldFocus.reset();
        return;
    }
    QVViewController *pane = paneController(m_heldFocus->pane);
    QWidget *view = pane ? pane->viewIfLoaded() : nullptr;
    if (!view)
        return;
    const QString name = m_heldFocus->widget;
    m_heldFocus.reset();
    QWidget *target = name.isEmpty() ? nullptr : view->findChild<QWidget *>(name);
    if (target && target->isVisibleTo(view) && target->isEnabled() && target->focusPolicy() != Qt::NoFocus)
        target->setFocus(Qt::OtherFocusReason);
}

QList<QVViewController *> QVViewControllersListedView::viewControllers() const
{
    QList<QVViewController *> list;
    for (const auto &pane : m_viewControllers)
        list.append(pane.get());
    return list;
}

QStringList QVViewControllersListedView::paneNames() const
{
    return m_names;
}

QVViewController *QVViewControllersListedView::paneController(const QString &name) const
{
    const qsizetype index = m_names.indexOf(name);
    return index < 0 ? nullptr : m_viewControllers[size_t(index)].get();
}

void QVViewControllersListedView::scrollToTop()
{
    m_scroll->verticalScrollBar()->setValue(0);
}

QList<int> QVViewControllersListedView::paneHeights() const
{
    QList<int> heights;
    for (const auto &pane : m_viewControllers)
        heights.append(pane->viewIfLoaded() ? pane->viewIfLoaded()->height() : 0);
    return heights;
}

QList<QWidget *> QVViewControllersListedView::focusOrder() const
{
    QList<QWidget *> order;
    for (const auto &pane : m_viewControllers) {
        QWidget *view = pane->viewIfLoaded();
        if (!view)
            continue;
        if (view->layout())
            view->layout()->activate();
        QList<QWidget *> fields;
        for (QWidget *child : view->findChildren<QWidget *>())
            // Visible within the pane, not only not hidden itself: a control in a hidden group takes no Tab.
            if ((child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(view) && !child->focusProxy() &&
                !child->isWindow() && child->window() == view->window())
                fields.append(child);
        // Within a pane: by row, then left to right.
        std::stable_sort(fields.begin(), fields.end(), [view](QWidget *a, QWidget *b) {
            const QPoint pa = a->mapTo(view, QPoint(0, 0));
            const QPoint pb = b->mapTo(view, QPoint(0, 0));
            const int rowA = pa.y() + a->height() / 2;
            const int rowB = pb.y() + b->height() / 2;
            if (std::abs(rowA - rowB) > std::min(a->height(), b->height()) / 2)
                return rowA < rowB;
            return pa.x() < pb.x();
        });
        order += fields;
    }
    return order;
}

void QVViewControllersListedView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
}
