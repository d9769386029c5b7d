#pragma once
// Text with attributes (font, colours, paragraph style) over UTF-16 ranges, as page stamps, list titles
// and report cells carry it, and its drawing into a rectangle with the first line at the rectangle's top.
// Sizes are points: the text is measured on a 72-dpi reference, so a 12-point font is 12 units high in
// the painter's coordinates whatever the device.

#include <QColor>
#include <QFont>
#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>
#include <optional>

class QPainter;
class QRectF;

class QVAttributedString {
public:
    enum class LineBreakMode {
        WordWrapping,     // break between words, inside a word only when it alone is too wide
        CharWrapping,     // break anywhere
        Clipping,         // one line per paragraph, cut off at the rectangle's edge
        TruncatingHead,   // one line per paragraph, "…" in place of what does not fit at the start
        TruncatingTail,   // … at the end
        TruncatingMiddle, // … in the middle
    };

    struct ParagraphStyle {
        Qt::Alignment alignment = Qt::AlignLeft; // AlignLeft, AlignRight, AlignHCenter or AlignJustify
        LineBreakMode lineBreakMode = LineBreakMode::WordWrapping;
        double lineSpacing = 0;            // added below every line of a paragraph but its last
        double paragraphSpacing = 0;       // added below a paragraph
        double paragraphSpacingBefore = 0; // added above a paragraph that follows another

        bool operator==(const ParagraphStyle &other) const = default;
    };

    // What a range carries; an unset attribute takes the default (defaultFont(), black, no background,
    // a default ParagraphStyle).
    struct Attributes {
        std::optional<QFont> font = std::nullopt;
        std::optional<QColor> foregroundColor = std::nullopt;
        std::optional<QColor> backgroundColor = std::nullopt;
        std::optional<ParagraphStyle> paragraphStyle = std::nullopt;

        bool isEmpty() const { return !font && !foregroundColor && !backgroundColor && !paragraphStyle; }
        // The attributes of `other` that are set replace these; the rest stay.
        void merge(const Attributes &other);
        bool operator==(const Attributes &other) const = default;
    };

    // A stretch of text with one set of attributes. runs() covers the whole text in order, and two
    // neighbouring runs never carry equal attributes.
    struct Run {
        qsizetype location = 0;
        qsizetype length = 0;
        Attributes attributes;

        bool operator==(const Run &other) const = default;
    };

    QVAttributedString() = default;
    explicit QVAttributedString(const QString &text);
    QVAttributedString(const QString &text, const Attributes &attributes);

    // The look of text without a font: Helvetica at 12 points.
    static QFont defaultFont();

    const QString &string() const { return m_text; }
    qsizetype length() const { return m_text.size(); }
    bool isEmpty() const { return m_text.isEmpty(); }
    QList<Run> runs() const;

    // The attributes at `index` and, when asked, the whole run holding it. Nothing is set outside the text.
    Attributes attributesAt(qsizetype index, Run *effectiveRun = nullptr) const;
    // A copy of the range; the range is cut to the text.
    QVAttributedString attributedSubstring(qsizetype location, qsizetype length) const;

    void append(const QVAttributedString &other);
    void append(const QString &text);
    void append(const QString &text, const Attributes &attributes);

    // Ranges are cut to the text, so a range beyond it changes nothing there.
    // Replaces every attribute of the range by `attributes`.
    void setAttributes(const Attributes &attributes, qsizetype location, qsizetype length);
    // Sets the attributes that `attributes` has set over the range; the others stay.
    void addAttributes(const Attributes &attributes, qsizetype location, qsizetype length);

    // The font, the foreground colour and a new paragraph style of the whole text. The paragraph style
    // starts as the default and `setup` configures it.
    void setFont(const QFont &font);
    void setColor(const QColor &color);
    void setParagraphStyleWithBlock(const std::function<void(ParagraphStyle &)> &setup);

    // Lays the whole text out in `rect` and draws it there: the first line at the rectangle's top, lines
    // wrapped at its width, and only the lines that fit wholly inside its height (the others are left
    // out). A paragraph takes the style of its first character.
    void drawWithRect(const QRectF &rect, QPainter &painter) const;

    bool operator==(const QVAttributedString &other) const = default;

private:
    struct Piece {
        qsizetype length = 0;
        Attributes attributes;
        bool operator==(const Piece &other) const = default;
    };

    // Cuts the piece holding `position` there; answers the index of the piece that starts at it.
    qsizetype splitAt(qsizetype position);
    void applyToRange(qsizetype location, qsizetype length, const std::function<void(Attributes &)> &change);
    // Merges neighbours with equal attributes and drops empty pieces.
    void normalize();

    QString m_text;
    QList<Piece> m_pieces; // their lengths add up to the text's length
};

Q_DECLARE_METATYPE(QVAttributedString)

namespace qv {

// The string additions that make attributed text.
// The text without attributes.
QVAttributedString attributedString(const QString &text);
// The text with `attributes` over its whole length.
QVAttributedString attributedStringWithAttributes(const QString &text,
                                                  const QVAttributedString::Attributes &attributes);

// The collection addition: the first part, then for each further part the separator and the part, each
// keeping its own attributes; the empty text without attributes for no parts.
QVAttributedString joinAttributedStrings(const QList<QVAttributedString> &parts, const QVAttributedString &separator);

} // namespace qv
