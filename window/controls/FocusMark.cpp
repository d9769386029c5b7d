/*
 * Shows an outline over a list's rows area while the list has the keyboard focus. install() makes
 * one mark per view, as a direct child of the view. The mark watches the view for focus changes
 * and the viewport for size and position changes. Each of these calls follow(), which places the
 * mark over the viewport and shows it only while the view has the focus.
 */
#include "window/controls/FocusMark.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>

FocusMark::FocusMark(QAbstractItemView *view) : QWidget(view), m_view(view)
{
    setObjectName(QStringLiteral("focusMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    view->installEventFilter(this);
    // The view gets the focus events and the viewport its resizes and moves, so both are watched.
    view->viewport()->installEventFilter(this);
    follow();
}

FocusMark *FocusMark::install(QAbstractItemView *view)
{
    if (!view)
        return nullptr;
    if (auto *mark = view->findChild<FocusMark *>(QString(), Qt::FindDirectChildrenOnly))
        return mark;
    return new FocusMark(view);
}

void FocusMark::follow()
{
    if (!m_view)
        return;
    // Over the rows' area, not the scroll bars; a child of the view, not of the area, so scrolling leaves it.
    setGeometry(m_view->viewport()->geometry());
    // Raised only when shown, so it stays above the viewport, its sibling under the view.
    setVisible(m_view->hasFocus());
    if (isVisible())
        raise();
}

void FocusMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The Active group's colour, so the outline keeps one colour whatever group the palette would
    // otherwise use.
    painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    // Inset by one pixel so the 2-pixel pen stays inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
}

bool FocusMark::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Resize:
    case QEvent::Move:
        if (m_view && (watched == m_view || watched == m_view->viewport()))
            follow();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
