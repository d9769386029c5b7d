/*
 * Looks up attributed text unit by unit: the font of one unit, and the box around a range of
 * units.
 */
#include "recognition/QVTextSource.h"

const QVTextFont *QVAttributedText::fontAt(qsizetype location) const
{
    if (location < 0 || location >= unitFonts.size())
        return nullptr;
    const int index = unitFonts.at(location);
    // unitFonts holds an index into fonts. A negative or out-of-range index gives nullptr, just as
    // an out-of-range location does.
    return index >= 0 && index < fonts.size() ? &fonts.at(index) : nullptr;
}

QRectF QVAttributedText::boundsForRange(const QVTextRange &range) const
{
    QRectF bounds;
    const qsizetype end = qMin(range.end(), unitBoxes.size());
    for (qsizetype i = qMax<qsizetype>(0, range.location); i < end; ++i) {
        const QRectF &box = unitBoxes.at(i);
        if (box.isNull())
            continue;
        bounds = bounds.isNull() ? box : bounds.united(box);
    }
    return bounds;
}
