#include "gui/widgets/QVTintButton.h"

#include "gui/widgets/WidgetPalette.h"

#include "kit/Color.h"
#include "kit/QVImage.h"

#include <QPainter>
#include <QPainterPath>

QVTintButton::QVTintButton(QWidget *parent) : QPushButton(parent)
{
    setFlat(true);
    setFocusPolicy(Qt::StrongFocus);
}

QColor QVTintButton::tintColor() const
{
    return qv::selectedControlColor(this);
}

QColor QVConfirmTintButton::tintColor() const
{
    return qv::ordaloColor();
}

QSize QVTintButton::sizeHint() const
{
    const QSize base = QPushButton::sizeHint();
    return {qMax(base.width(), 64), qMax(base.height(), 26)};
}

void QVTintButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool highlighted = displayHighlighted();
    const QColor tint = tintColor();
    // White is the field of a light desktop; on a dark one the base colour takes its place.
    const QColor field = qv::isDarkPalette(palette()) ? palette().color(QPalette::Base) : QColor(Qt::white);
    const QColor foreground = highlighted ? field : tint;

    // The frame inset by 2 at the sides, 1 at the top and 2 at the bottom, rounded by 3.
    const QRectF frame = QRectF(rect()).adjusted(2, 1, -2, -2);
    QPainterPath outline;
    outline.addRoundedRect(frame, 3, 3);
    painter.setClipPath(outline);
    painter.fillRect(frame, highlighted ? tint : field);

    // Image and title centred, the image drawn over a field of its own size in the title's background.
    const QIcon icon = highlighted && !m_alternateIcon.isNull() ? m_alternateIcon : this->icon();
    const QSize iconSize = icon.isNull() ? QSize() : this->iconSize();
    const QFontMetrics metrics(font());
    const int textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    const int gap = iconSize.isValid() && textWidth > 0 ? 4 : 0;
    const int contentWidth = (iconSize.isValid() ? iconSize.width() : 0) + gap + textWidth;
    qreal x = frame.center().x() - contentWidth / 2.0;
    if (iconSize.isValid()) {
        QVImage image(icon.pixmap(iconSize).toImage());
        image.setSize(iconSize);
        const QVImage shown = image.imageOnColor(highlighted ? field : tint);
        const QRectF target(x, frame.center().y() - iconSize.height() / 2.0, iconSize.width(), iconSize.height());
        painter.drawImage(target, shown.image());
        x += iconSize.width() + gap;
    }
    if (textWidth > 0) {
        painter.setPen(isEnabled() ? foreground : qv::disabledControlTextColor(this));
        painter.setFont(font());
        painter.drawText(QRectF(x, frame.top(), textWidth + 1, frame.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
    }

    // The outline, stroked 2 wide on the clip: 1 point of it shows inside the rounded edge.
    QPen pen(isEnabled() ? tint : qv::disabledControlTextColor(this), 2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    if (hasFocus()) {
        painter.setClipping(false);
        QPen focus(palette().color(QPalette::Highlight), 1, Qt::DotLine);
        painter.setPen(focus);
        painter.drawRoundedRect(frame.adjusted(-1.5, -0.5, 1.5, 1.5), 4, 4);
    }
}
