/*
 * Builds the drag of the selected rows. makeDrag sorts the selection by row, asks the model for
 * the mime data, and attaches the picture from dragPicture with a negative hot spot, so the
 * picture hangs kPointerGap below and to the right of the pointer. startDrag runs that drag with
 * the view's default drop action.
 */
#include "window/list/DocumentTableView.h"

#include <QDrag>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPainter>

#include <algorithm>

namespace {
// The picture's width at most, and how many rows it shows.
constexpr int kPictureWidth = 220;
constexpr int kPictureRows = 3;
} // namespace

DocumentTableView::DocumentTableView(QWidget *parent) : QTableView(parent) {}

QDrag *DocumentTableView::makeDrag()
{
    if (!model() || !selectionModel())
        return nullptr;
    QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    // Sorting lets the mime data and the picture take the rows in table order, whatever order the
    // selection holds them in.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    // When the model gives no data there is no drag at all.
    QMimeData *data = model()->mimeData(rows);
    if (!data)
        return nullptr;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(dragPicture(rows));
    drag->setHotSpot(QPoint(-kPointerGap, -kPointerGap));
    return drag;
}

void DocumentTableView::startDrag(Qt::DropActions supportedActions)
{
    if (QDrag *drag = makeDrag())
        drag->exec(supportedActions, defaultDropAction());
}

QPixmap DocumentTableView::dragPicture(const QModelIndexList &rows) const
{
    // The first rows as they are drawn, scaled down, with the number of documents when there are more.
    const qreal ratio = devicePixelRatioF();
    QList<QPixmap> shots;
    for (const QModelIndex &row : rows) {
        // At most three rows are grabbed. Rows scrolled out of the viewport are skipped, so there
        // may be fewer shots than rows, or none.
        if (shots.size() == kPictureRows)
            break;
        const QRect rect(0, rowViewportPosition(row.row()), viewport()->width(), rowHeight(row.row()));
        if (rect.height() > 0 && viewport()->rect().intersects(rect))
            shots.append(viewport()->grab(rect));
    }
    int height = 0;
    int width = 0;
    for (const QPixmap &shot : shots) {
        const QSizeF size = shot.deviceIndependentSize();
        // Only wider rows shrink: an 880 wide, 44 high row scales by 220/880 = 0.25 to 220 by 11,
        // while a row under 220 keeps its size. The max with 1 keeps a zero width from dividing by
        // zero.
        const qreal scale = std::min<qreal>(1.0, kPictureWidth / std::max<qreal>(size.width(), 1));
        width = std::max(width, int(size.width() * scale));
        height += int(size.height() * scale);
    }
    const QString count = rows.size() > 1 ? QString::number(rows.size()) : QString();
    const QFontMetrics metrics(font());
    // With no visible shot, the picture is a 110 wide box just tall enough for the count badge.
    if (shots.isEmpty()) {
        width = kPictureWidth / 2;
        height = metrics.height() + 8;
    }
    // The size is in device pixels and the ratio is set on the pixmap, so the painting below uses
    // device-independent units.
    QPixmap picture(QSize(width, height) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // The row shots are drawn translucent, while the badge is drawn at full opacity after the
    // reset below.
    painter.setOpacity(0.8);
    int y = 0;
    for (const QPixmap &shot : shots) {
        const QSizeF size = shot.deviceIndependentSize();
        const qreal scale = std::min<qreal>(1.0, kPictureWidth / std::max<qreal>(size.width(), 1));
        const QRect target(0, y, int(size.width() * scale), int(size.height() * scale));
        painter.drawPixmap(target, shot);
        y += target.height();
    }
    painter.setOpacity(1.0);
    if (!count.isEmpty()) {
        // The number of dragged documents in a badge at the picture's top right.
        const int side = std::max(metrics.height() + 4, metrics.horizontalAdvance(count) + 10);
        // The badge sits 2 units in from the picture's top and right edges.
        const QRect badge(width - side - 2, 2, side, metrics.height() + 4);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Highlight));
        painter.drawRoundedRect(badge, badge.height() / 2.0, badge.height() / 2.0);
        painter.setPen(palette().color(QPalette::HighlightedText));
        painter.drawText(badge, Qt::AlignCenter, count);
    }
    return picture;
}
