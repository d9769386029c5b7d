/*
 * Geometry helpers that take fractional values and turn them into whole-pixel widget frames:
 * positions are rounded to the nearest pixel and sizes are raised. Packing, fitting and sizeToFit
 * are built on these setters, and sizeToFit reads an autoresizing mask kept as a dynamic property.
 * The tree functions recurse through children() to search, clone, print or delete widgets, and
 * cloning copies meta-object properties through copyProperties. The key queries ask
 * QGuiApplication for the keyboard state at the moment of the call.
 */
#include "gui/widgets/ViewKit.h"

#include "gui/widgets/QVClassRegistry.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPixmap>
#include <QSizePolicy>
#include <QUiLoader>
#include <cmath>

namespace {

int rounded(double value)
{
    return static_cast<int>(std::round(value));
}

int raised(double value)
{
    // Sizes are raised, never lowered, so a width of 10.2 becomes 11 and fractional content keeps
    // its room.
    return static_cast<int>(std::ceil(value));
}

// A widget that never had this property set reads back 0 through toInt().
const char *const kMaskProperty = "qvAutoresizingMask";

} // namespace

namespace qv {

double x(const QWidget *view)
{
    return view->x();
}

void setX(QWidget *view, double x)
{
    view->move(rounded(x), view->y());
}

double y(const QWidget *view)
{
    return view->y();
}

void setY(QWidget *view, double y)
{
    view->move(view->x(), rounded(y));
}

double right(const QWidget *view)
{
    return view->x() + view->width();
}

void setRight(QWidget *view, double right)
{
    // The left edge comes from the current width: right 100.4 with width 30 moves x to round(70.4)
    // = 70.
    view->move(rounded(right - view->width()), view->y());
}

double width(const QWidget *view)
{
    return view->width();
}

void setWidth(QWidget *view, double width)
{
    view->resize(raised(width), view->height());
}

double height(const QWidget *view)
{
    return view->height();
}

void setHeight(QWidget *view, double height)
{
    view->resize(view->width(), raised(height));
}

QSizeF size(const QWidget *view)
{
    return view->size();
}

void setSize(QWidget *view, const QSizeF &size)
{
    view->resize(raised(size.width()), raised(size.height()));
}

QPointF origin(const QWidget *view)
{
    return view->pos();
}

void setOrigin(QWidget *view, const QPointF &origin)
{
    view->move(origin.toPoint());
}

QPointF center(const QWidget *view)
{
    // Halves can appear: a view 15 wide at x 0 has its centre at 7.5.
    return {view->x() + view->width() * 0.5, view->y() + view->height() * 0.5};
}

void setCenter(QWidget *view, const QPointF &center)
{
    setOrigin(view, QPointF(center.x() - view->width() * 0.5, center.y() - view->height() * 0.5));
}

double centerX(const QWidget *view)
{
    return center(view).x();
}

void setCenterX(QWidget *view, double x)
{
    // x is rounded before half the width is subtracted, and y passes through unchanged from
    // center(). For a view 15 wide asked for centre x 10.4, the origin x is 10 - 7.5 = 2.5, which
    // toPoint turns into a whole pixel.
    setCenter(view, QPointF(rounded(x), centerY(view)));
}

double centerY(const QWidget *view)
{
    return center(view).y();
}

void setCenterY(QWidget *view, double y)
{
    setCenter(view, QPointF(centerX(view), rounded(y)));
}

QWidget *setStretch(QWidget *view, bool stretch)
{
    // Turning stretch off writes 0 and clears every mask bit, including margin bits set elsewhere.
    // The size policies are set as well, so that layouts also let the widget grow.
    view->setProperty(kMaskProperty, stretch ? 18 : 0);
    view->setSizePolicy(stretch ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                        stretch ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    return view;
}

int autoresizingMask(const QWidget *view)
{
    return view->property(kMaskProperty).toInt();
}

void setSizeWithAspectFit(QWidget *view, const QSizeF &target)
{
    QSizeF current = view->size();
    // Only shrinks, and uses the smaller ratio to keep the aspect. For example, 200x100 into
    // 100x100 takes min(0.5, 1) = 0.5 and becomes 100x50.
    if (current.width() > target.width() || current.height() > target.height()) {
        const double ratio = std::min(target.width() / current.width(), target.height() / current.height());
        current = QSizeF(current.width() * ratio, current.height() * ratio);
    }
    setSize(view, current);
}

void fitInSize(QWidget *view, const QSizeF &greatest)
{
    double w = view->width();
    double h = view->height();
    // Height is fitted first, then width on the already scaled size, and a zero side skips its
    // step. For 300x200 into 150x150, the height step gives 225x150, then the width step gives
    // 150x100.
    if (h != 0 && h > greatest.height()) {
        const double ratio = greatest.height() / h;
        w *= ratio;
        h *= ratio;
    }
    if (w != 0 && w >= greatest.width()) {
        const double ratio = greatest.width() / w;
        w *= ratio;
        h *= ratio;
    }
    view->resize(rounded(w), rounded(h));
}

QWidget *normalizeFrame(QWidget *view)
{
    // Frames are whole pixels already.
    return view;
}

void sizeToFitRespectingAutoresizingMask(QWidget *view)
{
    const QRect before = view->geometry();
    view->adjustSize();
    const int mask = autoresizingMask(view);
    QPoint at = view->pos();
    // QRect::right() is x + width - 1, hence the + 1. A frame at x 10 and width 50 that shrinks to
    // 30 wide moves to x 60 - 30 = 30.
    if (!(mask & 4))
        at.setX(before.right() + 1 - view->width());
    if (!(mask & 32))
        at.setY(before.bottom() + 1 - view->height());
    view->move(at);
}

static QList<QWidget *> visibleChildren(QWidget *view)
{
    QList<QWidget *> children;
    for (QObject *child : view->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        // isHidden rather than isVisible: children of a parent not yet shown still count, while
        // explicitly hidden ones and child windows do not.
        if (widget && !widget->isWindow() && !widget->isHidden())
            children.append(widget);
    }
    return children;
}

double packVertically(QWidget *view, double gap, double top, double bottom)
{
    const QList<QWidget *> children = visibleChildren(view);
    // Children 20 and 30 high with gap 5, top 0 and bottom 10 give 10 + 25 + 35 - 5 = 65, with the
    // children at y 10 and 35.
    double total = bottom;
    for (QWidget *child : children)
        total += std::round(child->height() + gap);
    setHeight(view, std::round(total - gap + top));
    // y grows downwards here: the first child goes `bottom` points from the top.
    double offset = bottom;
    for (QWidget *child : children) {
        setY(child, offset);
        offset += std::round(child->height() + gap);
    }
    return view->height();
}

double packHorizontally(QWidget *view, double gap, double left)
{
    // Widths 40 and 60 with gap 8 from left 4 place the children at x 4 and 52. x ends at 120, the
    // width becomes 112 (the last gap dropped) and 120 is answered.
    double x = left;
    const QList<QWidget *> children = visibleChildren(view);
    for (QWidget *child : children) {
        setLeft(child, x);
        x += std::round(child->width() + gap);
    }
    setWidth(view, std::round(std::max(x - gap, 0.0)));
    return x;
}

void deleteWindowLater(QWidget *window)
{
    if (!window)
        return;
    window->hide();
    window->deleteLater();
}

void removeAllSubviews(QWidget *view)
{
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): a copy, as each delete changes the list.
    const QObjectList children = view->children();
    // Back to front, only non-window widget children are deleted, each taking its own children
    // with it; layouts and other plain objects stay.
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (auto *widget = qobject_cast<QWidget *>(*it); widget && !widget->isWindow())
            delete widget;
    }
}

QWidget *ancestorOrSelfWithClass(QWidget *view, const QMetaObject &meta)
{
    // inherits() matches subclasses too, unlike findSubViewByClassName, which wants the exact
    // name.
    for (QWidget *up = view; up; up = up->parentWidget()) {
        if (up->metaObject()->inherits(&meta))
            return up;
    }
    return nullptr;
}

QWidget *descendantOrSelfWithClass(QWidget *view, const QMetaObject &meta)
{
    if (!view)
        return nullptr;
    if (view->metaObject()->inherits(&meta))
        return view;
    for (QObject *child : view->children()) {
        if (QWidget *found = descendantOrSelfWithClass(qobject_cast<QWidget *>(child), meta))
            return found;
    }
    return nullptr;
}

QWidget *findSubViewByClassName(QWidget *view, const QString &className)
{
    if (!view)
        return nullptr;
    if (QLatin1String(view->metaObject()->className()) == className)
        return view;
    for (QObject *child : view->children()) {
        if (QWidget *found = findSubViewByClassName(qobject_cast<QWidget *>(child), className))
            return found;
    }
    return nullptr;
}

bool isFirstResponder(const QWidget *view)
{
    // Compares with the focus widget of the top-level window, so this can be true while that
    // window is inactive.
    return view && view->window()->focusWidget() == view;
}

// Images that are not set: they never compare equal, and writing one would clear what else the widget shows.
static bool isUnsetImage(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QPixmap:
        return value.value<QPixmap>().isNull();
    case QMetaType::QIcon:
        return value.value<QIcon>().isNull();
    case QMetaType::QImage:
        return value.value<QImage>().isNull();
    default:
        return false;
    }
}

static void copyProperties(const QObject *from, QObject *to)
{
    const QMetaObject *meta = from->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // Matching indexes take only properties at the same place in both meta-objects, as in a
        // shared base class. objectName is set separately afterwards.
        if (property.isWritable() && property.isStored() && qstrcmp(property.name(), "objectName") != 0 &&
            to->metaObject()->indexOfProperty(property.name()) == i) {
            // Only what is set and differs from a new object: writing an unset property can clear a set one (a
            // label's null pixmap clears its text, and pixmaps never compare equal).
            const QVariant value = property.read(from);
            if (!value.isNull() && !isUnsetImage(value) && value != property.read(to))
                property.write(to, value);
        }
    }
    to->setObjectName(from->objectName());
    for (const QByteArray &name : from->dynamicPropertyNames()) {
        // Dynamic properties are copied whatever their value, apart from the _q_, qvBindings and
        // qvViewController ones.
        if (!name.startsWith("_q_") && !name.startsWith("qvBindings") && !name.startsWith("qvViewController"))
            to->setProperty(name.constData(), from->property(name.constData()));
    }
}

QWidget *cloneView(const QWidget *view)
{
    if (!view)
        return nullptr;
    const QString className = QString::fromLatin1(view->metaObject()->className());
    QWidget *copy = QVClassRegistry::makeWidget(className);
    if (!copy) {
        // A toolkit class: made by the layout loader, which knows them all; else the nearest one it knows.
        QUiLoader loader;
        for (const QMetaObject *meta = view->metaObject(); meta && !copy; meta = meta->superClass())
            copy = loader.createWidget(QString::fromLatin1(meta->className()));
        if (!copy)
            copy = new QWidget();
    }
    copyProperties(view, copy);
    for (QObject *child : view->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        // Child windows and children named with a qt_ or qv_ prefix are not copied.
        if (!widget || widget->isWindow() || widget->objectName().startsWith(QLatin1String("qt_")) ||
            widget->objectName().startsWith(QLatin1String("qv_")))
            continue;
        QWidget *childCopy = cloneView(widget);
        childCopy->setParent(copy);
        childCopy->setGeometry(widget->geometry());
        // isHidden rather than isVisible, so children of a tree that was never shown come out as
        // shown.
        childCopy->setVisible(!widget->isHidden());
    }
    return copy;
}

QString showSubviews(const QWidget *view, const QString &tabs)
{
    QString text = tabs + QString::fromLatin1(view->metaObject()->className()) + u'\n';
    for (QObject *child : view->children()) {
        if (auto *widget = qobject_cast<QWidget *>(child))
            text += showSubviews(widget, tabs + u'\t');
    }
    return text;
}

void dumpView(const QWidget *view, int indent, QString &into)
{
    const bool hidden = view->isHidden() || view->windowOpacity() <= 0;
    // A visible view at indent 2 with frame 10,20 and size 100x30 gives "----[ 2] QLabel {{10,
    // 20}, {100, 30}}".
    into += QString(hidden ? QStringLiteral("**") : QStringLiteral("--")).repeated(indent);
    const QRect frame = view->geometry();
    into +=
        QString::asprintf("[%2d] ", indent) + QString::fromLatin1(view->metaObject()->className()) +
        QStringLiteral(" {{%1, %2}, {%3, %4}}\n").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    for (QObject *child : view->children()) {
        if (auto *widget = qobject_cast<QWidget *>(child))
            dumpView(widget, indent + 1, into);
    }
}

void setDynamicPlaceholderString(QComboBox *comboBox, const QString &placeholder)
{
    if (!comboBox)
        return;
    comboBox->setPlaceholderText(placeholder);
    // lineEdit() is null unless the combo box is editable; when it exists, its placeholder is set
    // to match.
    if (QLineEdit *edit = comboBox->lineEdit())
        edit->setPlaceholderText(placeholder);
}

bool shiftKeyIsDown()
{
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

bool optionKeyIsDown()
{
    return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
}

bool commandKeyIsDown()
{
    return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
}

} // namespace qv
