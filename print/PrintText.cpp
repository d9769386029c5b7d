/*
 * Lays out and draws text with QTextLayout against one shared 72 dpi image, so measured heights
 * and drawn lines come from the same layout. Font substitutions are installed before that device
 * is first used. textHeight and drawText each build a fresh layout through layoutText, and
 * textHeight never answers less than one empty line in the text's font, cached per font key.
 */
#include "print/PrintText_p.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <mutex>

namespace pagewell {

void installFontSubstitutions()
{
    // call_once installs the substitutions only once, even when several threads ask for the device
    // first.
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        // "Helvetica Neue" would otherwise fall to the much wider DejaVu Sans.
        QFont::insertSubstitution(QStringLiteral("Helvetica"), QStringLiteral("Nimbus Sans"));
        QFont::insertSubstitution(QStringLiteral("Helvetica Neue"), QStringLiteral("Nimbus Sans"));
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Nimbus Sans"));
        QFont::insertSubstitution(QStringLiteral("Times"), QStringLiteral("Nimbus Roman"));
        QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Nimbus Roman"));
        QFont::insertSubstitution(QStringLiteral("Courier"), QStringLiteral("Nimbus Mono PS"));
        QFont::insertSubstitution(QStringLiteral("Menlo"), QStringLiteral("DejaVu Sans Mono"));
    });
}

QPaintDevice *referenceDevice()
{
    installFontSubstitutions();
    static QImage *s_device = [] {
        auto *image = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 72 dots per inch over 0.0254 metres per inch gives 2834.6, rounded to 2835 dots per
        // metre.
        const int dotsPerMeter = qRound(72 / 0.0254);
        image->setDotsPerMeterX(dotsPerMeter);
        image->setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return s_device;
}

double layoutText(QTextLayout &layout, const PrintAttributedString &text, double width)
{
    QTextOption option(text.alignment());
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    // A font set later loses the device the layout was made for: resolve it for the reference here.
    layout.setFont(QFont(text.font(), referenceDevice()));
    layout.setText(text.text());
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A negative width is treated as zero.
        line.setLineWidth(qMax(0.0, width));
        line.setLeadingIncluded(true);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

namespace {
double emptyLineHeight(const QFont &font)
{
    // Measured once per font: every cell asks for it.
    static QHash<QString, double> s_heights;
    const QString key = font.key();
    const auto found = s_heights.constFind(key);
    if (found != s_heights.constEnd())
        return *found;
    QTextLayout layout(QString(), font, referenceDevice());
    // Width 1000 is ample for an empty text; when the layout yields no height, the font metrics'
    // height is used instead.
    double height = layoutText(layout, PrintAttributedString(QString(), font), 1000);
    if (height <= 0)
        height = QFontMetricsF(font, referenceDevice()).height();
    s_heights.insert(key, height);
    return height;
}
} // namespace

double textHeight(const PrintAttributedString &text, double width)
{
    QTextLayout layout(QString(), text.font(), referenceDevice());
    const double height = layoutText(layout, text, width);
    return qMax(height, emptyLineHeight(text.font()));
}

void drawText(QPainter *painter, const PrintAttributedString &text, double width, const QPointF &origin)
{
    // Empty text draws nothing, though textHeight still reserves one line for it.
    if (text.text().isEmpty())
        return;
    QTextLayout layout(QString(), text.font(), referenceDevice());
    layoutText(layout, text, width);
    // save and restore keep the pen change out of the caller's later drawing.
    painter->save();
    painter->setPen(text.color());
    layout.draw(painter, origin);
    painter->restore();
}

} // namespace pagewell
