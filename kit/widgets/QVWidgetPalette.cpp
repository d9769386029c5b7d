/*
 * Picks widget colours from the widget's palette, or from a default QPalette when the widget is
 * null; a palette counts as dark when its window colour's lightness is below one half.
 */
#include "kit/widgets/QVWidgetPalette.h"

#include "kit/QVColor.h"

#include <QPalette>
#include <QWidget>

namespace qv {

bool isDarkPalette(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor dividerColor(const QWidget *widget)
{
    const QPalette palette = widget ? widget->palette() : QPalette();
    // For example, a window lightness of 0.2 gives the white divider, and 0.9 gives
    // ordaloDividerColor().
    return isDarkPalette(palette) ? whiteColor(0.28) : ordaloDividerColor();
}

QColor selectedControlColor(const QWidget *widget)
{
    const QPalette palette = widget ? widget->palette() : QPalette();
    // Always the Active group, whatever state the widget is in.
    return palette.color(QPalette::Active, QPalette::Highlight);
}

QColor disabledControlTextColor(const QWidget *widget)
{
    const QPalette palette = widget ? widget->palette() : QPalette();
    return palette.color(QPalette::Disabled, QPalette::WindowText);
}

} // namespace qv
