/*
 * Draws an outline round one row of an item view while a context menu is open on it. The mark is a
 * child of the viewport, made once per view by of() and hidden until mark() gets a valid index.
 * mark() keeps the index as a persistent index, so it follows the row when the model moves it.
 * paintEvent asks the view for that row's rectangle on each paint. An event filter on the viewport
 * keeps the mark as large as the viewport.
 */
#include "window/controls/ContextMenuRowMark.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>

ContextMenuRowMark::ContextMenuRowMark(QAbstractItemView *view) : QWidget(view->viewport()), m_view(view)
{
    setObjectName(QStringLiteral("contextMenuRowMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The viewport's own rect, so the mark's coordinates equal the viewport's and visualRect needs
    // no mapping.
    setGeometry(view->viewport()->rect());
    view->viewport()->installEventFilter(this);
    hide();
}

ContextMenuRowMark *ContextMenuRowMark::of(QAbstractItemView *view)
{
    if (!view)
        return nullptr;
    // Only a direct child of this viewport counts, so each view gets one mark, which its viewport
    // owns and deletes.
    if (auto *mark = view->viewport()->findChild<ContextMenuRowMark *>(QString(), Qt::FindDirectChildrenOnly))
        return mark;
    return new ContextMenuRowMark(view);
}

void ContextMenuRowMark::mark(const QModelIndex &index)
{
    m_index = index;
    if (!index.isValid() || !m_view) {
        m_index = QPersistentModelIndex();
        hide();
        return;
    }
    setGeometry(m_view->viewport()->rect());
    // Raised so it paints above any other child of the viewport.
    raise();
    show();
    update();
}

QRect ContextMenuRowMark::rowRect() const
{
    if (!m_view || !m_index.isValid())
        return {};
    // The whole row across the view, whichever column or depth the item has.
    const QRect item = m_view->visualRect(m_index);
    return QRect(0, item.top(), m_view->viewport()->width(), item.height());
}

void ContextMenuRowMark::paintEvent(QPaintEvent *)
{
    const QRect row = rowRect();
    // An index that has gone invalid, or a view that is gone, gives an empty rect and nothing is
    // drawn.
    if (row.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), 2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Inset by 1.5 so the 2-pixel pen lies wholly inside the widget and is not clipped at its
    // edges.
    painter.drawRoundedRect(QRectF(row).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
}

bool ContextMenuRowMark::eventFilter(QObject *watched, QEvent *event)
{
    if (m_view && watched == m_view->viewport() && event->type() == QEvent::Resize)
        setGeometry(m_view->viewport()->rect());
    return QWidget::eventFilter(watched, event);
}
