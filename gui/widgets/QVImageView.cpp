/*
 * Paints a QVImage scaled to fit the widget, tinted white inside a selected or drop-target table
 * row; the template view tints every image with its palette's text colour, using the disabled
 * colour group when the widget is disabled.
 */
#include "gui/widgets/QVImageView.h"

#include <QPainter>

QVImageView::QVImageView(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(false);
}

void QVImageView::setImage(const QVImage &image)
{
    m_image = image;
    updateGeometry();
    update();
}

void QVImageView::setBackgroundStyle(int style)
{
    m_backgroundStyle = style;
    update();
}

QWidget *QVImageView::tableRowView() const
{
    // Other image views are skipped because they declare backgroundStyle themselves; the first
    // other ancestor with the property stands for the row.
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (up->property("backgroundStyle").isValid() && !qobject_cast<QVImageView *>(up))
            return up;
    }
    return nullptr;
}

QVImage QVImageView::imageToDraw() const
{
    const QWidget *row = tableRowView();
    // Tints only inside a row, when this view's own style is not 0 or the row is a drop target;
    // outside a row the image is drawn as it is.
    if (row && (m_backgroundStyle != 0 || row->property("dropTarget").toBool()))
        return m_image.imageWithColor(Qt::white);
    return m_image;
}

QSize QVImageView::sizeHint() const
{
    // With no image the view still asks for 16 by 16.
    return m_image.isNull() ? QSize(16, 16) : m_image.size().toSize();
}

void QVImageView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    imageToDraw().drawProportionalInRect(painter, rect());
}

void QVImageTemplateView::paintEvent(QPaintEvent *)
{
    if (image().isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A disabled widget draws with the disabled group's text colour, so its image dims along with
    // its text.
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    image().imageWithColor(palette().color(group, QPalette::WindowText)).drawProportionalInRect(painter, rect());
}
