/*
 * Keeps every column setting in one shared private record, so copying a column only adds a
 * reference, and the first setter called on a shared copy detaches it onto a record of its own.
 * The factory and setters write fields, and getters read them. The page layout writes x through
 * setX, and description prints the identifier, x and width as text.
 */
#include "print/SFPrintColumn.h"

// Defaults: black text aligned left, centred images kept to their aspect ratio, and width and x of
// 0. Margins and font stay nullopt until given.
class SFPrintColumnPrivate : public QSharedData {
public:
    QString identifier;
    double width = 0;
    std::optional<SFPrintMargins> margins;
    std::optional<QFont> font;
    QColor textColor = Qt::black;
    // Empty until a non-empty function is set. Because setValueTransformer ignores empty ones, a
    // transformer that has been set cannot be cleared back to empty through it.
    SFPrintValueTransformer valueTransformer;
    Qt::Alignment textAlignment = Qt::AlignLeft;
    Qt::Alignment imageAlignment = Qt::AlignCenter;
    Qt::AspectRatioMode imageScaling = Qt::KeepAspectRatio;
    double x = 0;
};

SFPrintColumn::SFPrintColumn() : d(new SFPrintColumnPrivate) {}
// The defaulted copy members share the private record. The destructor is defined here, where
// SFPrintColumnPrivate is complete, so QSharedDataPointer can delete it.
SFPrintColumn::SFPrintColumn(const SFPrintColumn &other) = default;
SFPrintColumn &SFPrintColumn::operator=(const SFPrintColumn &other) = default;
SFPrintColumn::~SFPrintColumn() = default;

SFPrintColumn SFPrintColumn::columnWithIdentifier(const QString &identifier, double width,
                                                  const std::optional<SFPrintMargins> &margins)
{
    // Only identifier, width and margins are set here; every other field keeps its default.
    SFPrintColumn column;
    column.d->identifier = identifier;
    column.d->width = width;
    column.d->margins = margins;
    return column;
}

QString SFPrintColumn::identifier() const
{
    return d->identifier;
}
void SFPrintColumn::setIdentifier(const QString &identifier)
{
    d->identifier = identifier;
}
double SFPrintColumn::width() const
{
    return d->width;
}
void SFPrintColumn::setWidth(double width)
{
    d->width = width;
}
std::optional<SFPrintMargins> SFPrintColumn::margins() const
{
    return d->margins;
}
void SFPrintColumn::setMargins(const std::optional<SFPrintMargins> &margins)
{
    d->margins = margins;
}
std::optional<QFont> SFPrintColumn::font() const
{
    return d->font;
}
void SFPrintColumn::setFont(const std::optional<QFont> &font)
{
    d->font = font;
}
QColor SFPrintColumn::textColor() const
{
    return d->textColor;
}
void SFPrintColumn::setTextColor(const QColor &color)
{
    d->textColor = color;
}
SFPrintValueTransformer SFPrintColumn::valueTransformer() const
{
    return d->valueTransformer;
}
Qt::Alignment SFPrintColumn::textAlignment() const
{
    return d->textAlignment;
}
void SFPrintColumn::setTextAlignment(Qt::Alignment alignment)
{
    d->textAlignment = alignment;
}
Qt::Alignment SFPrintColumn::imageAlignment() const
{
    return d->imageAlignment;
}
void SFPrintColumn::setImageAlignment(Qt::Alignment alignment)
{
    d->imageAlignment = alignment;
}
Qt::AspectRatioMode SFPrintColumn::imageScaling() const
{
    return d->imageScaling;
}
void SFPrintColumn::setImageScaling(Qt::AspectRatioMode scaling)
{
    d->imageScaling = scaling;
}
double SFPrintColumn::x() const
{
    return d->x;
}
void SFPrintColumn::setX(double x)
{
    d->x = x;
}

void SFPrintColumn::setValueTransformer(const SFPrintValueTransformer &transformer)
{
    if (transformer)
        d->valueTransformer = transformer;
}

QString SFPrintColumn::description() const
{
    // Both numbers are printed with six decimals. For example, identifier "name", x 12.5 and width
    // 80 give "<SFPrintColumn: name> x:12.500000 w:80.000000".
    return QStringLiteral("<SFPrintColumn: %1> x:%2 w:%3")
        .arg(d->identifier)
        .arg(d->x, 0, 'f', 6)
        .arg(d->width, 0, 'f', 6);
}
