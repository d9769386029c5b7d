/*
 * Holds a text with a list of pieces, each a length and its attributes, whose lengths add up to
 * the text's length, and draws that text into a rectangle. Edits to a range first split pieces at
 * its two ends with splitAt, then change the pieces between them, then normalize drops empty
 * pieces and merges neighbours with equal attributes. Drawing splits the text into paragraphs at
 * line or paragraph separators. It cuts truncating paragraphs to one line with elided, lays each
 * paragraph out with QTextLayout measured on one shared 72 dpi image, and draws only the lines
 * that fit wholly.
 */
#include "kit/QVAttributedString.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QTextLayout>

#include <algorithm>
#include <utility>

namespace {

// A single character, so every cut puts exactly one glyph in place of the text it leaves out, and
// ellipsisWidth measures that glyph.
constexpr QChar kEllipsis(0x2026);

// Fonts are measured here, so the same text breaks the same way on screen, on images and in PDFs.
QPaintDevice *referenceDevice()
{
    // The image is made once, on first use, and never freed, so the pointer handed out stays valid
    // for the rest of the program.
    static QImage *s_device = [] {
        auto *image = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 72 / 0.0254 is about 2834.6, rounded to 2835 dots per metre, which is 72 dots per inch:
        // one point of font size measures one pixel.
        const int dotsPerMetre = qRound(72 / 0.0254);
        image->setDotsPerMeterX(dotsPerMetre);
        image->setDotsPerMeterY(dotsPerMetre);
        return image;
    }();
    return s_device;
}

bool isParagraphSeparator(QChar c)
{
    // "\r" alone also ends a paragraph; drawWithRect then skips the "\n" of a "\r\n" pair.
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator;
}

QTextOption::WrapMode wrapMode(QVAttributedString::LineBreakMode mode)
{
    // Word wrapping still breaks inside a word wider than the line. The truncating modes fall to
    // NoWrap, because elided has already cut such a paragraph to the width.
    switch (mode) {
    case QVAttributedString::LineBreakMode::WordWrapping:
        return QTextOption::WrapAtWordBoundaryOrAnywhere;
    case QVAttributedString::LineBreakMode::CharWrapping:
        return QTextOption::WrapAnywhere;
    default:
        return QTextOption::NoWrap;
    }
}

// The text of one paragraph in `layout`, each run with its own font and colours; the paragraph's own
// font (that of its first character) gives the height of an empty line.
void fillLayout(QTextLayout &layout, const QVAttributedString &text, const QFont &paragraphFont,
                const QTextOption &option)
{
    // A font set after construction loses the device: resolve it for the reference here, and the
    // fonts of the runs take their resolution from it.
    layout.setFont(QFont(paragraphFont, referenceDevice()));
    // Run locations count from the start of this same text, so the formats line up only with the
    // whole paragraph given here.
    layout.setText(text.string());
    layout.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (const auto &run : text.runs()) {
        QTextCharFormat format;
        // A run without a font gets the default font, and one without a foreground colour is drawn
        // in black.
        format.setFont(run.attributes.font.value_or(QVAttributedString::defaultFont()),
                       QTextCharFormat::FontPropertiesAll);
        format.setForeground(run.attributes.foregroundColor.value_or(QColor(Qt::black)));
        if (run.attributes.backgroundColor)
            format.setBackground(*run.attributes.backgroundColor);
        formats.append({int(run.location), int(run.length), format});
    }
    layout.setFormats(formats);
}

QFont fontAt(const QVAttributedString &text, qsizetype index)
{
    return text.attributesAt(index).font.value_or(QVAttributedString::defaultFont());
}

double ellipsisWidth(const QFont &font)
{
    return QFontMetricsF(font, referenceDevice()).horizontalAdvance(kEllipsis);
}

// The last cursor position whose x is at most `x`.
int cursorAtMost(const QTextLayout &layout, const QTextLine &line, double x)
{
    // xToCursor can give a position just past `x`, so the loop steps back by whole cursor
    // positions until its x is no more than `x`, or the line start is reached.
    int cursor = line.xToCursor(x, QTextLine::CursorBetweenCharacters);
    while (cursor > 0 && line.cursorToX(cursor) > x)
        cursor = layout.previousCursorPosition(cursor);
    return cursor;
}

// The first cursor position whose x is at least `x`.
int cursorAtLeast(const QTextLayout &layout, const QTextLine &line, double x, int end)
{
    // The mirror of cursorAtMost: it steps forward until x reaches `x`, stopping at `end`.
    int cursor = line.xToCursor(x, QTextLine::CursorBetweenCharacters);
    while (cursor < end && line.cursorToX(cursor) < x)
        cursor = layout.nextCursorPosition(cursor);
    return cursor;
}

// One paragraph cut to `width` with "…" where the text was left out; the paragraph itself when it fits.
// The ellipsis takes the attributes of the text beside it, and cuts fall on character boundaries.
QVAttributedString elided(const QVAttributedString &paragraph, QVAttributedString::LineBreakMode mode, double width)
{
    using Mode = QVAttributedString::LineBreakMode;
    // An empty paragraph is returned at once, since the end - 1 used below would be -1 for it.
    if (paragraph.isEmpty())
        return paragraph;
    QTextLayout layout;
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    fillLayout(layout, paragraph, fontAt(paragraph, 0), option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // The width is so large that the whole paragraph stays on one line, and naturalTextWidth then
    // gives its full width.
    line.setLineWidth(1e9);
    layout.endLayout();
    const double natural = line.naturalTextWidth();
    if (natural <= width)
        return paragraph;
    const int end = int(paragraph.length());
    // The clamp keeps the index on a real character, so a cut at either end still gives the
    // ellipsis attributes. For example, a tail cut of 0 asks for -1 and reads character 0.
    auto ellipsis = [&](qsizetype next) {
        return QVAttributedString(QString(kEllipsis), paragraph.attributesAt(std::clamp<qsizetype>(next, 0, end - 1)));
    };
    QVAttributedString result;
    if (mode == Mode::TruncatingTail) {
        // The tail keeps what fits before the ellipsis. With width 100 and an ellipsis 10 wide,
        // text up to x = 90 is kept.
        const double available = width - ellipsisWidth(fontAt(paragraph, end - 1));
        const int cut = cursorAtMost(layout, line, available);
        result = paragraph.attributedSubstring(0, cut);
        result.append(ellipsis(cut - 1));
    } else if (mode == Mode::TruncatingHead) {
        const double available = width - ellipsisWidth(fontAt(paragraph, 0));
        // The head keeps the last `available` of the width. With natural 300, width 100 and
        // ellipsis 10, the kept text starts at the first cursor at x ≥ 210.
        const int cut = cursorAtLeast(layout, line, natural - available, end);
        result = ellipsis(cut);
        result.append(paragraph.attributedSubstring(cut, end - cut));
    } else {
        // The middle keeps half of the available width on each side. Taking the max with `left`
        // keeps the right part from starting before the end of the left one.
        const double available = width - ellipsisWidth(fontAt(paragraph, end / 2));
        const int left = cursorAtMost(layout, line, available / 2);
        const int right = std::max(left, cursorAtLeast(layout, line, natural - available / 2, end));
        result = paragraph.attributedSubstring(0, left);
        result.append(ellipsis(left));
        result.append(paragraph.attributedSubstring(right, end - right));
    }
    return result;
}

// Start and end of the part of [location, location + length) that lies inside a text of `size` units.
std::pair<qsizetype, qsizetype> clampedRange(qsizetype location, qsizetype length, qsizetype size)
{
    // For location 5, length 10 and size 8: start is 5, and since 10 ≥ 3, end is 8. A negative
    // location starts at 0 and can give an end below it, so the max below keeps end ≥ start.
    const qsizetype start = std::clamp<qsizetype>(location, 0, size);
    if (length <= 0 || location >= size)
        return {start, start};
    // Computed without adding to `location`, which may be near the largest value.
    const qsizetype end = length >= size - location ? size : location + length;
    return {start, std::max(start, end)};
}

} // namespace

// Attributes that `other` sets replace the current ones; those it leaves unset keep their current
// values.
void QVAttributedString::Attributes::merge(const Attributes &other)
{
    if (other.font)
        font = other.font;
    if (other.foregroundColor)
        foregroundColor = other.foregroundColor;
    if (other.backgroundColor)
        backgroundColor = other.backgroundColor;
    if (other.paragraphStyle)
        paragraphStyle = other.paragraphStyle;
}

QVAttributedString::QVAttributedString(const QString &text) : QVAttributedString(text, Attributes()) {}

QVAttributedString::QVAttributedString(const QString &text, const Attributes &attributes) : m_text(text)
{
    // Empty text gets no piece, so an empty string has no runs.
    if (!text.isEmpty())
        m_pieces.append({text.size(), attributes});
}

QFont QVAttributedString::defaultFont()
{
    return QFont(QStringLiteral("Helvetica"), 12);
}

QList<QVAttributedString::Run> QVAttributedString::runs() const
{
    QList<Run> result;
    result.reserve(m_pieces.size());
    qsizetype location = 0;
    for (const auto &piece : m_pieces) {
        result.append({location, piece.length, piece.attributes});
        location += piece.length;
    }
    return result;
}

// A linear walk over the pieces. An index outside the text gives empty attributes and an empty
// run.
QVAttributedString::Attributes QVAttributedString::attributesAt(qsizetype index, Run *effectiveRun) const
{
    qsizetype location = 0;
    for (const auto &piece : m_pieces) {
        if (index >= location && index < location + piece.length) {
            if (effectiveRun)
                *effectiveRun = {location, piece.length, piece.attributes};
            return piece.attributes;
        }
        location += piece.length;
    }
    if (effectiveRun)
        *effectiveRun = {};
    return {};
}

QVAttributedString QVAttributedString::attributedSubstring(qsizetype location, qsizetype length) const
{
    const auto [start, end] = clampedRange(location, length, m_text.size());
    QVAttributedString result;
    // The pieces are cut to their overlap with [start, end), so their lengths still add up to the
    // substring's length.
    result.m_text = m_text.mid(start, end - start);
    qsizetype pieceStart = 0;
    for (const auto &piece : m_pieces) {
        const qsizetype from = std::max(start, pieceStart);
        const qsizetype to = std::min(end, pieceStart + piece.length);
        if (from < to)
            result.m_pieces.append({to - from, piece.attributes});
        pieceStart += piece.length;
    }
    return result;
}

void QVAttributedString::append(const QVAttributedString &other)
{
    m_text += other.m_text;
    m_pieces += other.m_pieces;
    // normalize merges the last piece of this text with the first of `other` when their attributes
    // are equal.
    normalize();
}

void QVAttributedString::append(const QString &text)
{
    append(QVAttributedString(text));
}

void QVAttributedString::append(const QString &text, const Attributes &attributes)
{
    append(QVAttributedString(text, attributes));
}

qsizetype QVAttributedString::splitAt(qsizetype position)
{
    // Returns the index of the piece that starts at `position`, splitting a piece when the
    // position falls inside it. For pieces of 5 and 5 and position 7, the second splits into 2 and
    // 3, and 2 is returned. A position at or past the end gives the piece count.
    qsizetype location = 0;
    for (qsizetype i = 0; i < m_pieces.size(); ++i) {
        if (position == location)
            return i;
        const qsizetype length = m_pieces[i].length;
        if (position < location + length) {
            Piece tail{location + length - position, m_pieces[i].attributes};
            m_pieces[i].length = position - location;
            m_pieces.insert(i + 1, tail);
            return i + 1;
        }
        location += length;
    }
    return m_pieces.size();
}

void QVAttributedString::applyToRange(qsizetype location, qsizetype length,
                                      const std::function<void(Attributes &)> &change)
{
    const auto [start, end] = clampedRange(location, length, m_text.size());
    if (start == end)
        return;
    // Splitting at `end` only inserts at or after index `first`, so `first` still names the first
    // piece of the range afterwards.
    const qsizetype first = splitAt(start);
    const qsizetype last = splitAt(end);
    for (qsizetype i = first; i < last; ++i)
        change(m_pieces[i].attributes);
    // Merges the split pieces back wherever the change left equal attributes side by side.
    normalize();
}

void QVAttributedString::normalize()
{
    QList<Piece> merged;
    merged.reserve(m_pieces.size());
    for (const auto &piece : std::as_const(m_pieces)) {
        if (piece.length == 0)
            continue;
        if (!merged.isEmpty() && merged.last().attributes == piece.attributes)
            merged.last().length += piece.length;
        else
            merged.append(piece);
    }
    m_pieces = merged;
}

void QVAttributedString::setAttributes(const Attributes &attributes, qsizetype location, qsizetype length)
{
    applyToRange(location, length, [&](Attributes &current) { current = attributes; });
}

void QVAttributedString::addAttributes(const Attributes &attributes, qsizetype location, qsizetype length)
{
    applyToRange(location, length, [&](Attributes &current) { current.merge(attributes); });
}

void QVAttributedString::setFont(const QFont &font)
{
    // Merges over the whole text, so colours and paragraph styles already set are kept.
    addAttributes({.font = font}, 0, length());
}

void QVAttributedString::setColor(const QColor &color)
{
    addAttributes({.foregroundColor = color}, 0, length());
}

void QVAttributedString::setParagraphStyleWithBlock(const std::function<void(ParagraphStyle &)> &setup)
{
    ParagraphStyle style;
    // Without a setup function the style keeps its default values.
    if (setup)
        setup(style);
    addAttributes({.paragraphStyle = style}, 0, length());
}

void QVAttributedString::drawWithRect(const QRectF &rect, QPainter &painter) const
{
    // Written as !(x > 0) so that a NaN width or height is also rejected.
    if (m_text.isEmpty() || !(rect.width() > 0) || !(rect.height() > 0))
        return;
    painter.save();
    // Clipped lines and glyph overhang stay inside the rectangle, as they would in a text frame.
    painter.setClipRect(rect, Qt::IntersectClip);
    double y = 0;
    qsizetype start = 0;
    bool full = false;
    while (start < m_text.size() && !full) {
        qsizetype end = start;
        while (end < m_text.size() && !isParagraphSeparator(m_text.at(end)))
            ++end;
        // A paragraph's style and font come from its first character. For an empty paragraph,
        // between two separators, this is the separator's.
        const Attributes first = attributesAt(start);
        const ParagraphStyle style = first.paragraphStyle.value_or(ParagraphStyle());
        // Spacing before is left out for the first paragraph only.
        if (start > 0)
            y += style.paragraphSpacingBefore;

        // The substring stops before the separator, so the separator itself is never laid out.
        QVAttributedString paragraph = attributedSubstring(start, end - start);
        const LineBreakMode mode = style.lineBreakMode;
        if (mode == LineBreakMode::TruncatingHead || mode == LineBreakMode::TruncatingTail ||
            mode == LineBreakMode::TruncatingMiddle)
            paragraph = elided(paragraph, mode, rect.width());
        QTextOption option(style.alignment);
        option.setWrapMode(wrapMode(mode));
        option.setUseDesignMetrics(true);
        QTextLayout layout;
        fillLayout(layout, paragraph, first.font.value_or(defaultFont()), option);
        layout.beginLayout();
        QList<int> fitting;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(rect.width());
            line.setLeadingIncluded(true);
            // lineSpacing goes between lines of one paragraph, not before its first line.
            if (!fitting.isEmpty())
                y += style.lineSpacing;
            // A line that does not fit wholly is left out, and so is everything after it.
            if (y + line.height() > rect.height() + 1e-6) {
                full = true;
                break;
            }
            line.setPosition(QPointF(0, y));
            y += line.height();
            fitting.append(line.lineNumber());
        }
        layout.endLayout();
        // Only lines given a position are drawn, after endLayout, offset by the rectangle's
        // corner.
        for (int number : std::as_const(fitting))
            layout.lineAt(number).draw(&painter, rect.topLeft());
        // paragraphSpacing is added after every paragraph, the last one included.
        y += style.paragraphSpacing;

        // "\r\n" ends one paragraph, not two.
        start = end + 1;
        // end can be the text's size when the text ends without a separator, hence the bound check
        // before reading it.
        if (end < m_text.size() && m_text.at(end) == u'\r' && start < m_text.size() && m_text.at(start) == u'\n')
            ++start;
    }
    painter.restore();
}

namespace qv {

QVAttributedString attributedString(const QString &text)
{
    return QVAttributedString(text);
}

QVAttributedString attributedStringWithAttributes(const QString &text, const QVAttributedString::Attributes &attributes)
{
    return QVAttributedString(text, attributes);
}

// The separator goes only between parts, never before the first or after the last. append merges
// equal attributes where the pieces meet.
QVAttributedString joinAttributedStrings(const QList<QVAttributedString> &parts, const QVAttributedString &separator)
{
    QVAttributedString result;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result.append(separator);
        result.append(parts.at(i));
    }
    return result;
}

} // namespace qv
