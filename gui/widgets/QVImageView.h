#pragma once
// Image views. QVImageView draws its image proportionally, never larger than the image itself; inside a table
// row (an ancestor with a "backgroundStyle" property) it draws the image white when the row is selected (style
// not 0) or is the target of a drop (the row's "dropTarget" property), and accepts no dropped images.
// QVImageTemplateView draws every image as a template, in the text colour of its palette.

#include "gui/widgets/LayoutObject.h"

#include "kit/QVImage.h"

#include <QWidget>

class QVImageView : public QWidget, public LayoutObject {
    Q_OBJECT
    Q_PROPERTY(int backgroundStyle READ backgroundStyle WRITE setBackgroundStyle)
public:
    explicit QVImageView(QWidget *parent = nullptr);

    void setImage(const QVImage &image);
    const QVImage &image() const { return m_image; }
    int backgroundStyle() const { return m_backgroundStyle; }
    void setBackgroundStyle(int style);
    // The nearest ancestor that stands for a table row; null outside a table.
    QWidget *tableRowView() const;
    // The image as it is drawn now: tinted white on a selected or drop-target row.
    QVImage imageToDraw() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVImage m_image;
    int m_backgroundStyle = 0;
};

class QVImageTemplateView : public QVImageView {
    Q_OBJECT
public:
    using QVImageView::QVImageView;

protected:
    void paintEvent(QPaintEvent *event) override;
};
