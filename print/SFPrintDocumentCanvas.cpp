/*
 * Sizes itself to the document view's frame, rounded up to whole pixels, and repaints when the
 * frame changes or a page is added. Each paint is passed straight to the view for the exposed
 * rectangle only.
 */
#include "print/SFPrintDocumentCanvas_p.h"

#include "print/SFPrintDocumentView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace pagewell {

DocumentCanvas::DocumentCanvas(SFPrintDocumentView *view, QWidget *parent) : QWidget(parent), m_view(view)
{
    setObjectName(QStringLiteral("SFPrintDocumentView"));
    setFocusPolicy(Qt::StrongFocus);
    // With opaque paint events Qt does not clear the area first, so each paint, including the
    // branch with no view, must cover the whole exposed rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (view) {
        connect(view, &SFPrintDocumentView::frameRefreshed, this, &DocumentCanvas::followFrame);
        connect(view, &SFPrintDocumentView::pageAdded, this, qOverload<>(&QWidget::update));
    }
    followFrame();
}

void DocumentCanvas::followFrame()
{
    if (!m_view)
        return;
    const QRectF frame = m_view->frame();
    // Rounding up keeps the last partial pixel; for example, a frame 612.4 wide gives a canvas 613
    // pixels wide.
    setFixedSize(int(std::ceil(frame.width())), int(std::ceil(frame.height())));
    update();
}

void DocumentCanvas::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_view) {
        painter.fillRect(event->rect(), palette().window());
        return;
    }
    m_view->paint(&painter, QRectF(event->rect()));
}

void DocumentCanvas::mousePressEvent(QMouseEvent *event)
{
    // Takes focus on click, in line with StrongFocus, so key events reach the canvas once it has
    // been clicked.
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

} // namespace pagewell
