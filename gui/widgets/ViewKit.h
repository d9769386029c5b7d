#pragma once
// Additions to widgets for placing and sizing them by their frame edges, stacking children, searching and
// copying widget trees, printing them for debugging, and asking which modifier keys are held. Geometry is in
// the parent's coordinates. Widgets have whole-pixel frames: setters that round use half away from zero, those
// that raise use ceil, and the unrounded setters (origin, center) take the nearest whole pixel.

#include <QPointF>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QComboBox;

namespace qv {

double x(const QWidget *view);
void setX(QWidget *view, double x);
inline double left(const QWidget *view)
{
    return x(view);
}
inline void setLeft(QWidget *view, double x)
{
    setX(view, x);
}
double y(const QWidget *view);
void setY(QWidget *view, double y);
double right(const QWidget *view);
// Moves the view so that its right edge lies at the value; the width stays.
void setRight(QWidget *view, double right);
double width(const QWidget *view);
void setWidth(QWidget *view, double width);
double height(const QWidget *view);
void setHeight(QWidget *view, double height);
QSizeF size(const QWidget *view);
void setSize(QWidget *view, const QSizeF &size);
QPointF origin(const QWidget *view);
void setOrigin(QWidget *view, const QPointF &origin);
QPointF center(const QWidget *view);
void setCenter(QWidget *view, const QPointF &center);
double centerX(const QWidget *view);
void setCenterX(QWidget *view, double x);
double centerY(const QWidget *view);
void setCenterY(QWidget *view, double y);

// Autoresizing: width and height follow the parent (mask 18) or nothing does (0). Answers the view.
QWidget *setStretch(QWidget *view, bool stretch);
int autoresizingMask(const QWidget *view);
void setSizeWithAspectFit(QWidget *view, const QSizeF &target);
void fitInSize(QWidget *view, const QSizeF &greatest);
QWidget *normalizeFrame(QWidget *view);
// adjustSize(), keeping the right edge (no flexible right margin, mask bit 4) and the bottom edge (no flexible
// top margin, mask bit 32) where they were.
void sizeToFitRespectingAutoresizingMask(QWidget *view);

// Stacks the visible children from the top, `bottom` points before the first and `top` after the last, and
// sets the view's height to fit; answers the new height.
double packVertically(QWidget *view, double gap = 0, double top = 0, double bottom = 0);
// Lines the visible children up from `left`; the view's width fits them. Answers the x after the last.
double packHorizontally(QWidget *view, double gap = 0, double left = 0);
// Destroys every child widget, the last first.
void removeAllSubviews(QWidget *view);
// Hides the window now and destroys it on the next turn of the event loop: a window (its menu bar, its menus, its
// buttons) may be closed from inside one of its own event handlers, which must return first.
void deleteWindowLater(QWidget *window);

QWidget *ancestorOrSelfWithClass(QWidget *view, const QMetaObject &meta);
QWidget *descendantOrSelfWithClass(QWidget *view, const QMetaObject &meta);
template <class T> T *ancestorOrSelfWithClass(QWidget *view)
{
    return static_cast<T *>(ancestorOrSelfWithClass(view, T::staticMetaObject));
}
template <class T> T *descendantOrSelfWithClass(QWidget *view)
{
    return static_cast<T *>(descendantOrSelfWithClass(view, T::staticMetaObject));
}
// Depth first, by exact class name.
QWidget *findSubViewByClassName(QWidget *view, const QString &className);
bool isFirstResponder(const QWidget *view);
// A new tree of the same classes (made through the class registry where the class is registered) with the same
// stored properties, dynamic ones included; no parent.
QWidget *cloneView(const QWidget *view);

// "<indent><Class>\n" for the view, then its children with one more tab.
QString showSubviews(const QWidget *view, const QString &tabs = {});
// A line per widget: "**" (hidden or transparent) or "--" repeated `indent` times, then "[%2d] Class frame".
void dumpView(const QWidget *view, int indent, QString &into);

void setDynamicPlaceholderString(QComboBox *comboBox, const QString &placeholder);

// The modifier keys held now, read from the keyboard rather than the last input event, whose state is stale when a
// key was let go outside the window or its release went to a menu the key opened. Command is the Control key here
// and Option the Alt key.
bool shiftKeyIsDown();
bool optionKeyIsDown();
bool commandKeyIsDown();

} // namespace qv
