#pragma once
// The program's style over the desktop's: check boxes and radio buttons keep a visible outline on a dark palette.
// Fusion, the style without a desktop theme, outlines them in a shade darker than the window, which all but
// vanishes on a dark field (the export sheet's column table, the settings' switches); other styles draw as they do.
// Text views one types into are framed as fields, so the keyboard focus shows on them as on a field.

#include <QProxyStyle>

class IndicatorStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Over the desktop's style (or the -style argument's) when `base` is null; takes ownership of `base`.
    explicit IndicatorStyle(QStyle *base = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

    // The application's style made this one, keeping the style the desktop chose beneath it.
    static void install();
};
