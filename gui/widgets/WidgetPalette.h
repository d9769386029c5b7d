#pragma once
// The palette's colours as the widgets draw them: the kit's fixed colours on a light desktop scheme, and
// matching ones when the desktop runs a dark scheme (a hairline of white 0.83 would glare on dark grey).

#include <QColor>

class QPalette;
class QWidget;

namespace qv {

// True when the palette's window colour is dark (the desktop's dark scheme).
bool isDarkPalette(const QPalette &palette);
// Split-view dividers and view borders.
QColor dividerColor(const QWidget *widget);
// The tint of plain tint buttons: the palette's highlight (the selected-control colour of the desktop).
QColor selectedControlColor(const QWidget *widget);
// Text of disabled controls.
QColor disabledControlTextColor(const QWidget *widget);
// Text that says something is wrong (an invalid IBAN, an implausible tax): the kit's red on a light scheme, a
// lighter one on a dark scheme, where that red is hard to read.
QColor errorTextColor(const QPalette &palette);
// Text that says something is good or incoming (a credit, a matching guess): green, lighter on a dark scheme.
QColor positiveTextColor(const QPalette &palette);
// A desktop palette in a dark scheme, for looking at windows dark where the desktop offers none (the developer
// tool's --dark).
QPalette darkDesktopPalette();

} // namespace qv
