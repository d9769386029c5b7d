#pragma once
// A text cell: draws its text wrapped at its width, lines from the top. Rows make one per text value;
// clients make them for titles and page numbers.

#include "print/SFPrintAttributedString.h"
#include "print/SFPrintView.h"

class SFPrintCellViewPrivate;

class PAGEWELL_EXPORT SFPrintCellView : public SFPrintView {
public:
    explicit SFPrintCellView(const QRectF &frame = QRectF(),
                             const SFPrintAttributedString &text = SFPrintAttributedString());
    ~SFPrintCellView() override;

    static std::unique_ptr<SFPrintCellView> cellViewWithFrame(const QRectF &frame, const QString &string,
                                                              const QFont &font,
                                                              Qt::Alignment alignment = Qt::AlignLeft);

    SFPrintAttributedString attributedString() const;
    void setAttributedString(const SFPrintAttributedString &text);

protected:
    void draw(QPainter *painter) const override;

private:
    SFPrintCellViewPrivate *d_func();
    const SFPrintCellViewPrivate *d_func() const;
};
