/*
 * Looks up the attributes of single units of a page text: a unit's font through its index into the
 * font table, and the union of unit boxes over a range.
 */
#include "recognition/TextSource.h"

const TextFont *AttributedText::fontAt(qsizetype location) const
{
    if (location < 0 || location >= unitFonts.size())
        return nullptr;
    const int index = unitFonts.at(location);
    return index >= 0 && index < fonts.size() ? &fonts.at(index) : nullptr;
}

QRectF AttributedText::boundsForRange(const TextRange &range) const
{
    QRectF bounds;
    // The range is clamped to the box list, so parts outside it add nothing. Null boxes, the gaps
    // between words, are skipped and never widen the union.
    const qsizetype end = qMin(range.end(), unitBoxes.size());
    for (qsizetype i = qMax<qsizetype>(0, range.location); i < end; ++i) {
        const QRectF &box = unitBoxes.at(i);
        if (box.isNull())
            continue;
        bounds = bounds.isNull() ? box : bounds.united(box);
    }
    return bounds;
}
