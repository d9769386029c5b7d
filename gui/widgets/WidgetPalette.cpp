/*
 * Colour choices that follow whether a palette is light or dark, as decided by isDarkPalette, plus
 * a hand-built dark palette. The functions that take a widget read its palette, or use a
 * default-constructed one when the widget is null.
 */
#include "gui/widgets/WidgetPalette.h"

#include "kit/Color.h"

#include <QPalette>
#include <QWidget>

namespace qv {

bool isDarkPalette(const QPalette &palette)
{
    // HSL lightness of the window colour, from 0 to 1; anything below the midpoint counts as dark.
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor dividerColor(const QWidget *widget)
{
    const QPalette palette = widget ? widget->palette() : QPalette();
    return isDarkPalette(palette) ? whiteColor(0.28) : ordaloDividerColor();
}

QColor selectedControlColor(const QWidget *widget)
{
    const QPalette palette = widget ? widget->palette() : QPalette();
    // The Active group is always read, so buttons in an inactive window keep the same tint.
    return palette.color(QPalette::Active, QPalette::Highlight);
}

QColor disabledControlTextColor(const QWidget *widget)
{
    const QPalette palette = widget ? widget->palette() : QPalette();
    return palette.color(QPalette::Disabled, QPalette::WindowText);
}

QColor errorTextColor(const QPalette &palette)
{
    return isDarkPalette(palette) ? QColor(0xff, 0x6b, 0x5b) : QColor(0xc0, 0x39, 0x2b);
}

QColor positiveTextColor(const QPalette &palette)
{
    return isDarkPalette(palette) ? QColor(0x66, 0xbb, 0x6a) : QColor(0x2e, 0x7d, 0x32);
}

QPalette darkDesktopPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    palette.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    palette.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
    palette.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    palette.setColor(QPalette::ButtonText, QColor(0xe6, 0xe6, 0xe6));
    palette.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x8a));
    // These Disabled entries must come after the all-group calls for the same roles, which would
    // otherwise overwrite them.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x78, 0x78, 0x78));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x78, 0x78, 0x78));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x78, 0x78, 0x78));
    return palette;
}

} // namespace qv
