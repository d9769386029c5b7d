#pragma once
// The program's colour palette and the colour key that names a colour in caches. Every palette colour is
// made once on first use (thread-safe) and the same object is answered from then on.

#include <QColor>
#include <QString>

namespace qv {

// "#rrggbbaa": red, green, blue and alpha of the colour as RGB, each × 255 truncated toward zero,
// two lower-case hexadecimal digits each. Opaque pure red is "#ff0000ff", white 0.5 is "#7f7f7fff".
QString colorKey(const QColor &color);

// An opaque grey of that white level (0 = black, 1 = white).
QColor whiteColor(double white, double alpha = 1.0);

// The palette (all opaque).
const QColor &ordaloColor();             // the product colour
const QColor &ordaloDividerColor();      // split-view dividers and view borders
const QColor &ordaloBackgroundColor();   // the stacked inspector list
const QColor &ordaloPDFViewBackground(); // the PDF drop area
const QColor &amountColor();             // marks over recognised amounts
const QColor &dateColor();               // marks over recognised dates
const QColor &taxColor();                // amount marks in the PDF view's tax mode
const QColor &ibanColor();
const QColor &ordaloConfirmButtonColor();
const QColor &ordaloCreditColor();
const QColor &ordaloDebitColor();

} // namespace qv
