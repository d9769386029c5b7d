#pragma once
// A text cell: draws its text wrapped at its width, lines from the top. Rows make one per text value;
// clients make them for titles and page numbers.

#include "print/PrintAttributedString.h"
#include "print/SFPrintView.h"

class SFPrintCellViewPrivate;

class PAGEWELL_EXPORT SFPrintCellView : public SFPrintView {
public:
    explicit SFPrintCellView(const QRectF &frame = QRectF(),
                             const PrintAttributedString &text = PrintAttributedString());
    ~SFPrintCellView() override;

    static std::unique_ptr<SFPrintCellView> cellViewWithFrame(const QRectF &frame, const QString &string,
                                                              const QFont &font,
                                                              Qt::Alignment alignment = Qt::AlignLeft);

    // The width the text takes on one line in `font`, as a cell lays it out: a cell whose text is narrower than
    // one of its words breaks that word in the middle.
    static double textWidth(const QString &text, const QFont &font);

    PrintAttributedString attributedString() const;

protected:
    void draw(QPainter *painter) const override;

private:
    SFPrintCellViewPrivate *d_func();
    const SFPrintCellViewPrivate *d_func() const;
};
