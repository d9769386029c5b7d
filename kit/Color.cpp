/*
 * Builds the palette colours from floating-point components and names any colour by an eight-digit
 * hexadecimal key. Each palette accessor holds a function-local static, so its colour is made on
 * the first call and the same reference is answered on every later one.
 */
#include "kit/Color.h"

#include <QRgba64>

namespace qv {

QString colorKey(const QColor &color)
{
    // QColor keeps 16-bit components; scaling those by 255/65535 in integers truncates exactly as the
    // floating-point "component × 255" does for every 8-bit or palette value, without its rounding noise.
    const QRgba64 rgba = color.toRgb().rgba64();
    // White 0.5 is stored as 32768, and 32768 × 255 / 65535 is 127.5, truncated to 127, "7f". A
    // full 65535 gives 255, "ff".
    auto byte = [](quint16 component) { return uint(quint32(component) * 255u / 65535u); };
    // Each component is padded to two lower-case hexadecimal digits, in the order red, green,
    // blue, alpha.
    return QStringLiteral("#%1%2%3%4")
        .arg(byte(rgba.red()), 2, 16, QLatin1Char('0'))
        .arg(byte(rgba.green()), 2, 16, QLatin1Char('0'))
        .arg(byte(rgba.blue()), 2, 16, QLatin1Char('0'))
        .arg(byte(rgba.alpha()), 2, 16, QLatin1Char('0'));
}

QColor whiteColor(double white, double alpha)
{
    // All three channels take the same level, so the result is always a grey.
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

namespace {
QColor rgb(double red, double green, double blue)
{
    // The alpha is fixed at 1, so every palette colour built here is opaque.
    return QColor::fromRgbF(float(red), float(green), float(blue), 1.0f);
}
} // namespace

// Function-local statics: made once, on first use, safe from any thread.
const QColor &ordaloColor()
{
    static const QColor color = rgb(0.1731, 0.6346, 0.753);
    return color;
}

const QColor &ordaloDividerColor()
{
    static const QColor color = whiteColor(0.83);
    return color;
}

const QColor &ordaloBackgroundColor()
{
    static const QColor color = whiteColor(0.98);
    return color;
}

const QColor &ordaloPDFViewBackground()
{
    static const QColor color = rgb(0.9019, 0.9116, 0.9218);
    return color;
}

const QColor &amountColor()
{
    static const QColor color = rgb(1, 0.5, 0);
    return color;
}

const QColor &dateColor()
{
    static const QColor color = rgb(0, 1, 0);
    return color;
}

const QColor &taxColor()
{
    static const QColor color = rgb(0.5, 0, 0.5);
    return color;
}

const QColor &ibanColor()
{
    static const QColor color = rgb(1, 0, 1);
    return color;
}

const QColor &ordaloConfirmButtonColor()
{
    static const QColor color = rgb(0, 1, 0);
    return color;
}

const QColor &ordaloCreditColor()
{
    static const QColor color = rgb(0.4223, 0.8185, 0);
    return color;
}

const QColor &ordaloDebitColor()
{
    static const QColor color = rgb(0.7743, 0, 0.0529);
    return color;
}

} // namespace qv
