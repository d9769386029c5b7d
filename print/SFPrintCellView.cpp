/*
 * A print view that holds one attributed string in its private data and draws it wrapped to the
 * frame's width through the shared text layout, so the drawing matches the heights measured there.
 */
#include "print/SFPrintCellView.h"

#include "print/PrintText_p.h"
#include "print/SFPrintView_p.h"

SFPrintCellView::SFPrintCellView(const QRectF &frame, const PrintAttributedString &text)
    : SFPrintView(*new SFPrintCellViewPrivate, frame)
{
    d_func()->attributedString = text;
}

SFPrintCellView::~SFPrintCellView() = default;

// The constructor creates an SFPrintCellViewPrivate, so the static cast is valid.
SFPrintCellViewPrivate *SFPrintCellView::d_func()
{
    return static_cast<SFPrintCellViewPrivate *>(d_ptr.get());
}
const SFPrintCellViewPrivate *SFPrintCellView::d_func() const
{
    return static_cast<const SFPrintCellViewPrivate *>(d_ptr.get());
}

std::unique_ptr<SFPrintCellView> SFPrintCellView::cellViewWithFrame(const QRectF &frame, const QString &string,
                                                                    const QFont &font, Qt::Alignment alignment)
{
    // Text made this way is always black.
    return std::make_unique<SFPrintCellView>(frame, PrintAttributedString(string, font, Qt::black, alignment));
}

double SFPrintCellView::textWidth(const QString &text, const QFont &font)
{
    // Wide enough for any line; the layout's fixed-point widths overflow near 2^25.
    constexpr double kUnbounded = 1e6;
    QTextLayout layout(QString(), font, pagewell::referenceDevice());
    pagewell::layoutText(layout, PrintAttributedString(text, font), kUnbounded);
    // Only the first line's natural width is answered.
    return layout.lineCount() > 0 ? layout.lineAt(0).naturalTextWidth() : 0;
}

PrintAttributedString SFPrintCellView::attributedString() const
{
    return d_func()->attributedString;
}

void SFPrintCellView::draw(QPainter *painter) const
{
    // One point up, as the cell's height was measured with the line's leading below the text.
    pagewell::drawText(painter, d_func()->attributedString, frame().width(), QPointF(0, -1));
}
