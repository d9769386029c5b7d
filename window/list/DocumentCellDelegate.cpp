/*
 * Paints one row of the document list. The row is the style's item background, a column of marks
 * on the left, and two text lines: on top the amount on the right and the contact on the left,
 * below it the due days on the right and the details on the left. The document comes from the
 * model as a raw pointer, the marks from DocumentMarks using the node callback and the current
 * time. Every row has the same height.
 */
#include "window/list/DocumentCellDelegate.h"

#include "window/list/DocumentListModel.h"

#include "gui/widgets/WidgetPalette.h"
#include "model/CategoryEntity.h"
#include "model/DocumentEntity.h"
#include "model/SenderEntity.h"

#include "kit/QVLocalize.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {
DocumentEntity *documentOf(const QModelIndex &index)
{
    // The model passes the document as a void pointer; when the role holds none, this is null and
    // the row shows only its background.
    return static_cast<DocumentEntity *>(index.data(DocumentListModel::DocumentRole).value<void *>());
}

QPolygonF starPolygon(const QRectF &rect)
{
    // Ten points, alternating the full radius and 0.45 of it, starting straight up and turning 36°
    // each time: five tips. In a 14 by 14 rect the radii are 7 and 3.15.
    QPolygonF star;
    const QPointF centre = rect.center();
    const qreal outer = std::min(rect.width(), rect.height()) / 2.0;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 ? outer * 0.45 : outer;
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        star << centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }
    return star;
}
} // namespace

DocumentCellDelegate::DocumentCellDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

DocumentMarks DocumentCellDelegate::marksForIndex(const QModelIndex &index) const
{
    const DocumentEntity *document = documentOf(index);
    if (!document)
        return {};
    // Without a node callback, an empty node UID is passed.
    return DocumentMarks::forState(DocumentMarks::stateOf(*document), m_nodeUID ? m_nodeUID() : QString(),
                                   DocumentMarks::showPayment(), now());
}

void DocumentCellDelegate::paintMark(QPainter *painter, const QString &name, const QRectF &rect, const QColor &plain)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Three names have their own shapes. Any other name is drawn as a ring with a bold euro sign.
    if (name == QLatin1String("Star")) {
        painter->setPen(QPen(QColor(0xc8, 0x8a, 0x00), 1));
        painter->setBrush(QColor(0xff, 0xc1, 0x07));
        painter->drawPolygon(starPolygon(rect));
    } else if (name == QLatin1String("Unconfirmed")) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0x1e, 0x88, 0xe5));
        painter->drawEllipse(rect.adjusted(2, 2, -2, -2));
    } else if (name == QLatin1String("Duplicate")) {
        painter->setPen(QPen(QColor(0x8e, 0x24, 0xaa), 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(rect.adjusted(1, 3, -5, -3));
        painter->drawEllipse(rect.adjusted(5, 3, -1, -3));
    } else {
        // The two "Unpaid-" names have colours of their own. Any other name uses the colour passed
        // in, or a fixed fallback when that colour is invalid.
        const QColor colour = name == QLatin1String("Unpaid-Red")      ? QColor(0xe5, 0x39, 0x35)
                              : name == QLatin1String("Unpaid-Orange") ? QColor(0xfb, 0x8c, 0x00)
                              : plain.isValid()                        ? plain
                                                                       : QColor(0x75, 0x75, 0x75);
        painter->setPen(QPen(colour, 1.5));
        painter->setBrush(Qt::NoBrush);
        const QRectF ring = rect.adjusted(2, 2, -2, -2);
        painter->drawEllipse(ring);
        QFont font = painter->font();
        // The sign is 70% of the ring's height.
        font.setPixelSize(int(ring.height() * 0.7));
        font.setBold(true);
        painter->setFont(font);
        painter->drawText(ring, Qt::AlignCenter, QStringLiteral("\u20AC"));
    }
    painter->restore();
}

void DocumentCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The text is cleared so that the style draws only the item's panel (selection and hover);
    // this method draws the text itself below.
    opt.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    const DocumentEntity *document = documentOf(index);
    if (!document)
        return;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &palette = option.palette;
    const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    QColor secondary = text;
    secondary.setAlphaF(0.6);

    painter->save();
    const QRect r = option.rect;
    // Sizes scale with the row: a row twice kRowHeight doubles the marks and their offsets. A mark
    // is 14 units, centred in the marks column, with its lower edge at origin times scale above
    // the row's bottom. With scale 1 and origin 0, it sits on the bottom edge.
    const qreal scale = r.height() / qreal(kRowHeight);
    // Marks: origins measured from the bottom of the row, as the row's layout gives them.
    const DocumentMarks marks = marksForIndex(index);
    auto markRect = [&](int origin) {
        const qreal size = 14 * scale;
        return QRectF(r.left() + (kMarksWidth - size) / 2, r.bottom() - (origin * scale) - size, size, size);
    };
    if (marks.star)
        paintMark(painter, QStringLiteral("Star"), markRect(marks.starY));
    if (!marks.confirmImage.isEmpty())
        paintMark(painter, marks.confirmImage, markRect(marks.confirmY));
    if (!marks.unpaidImage.isEmpty())
        paintMark(painter, marks.unpaidImage, markRect(marks.unpaidY), selected ? text : secondary);

    // The text leaves out the marks column, 3 pixels at top and bottom and 8 at the right; the
    // rest is split into two equal lines.
    const QRect body = r.adjusted(kMarksWidth, 3, -8, -3);
    const int lineHeight = body.height() / 2;
    const QRect top(body.left(), body.top(), body.width(), lineHeight);
    const QRect bottom(body.left(), body.top() + lineHeight, body.width(), lineHeight);

    // The amount with its currency, digits of equal width so that amounts line up.
    QFont amountFont = DocumentListModel::tabularFont(option.font);
    // Without a gross string the amount is empty, so its width is zero and the contact gets the
    // whole line apart from the 12-pixel gap.
    const QString amount = document->grossString().isEmpty()
                               ? QString()
                               : QStringLiteral("%1 %2").arg(document->grossString(), document->currencyString());
    painter->setFont(amountFont);
    // Credit documents show the amount in the palette's positive colour, except when the row is
    // selected.
    painter->setPen(document->credit() && !selected ? qv::positiveTextColor(palette) : text);
    const int amountWidth = painter->fontMetrics().horizontalAdvance(amount);
    painter->drawText(top, Qt::AlignRight | Qt::AlignVCenter, amount);

    // The contact, or the document's title, leaves room for the amount.
    QFont titleFont = option.font;
    titleFont.setBold(true);
    painter->setFont(titleFont);
    painter->setPen(text);
    // A document with a sender shows the sender's title here; its own title then moves to the
    // details line below.
    const QString contact = document->sender() ? document->sender()->title() : document->title();
    const QRect contactRect = top.adjusted(0, 0, -(amountWidth + 12), 0);
    painter->drawText(contactRect, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(contact, Qt::ElideRight, contactRect.width()));

    QFont small = option.font;
    small.setPointSizeF(option.font.pointSizeF() * 0.9);
    painter->setFont(small);
    int dueWidth = 0;
    if (!marks.dueDays.isEmpty()) {
        painter->setPen(selected ? text : qv::errorTextColor(palette));
        // The due text takes its width plus 8 pixels, which the details line then leaves free.
        dueWidth = painter->fontMetrics().horizontalAdvance(marks.dueDays) + 8;
        painter->drawText(bottom, Qt::AlignRight | Qt::AlignVCenter, marks.dueDays);
    }
    // A shown document that an edit moved out of the list says so until the user leaves it.
    const bool heldOut = index.data(DocumentListModel::HeldOutRole).toBool();
    small.setItalic(heldOut);
    painter->setFont(small);
    // The details read: the held-out note, then the date, the category, and the document title
    // when a sender is shown. Empty parts are removed, so no separator stands alone.
    QStringList details{document->dateString()};
    if (heldOut)
        details.prepend(qv::localize(QStringLiteral("No longer matches")));
    if (document->category())
        details.append(document->category()->title());
    if (document->sender())
        details.append(document->title());
    details.removeAll(QString());
    painter->setPen(secondary);
    const QRect detailRect = bottom.adjusted(0, 0, -dueWidth, 0);
    painter->drawText(detailRect, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(details.join(QStringLiteral(" \u00B7 ")), Qt::ElideRight,
                                                        detailRect.width()));
    painter->restore();
}

QSize DocumentCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The width comes from the option, or 300 before the view has laid out the row; the height is
    // always kRowHeight, whatever the index.
    Q_UNUSED(index)
    return {option.rect.width() > 0 ? option.rect.width() : 300, kRowHeight};
}
