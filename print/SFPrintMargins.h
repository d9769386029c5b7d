#pragma once
// Four insets in points around a page, a column's cells or the preview's pages. A plain value: whoever
// stores one keeps its own copy, and the layout never changes a stored one.

#include <QMetaType>

class SFPrintMargins {
public:
    constexpr SFPrintMargins() = default;
    constexpr SFPrintMargins(double top, double right, double bottom, double left)
        : m_left(left), m_top(top), m_bottom(bottom), m_right(right)
    {
    }

    static constexpr SFPrintMargins margins(double inset) { return SFPrintMargins(inset, inset, inset, inset); }
    static constexpr SFPrintMargins marginsWithTop(double top, double right, double bottom, double left)
    {
        return SFPrintMargins(top, right, bottom, left);
    }

    constexpr double left() const { return m_left; }
    constexpr double top() const { return m_top; }
    constexpr double bottom() const { return m_bottom; }
    constexpr double right() const { return m_right; }
    void setLeft(double left) { m_left = left; }
    void setTop(double top) { m_top = top; }
    void setRight(double right) { m_right = right; }

    friend constexpr bool operator==(const SFPrintMargins &a, const SFPrintMargins &b) = default;

private:
    double m_left = 0;
    double m_top = 0;
    double m_bottom = 0;
    double m_right = 0;
};

Q_DECLARE_METATYPE(SFPrintMargins)
