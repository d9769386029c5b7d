// Attributed text: attribute runs over ranges, joining, the whole-text setters, and drawing into a
// rectangle (first line at its top, only whole lines, wrapping, alignment, truncation).

#include "kit/QVAttributedString.h"
#include "kit/Coercion.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

using Attributes = QVAttributedString::Attributes;
using Mode = QVAttributedString::LineBreakMode;

// The drawing checks measure pixels against DejaVu Sans metrics, such as its 0.73 em cap height,
// so the font is named explicitly.
QFont dejaVu(int points)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    return font;
}

// The image defaults to 300 by 200 and is filled white so that ink() sees only what was drawn;
// painter.end() runs before the image is returned.
QImage drawn(const QVAttributedString &text, const QRectF &rect, const QSize &size = QSize(300, 200))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    text.drawWithRect(rect, painter);
    painter.end();
    return image;
}

// The bounds of every pixel that is not (nearly) white; empty when nothing was drawn.
QRect ink(const QImage &image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel is ink when any channel is below 200, so pale antialiased fringes are
            // ignored: (210,210,210) does not count, pure red (255,0,0) does. Starting from a null
            // QRect, the first union gives just that pixel.
            if (c.red() < 200 || c.green() < 200 || c.blue() < 200)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// Every character gets DejaVu Sans at the given size, 20 points by default, so no drawing depends
// on the default font.
QVAttributedString text(const QString &string, int points = 20)
{
    return qv::attributedStringWithAttributes(string, {.font = dejaVu(points)});
}

} // namespace

TEST(AttributedString, MadeFromTextWithAndWithoutAttributes)
{
    const QVAttributedString plain = qv::attributedString(QStringLiteral("abc"));
    EXPECT_EQ(plain.string(), QStringLiteral("abc"));
    // A plain non-empty string still has one run covering it, with empty attributes; an empty
    // string has no run at all.
    ASSERT_EQ(plain.runs().size(), 1);
    EXPECT_TRUE(plain.runs().first().attributes.isEmpty());

    const QVAttributedString red =
        qv::attributedStringWithAttributes(QStringLiteral("abc"), {.foregroundColor = Qt::red});
    // A run is written as location, length and attributes, the same fields attributesAt reports
    // below.
    const QList<QVAttributedString::Run> expected{{0, 3, {.foregroundColor = Qt::red}}};
    EXPECT_EQ(red.runs(), expected);
    EXPECT_TRUE(qv::attributedString(QString()).runs().isEmpty());
}

TEST(AttributedString, TrueByItsLength)
{
    // Truth depends on length alone: an empty string is false even with a font, while a single
    // space is true.
    EXPECT_FALSE(qv::isTrue(QVariant::fromValue(QVAttributedString())));
    EXPECT_FALSE(qv::isTrue(QVariant::fromValue(qv::attributedStringWithAttributes(QString(), {.font = dejaVu(9)}))));
    EXPECT_TRUE(qv::isTrue(QVariant::fromValue(qv::attributedString(QStringLiteral(" ")))));
}

TEST(AttributedString, RangesSplitAndMergeRuns)
{
    QVAttributedString s(QStringLiteral("abcdef"));
    // Colouring location 2, length 2 splits "abcdef" into [0,2), [2,4) and [4,6), which is why
    // there are three runs.
    s.setAttributes({.foregroundColor = Qt::red}, 2, 2);
    ASSERT_EQ(s.runs().size(), 3);
    QVAttributedString::Run run;
    // attributesAt fills in the whole run that contains the index: index 3 lies in [2,4).
    EXPECT_EQ(s.attributesAt(3, &run).foregroundColor, QColor(Qt::red));
    EXPECT_EQ(run.location, 2);
    EXPECT_EQ(run.length, 2);
    EXPECT_TRUE(s.attributesAt(4).isEmpty());
    // Index 6 equals the length, so there is no character there and the attributes are empty.
    EXPECT_TRUE(s.attributesAt(6).isEmpty()) << "nothing outside the text";

    // Adding keeps what the range had; setting replaces it.
    s.addAttributes({.font = dejaVu(9)}, 0, 4);
    EXPECT_EQ(s.attributesAt(3).foregroundColor, QColor(Qt::red));
    EXPECT_EQ(s.attributesAt(3).font, dejaVu(9));
    EXPECT_EQ(s.attributesAt(0).font, dejaVu(9));
    // The red never covered index 0, so after the font was added that index has a font but no
    // colour.
    EXPECT_FALSE(s.attributesAt(0).foregroundColor);
    s.setAttributes({}, 0, 6);
    EXPECT_EQ(s.runs().size(), 1) << "equal neighbours merge";
    EXPECT_EQ(s, QVAttributedString(QStringLiteral("abcdef")));
}

TEST(AttributedString, RangesAreCutToTheText)
{
    QVAttributedString s(QStringLiteral("abcdef"));
    // A length that runs past the end is cut: 4 plus 100 becomes [4,6).
    s.setAttributes({.foregroundColor = Qt::blue}, 4, 100);
    const QList<QVAttributedString::Run> expected{{0, 4, {}}, {4, 2, {.foregroundColor = Qt::blue}}};
    EXPECT_EQ(s.runs(), expected);
    // These three ranges lie wholly outside the text, [-5,0) included, or have a negative length,
    // so they leave the runs unchanged.
    s.setAttributes({.foregroundColor = Qt::green}, 10, 3);
    s.setAttributes({.foregroundColor = Qt::green}, -5, 5);
    s.setAttributes({.foregroundColor = Qt::green}, 1, -1);
    EXPECT_EQ(s.runs(), expected);
    // From 3, the substring is cut to "def" and keeps the split: plain [3,4) and blue [4,6) give
    // two runs.
    EXPECT_EQ(s.attributedSubstring(3, 100).string(), QStringLiteral("def"));
    EXPECT_EQ(s.attributedSubstring(3, 100).runs().size(), 2);
    EXPECT_TRUE(s.attributedSubstring(7, 2).isEmpty());
}

TEST(AttributedString, WholeTextSetters)
{
    QVAttributedString s(QStringLiteral("Total 12,00"));
    // The red 8-point font covers "Total". setFont replaces every font but keeps the colour, so
    // two runs stay: red "Total" and the plain rest.
    s.addAttributes({.font = dejaVu(8), .foregroundColor = Qt::red}, 0, 5);
    s.setFont(dejaVu(10));
    s.setParagraphStyleWithBlock([](QVAttributedString::ParagraphStyle &style) { style.alignment = Qt::AlignRight; });
    ASSERT_EQ(s.runs().size(), 2) << "the colour of the first word stays";
    for (qsizetype i = 0; i < s.length(); ++i) {
        EXPECT_EQ(s.attributesAt(i).font, dejaVu(10));
        EXPECT_EQ(s.attributesAt(i).paragraphStyle->alignment, Qt::AlignRight);
        // Only the alignment was set in the block, yet every index reports the WordWrapping line
        // break mode.
        EXPECT_EQ(s.attributesAt(i).paragraphStyle->lineBreakMode, Mode::WordWrapping) << "a new style each time";
    }
    // Once the colour is the same everywhere, font, style and colour all match and the two runs
    // merge into one.
    s.setColor(Qt::gray);
    EXPECT_EQ(s.runs().size(), 1);
    EXPECT_EQ(s.attributesAt(0).foregroundColor, QColor(Qt::gray));

    // An empty string gives the setters no range to cover, so no run appears.
    QVAttributedString empty;
    empty.setFont(dejaVu(10));
    empty.setColor(Qt::red);
    EXPECT_TRUE(empty.runs().isEmpty());
}

TEST(AttributedString, JoiningKeepsEachPartsAttributes)
{
    const QVAttributedString a = qv::attributedStringWithAttributes(
        QStringLiteral("TAX"), {.foregroundColor = Qt::white, .backgroundColor = Qt::black});
    const QVAttributedString b = qv::attributedStringWithAttributes(QStringLiteral("OCR"), {.font = dejaVu(9)});
    const QVAttributedString c = qv::attributedString(QStringLiteral("Sender"));
    const QVAttributedString separator =
        qv::attributedStringWithAttributes(QStringLiteral(" | "), {.foregroundColor = Qt::gray});

    // Worked offsets: "TAX" at 0 (3), " | " at 3 (3), "OCR" at 6 (3), " | " at 9 (3) and "Sender"
    // at 12 (6), 18 characters in all.
    const QVAttributedString joined = qv::joinAttributedStrings({a, b, c}, separator);
    EXPECT_EQ(joined.string(), QStringLiteral("TAX | OCR | Sender"));
    const QList<QVAttributedString::Run> expected{
        {0, 3, a.attributesAt(0)},
        {3, 3, separator.attributesAt(0)},
        {6, 3, b.attributesAt(0)},
        {9, 3, separator.attributesAt(0)},
        {12, 6, {}},
    };
    EXPECT_EQ(joined.runs(), expected);

    EXPECT_EQ(qv::joinAttributedStrings({b}, separator), b) << "one part: a copy without the separator";
    EXPECT_EQ(qv::joinAttributedStrings({}, separator), QVAttributedString());
    EXPECT_TRUE(qv::joinAttributedStrings({}, separator).runs().isEmpty());
    // The two copies of c and the plain space all have empty attributes, so they merge into a
    // single run.
    EXPECT_EQ(qv::joinAttributedStrings({c, c}, qv::attributedString(QStringLiteral(" "))).runs().size(), 1);
}

TEST(AttributedStringDrawing, FirstLineAtTheTopOfTheRectangle)
{
    const QVAttributedString hg = text(QStringLiteral("Hg"));
    // The same text is drawn with the rectangle's top at 40 and at 100; the ink tops must differ
    // by exactly those 60 pixels.
    const QRect high = ink(drawn(hg, QRectF(20, 40, 260, 100)));
    const QRect low = ink(drawn(hg, QRectF(20, 100, 260, 100)));
    ASSERT_FALSE(high.isEmpty());
    EXPECT_GE(high.top(), 40);
    EXPECT_LE(high.top(), 40 + 8) << "the cap of H sits just below the rectangle's top";
    EXPECT_LT(high.bottom(), 40 + 30);
    EXPECT_GE(high.left(), 20);
    // The ink may start up to 4 pixels right of the rectangle's left edge, which leaves room for
    // the glyph's side bearing.
    EXPECT_LE(high.left(), 24);
    EXPECT_EQ(low.top() - high.top(), 60) << "the text moves with the rectangle's top";

    // Points, whatever the device: the cap height of DejaVu Sans is 0.73 em.
    const QRect h = ink(drawn(text(QStringLiteral("H")), QRectF(20, 40, 260, 100)));
    // 0.73 × 20 = 14.6 pixels with a tolerance of 1.5, so 20 points are expected to draw as about
    // 20 pixels on this image.
    EXPECT_NEAR(h.height(), 0.73 * 20, 1.5);
}

TEST(AttributedStringDrawing, OnlyWholeLinesAreDrawn)
{
    const QVAttributedString two = text(QStringLiteral("Hello\nWorld"));
    // A 30-pixel-high rectangle holds the first line but not the second, so the ink ends above 40;
    // at 80 high both lines show and the ink passes 40.
    const QRect one = ink(drawn(two, QRectF(10, 10, 280, 30)));
    const QRect both = ink(drawn(two, QRectF(10, 10, 280, 80)));
    ASSERT_FALSE(one.isEmpty());
    EXPECT_LT(one.bottom(), 10 + 30);
    EXPECT_GT(both.bottom(), 10 + 30);
    EXPECT_TRUE(ink(drawn(two, QRectF(10, 10, 280, 10))).isEmpty()) << "not even the first line fits";
    // With zero width nothing is drawn at all.
    EXPECT_TRUE(ink(drawn(two, QRectF(10, 10, 0, 80))).isEmpty());

    // "\r\n" is one paragraph break: the same picture as "\n".
    EXPECT_EQ(drawn(text(QStringLiteral("Hello\r\nWorld")), QRectF(10, 10, 280, 80)),
              drawn(two, QRectF(10, 10, 280, 80)));
}

TEST(AttributedStringDrawing, WrapsAlignsAndColours)
{
    const QRectF narrow(20, 10, 90, 180);
    // Six words at 14 points in a 90-wide box must wrap: the ink stays left of 110 and is taller
    // than 42 pixels.
    const QRect wrapped = ink(drawn(text(QStringLiteral("one two three four five six"), 14), narrow));
    EXPECT_LE(wrapped.right(), 20 + 90);
    EXPECT_GT(wrapped.height(), 3 * 14) << "more than two lines";

    QVAttributedString right = text(QStringLiteral("12,00 EUR"), 12);
    right.setParagraphStyleWithBlock([](auto &style) { style.alignment = Qt::AlignRight; });
    // Right-aligned ink must end within 4 pixels of the rectangle's right edge at 280 and start
    // past 120, so it is not left-aligned.
    const QRect aligned = ink(drawn(right, QRectF(20, 10, 260, 30)));
    EXPECT_LE(aligned.right(), 280);
    EXPECT_GE(aligned.right(), 276);
    EXPECT_GT(aligned.left(), 120);

    QVAttributedString red = text(QStringLiteral("HHHH"), 24);
    red.setColor(Qt::red);
    const QImage image = drawn(red, QRectF(20, 10, 260, 60));
    const QRect bounds = ink(image);
    // One pixel in from the left of the ink, at its vertical centre, falls in the first H's left
    // stem, which must be clearly red.
    const QColor middle = image.pixelColor(bounds.left() + 1, bounds.center().y());
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 60);
    EXPECT_LT(middle.blue(), 60);
}

TEST(AttributedStringDrawing, OneLineModesStayInsideTheWidth)
{
    const QString longText = QStringLiteral("abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz");
    const QRectF box(20, 10, 120, 100);
    // Draws the long text at 16 points with the given line-break mode into a box 120 wide.
    auto withMode = [&](Mode mode) {
        QVAttributedString s = text(longText, 16);
        s.setParagraphStyleWithBlock([mode](auto &style) { style.lineBreakMode = mode; });
        return drawn(s, box);
    };
    const QImage clipped = withMode(Mode::Clipping);
    for (Mode mode : {Mode::Clipping, Mode::TruncatingHead, Mode::TruncatingTail, Mode::TruncatingMiddle}) {
        const QRect bounds = ink(withMode(mode));
        EXPECT_LE(bounds.right(), 20 + 120) << int(mode);
        // Under 25 pixels tall means a single 16-point line for every mode.
        EXPECT_LT(bounds.height(), 25) << "one line: " << int(mode);
    }
    // The tail keeps the start of the text and differs from a plain cut by its ellipsis.
    const QImage tail = withMode(Mode::TruncatingTail);
    // The left 60 columns of the tail-truncated and clipped pictures match, so both begin with the
    // same glyphs. The pictures still differ where the ellipsis goes.
    EXPECT_EQ(tail.copy(0, 0, 60, 200), clipped.copy(0, 0, 60, 200));
    EXPECT_NE(tail, clipped);
    // Text that fits is left whole.
    QVAttributedString shortText = text(QStringLiteral("abc"), 16);
    // "abc" fits the box, so tail truncation must give exactly the picture drawn without it.
    const QImage plain = drawn(shortText, box);
    shortText.setParagraphStyleWithBlock([](auto &style) { style.lineBreakMode = Mode::TruncatingTail; });
    EXPECT_EQ(drawn(shortText, box), plain);
}

TEST(AttributedStringDrawing, SpacingBetweenLinesAndParagraphs)
{
    const QRectF box(20, 10, 260, 180);
    // Returns the bottom ink row of the string drawn at 14 points with the style the callback
    // sets.
    auto bottom = [&](const QString &string, const std::function<void(QVAttributedString::ParagraphStyle &)> &setup) {
        QVAttributedString s = text(string, 14);
        s.setParagraphStyleWithBlock(setup);
        return ink(drawn(s, box)).bottom();
    };
    const int paragraphs = bottom(QStringLiteral("H\nH\nH"), [](auto &) {});
    // Three paragraphs have two gaps between them: 10 after each adds 20, and 7 before each adds
    // only 14, so the first paragraph does not move down.
    EXPECT_EQ(bottom(QStringLiteral("H\nH\nH"), [](auto &style) { style.paragraphSpacing = 10; }), paragraphs + 20);
    EXPECT_EQ(bottom(QStringLiteral("H\nH\nH"), [](auto &style) { style.paragraphSpacingBefore = 7; }),
              paragraphs + 14);
    EXPECT_EQ(bottom(QStringLiteral("H\nH\nH"), [](auto &style) { style.lineSpacing = 9; }), paragraphs)
        << "line spacing stays inside a paragraph";
    // U+2028 breaks the line inside one paragraph.
    const QString lines = QStringLiteral("H\u2028H\u2028H");
    // Lines broken by U+2028 without spacing end where three paragraphs do, and line spacing 9
    // over their two gaps adds 18.
    EXPECT_EQ(bottom(lines, [](auto &) {}), paragraphs);
    EXPECT_EQ(bottom(lines, [](auto &style) { style.lineSpacing = 9; }), paragraphs + 18);
}
