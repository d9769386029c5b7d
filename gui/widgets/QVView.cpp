/*
 * Implements the base view. Each setter stores its value and schedules a repaint, and paintEvent
 * draws an optional background fill and one-point divider lines, both clipped to the corner
 * radius. setLayoutAttribute maps layout keys, each with several spellings, onto those setters
 * through qv::handleIBKey. The view hosts at most one controller's view: setViewController clears
 * the old controller's represented object, empties the children, then parents the new view at full
 * size, and resizeEvent keeps it matching the bounds. Context menus come from the delegate when it
 * answers and otherwise from the view's own menu.
 */
#include "gui/widgets/QVView.h"

#include "gui/widgets/QVViewController.h"
#include "gui/widgets/WidgetPalette.h"

#include "kit/Coercion.h"
#include "kit/Log.h"
#include "kit/String.h"

#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace {

// The value 0 to 15 of one hexadecimal digit in either case, or -1 for any other character, which
// makes colorFromHexString reject the whole text.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

QVView::QVView(QWidget *parent) : QWidget(parent) {}

QVView::~QVView()
{
    // The hosted controller outlives the view: take its view out before the children are destroyed.
    setViewController(nullptr);
}

QString QVView::normalizeColorHexString(const QString &text)
{
    // Only the length is checked here. A text such as "zzzzzz" passes and is refused later, when
    // colorFromHexString reads its digits.
    QString hex = qv::strip(text);
    if (hex.startsWith(u'#'))
        hex.remove(0, 1);
    // The three-digit form doubles each digit: "#a1F" loses its '#' and becomes "aa11FF", while
    // "#abcd" stays at four characters and yields a null string.
    if (hex.size() == 3) {
        const QChar doubled[] = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
        hex = QString(doubled, 6);
    }
    return hex.size() == 6 ? hex : QString();
}

QColor QVView::colorFromHexString(const QString &text, double alpha)
{
    const QString hex = normalizeColorHexString(text);
    if (hex.isNull())
        return {};
    // Each pair of digits gives one component from 0 to 1. For "ff8000" that is 255/255 = 1.0,
    // 128/255 ≈ 0.502 and 0.
    float components[3];
    for (int i = 0; i < 3; ++i) {
        const int high = hexValue(hex[2 * i]);
        const int low = hexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return {};
        components[i] = static_cast<float>((high * 16.0 + low) / 255.0);
    }
    return QColor::fromRgbF(components[0], components[1], components[2], static_cast<float>(alpha));
}

void QVView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void QVView::setBorderTop(bool on)
{
    m_borderTop = on;
    update();
}

void QVView::setBorderBottom(bool on)
{
    m_borderBottom = on;
    update();
}

void QVView::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    update();
}

void QVView::setAlphaValue(double alpha)
{
    m_alpha = alpha;
    // At 1 or above the effect is removed, so the view draws directly. Below 1, a new opacity
    // effect is set in place of any earlier one, and it also fades the children.
    if (alpha >= 1.0) {
        setGraphicsEffect(nullptr);
    } else {
        auto *effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(alpha);
        setGraphicsEffect(effect);
    }
    update();
}

void QVView::setLayoutAttribute(const QString &key, const QVariant &value)
{
    // "localize" and "opaque" are accepted here and do nothing.
    qv::handleIBKey(key, {
                             {{QStringLiteral("localize")}, [] {}},
                             {{QStringLiteral("prefix"), QStringLiteral("localizeprefix")},
                              [&] { m_localizationPrefix = qv::toString(value); }},
                             {{QStringLiteral("bgcolor"), QStringLiteral("color"), QStringLiteral("bg"),
                               QStringLiteral("background"), QStringLiteral("backgroundcolor")},
                              [&] {
                                  // A text takes the alpha the view has now; a later "alpha" attribute leaves it alone.
                                  if (value.typeId() == QMetaType::QColor)
                                      setBackgroundColor(value.value<QColor>());
                                  else if (value.typeId() == QMetaType::QString)
                                      setBackgroundColor(colorFromHexString(value.toString(), m_alpha));
                              }},
                             {{QStringLiteral("opaque")}, [] {}},
                             {{QStringLiteral("alpha")}, [&] { setAlphaValue(qv::toDouble(value)); }},
                             {{QStringLiteral("border")},
                              [&] {
                                  // A value such as "top, bottom" switches on both lines, and
                                  // words other than those two are ignored. This key only switches
                                  // lines on, never off.
                                  const QStringList words = qv::toString(value).split(u',');
                                  for (const QString &word : words) {
                                      const QString edge = word.trimmed();
                                      if (edge == QLatin1String("top"))
                                          m_borderTop = true;
                                      else if (edge == QLatin1String("bottom"))
                                          m_borderBottom = true;
                                  }
                                  // The flags were set directly rather than through their setters,
                                  // so the repaint is asked for here.
                                  update();
                              }},
                             {{QStringLiteral("cornerradius"), QStringLiteral("corner")},
                              [&] { setCornerRadius(qv::toFloat(value)); }},
                         });
}

void QVView::paintEvent(QPaintEvent *)
{
    // Returns early with nothing to draw, so no painter is created.
    if (!m_backgroundColor.isValid() && !m_borderTop && !m_borderBottom)
        return;
    QPainter painter(this);
    const QRectF bounds = rect();
    // A radius of zero draws unclipped and without antialiasing. Any other radius clips the fill
    // and both divider lines to the rounded shape.
    if (m_cornerRadius != 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(bounds, m_cornerRadius, m_cornerRadius);
        painter.setClipPath(path);
    }
    if (m_backgroundColor.isValid()) {
        // Replaces the pixels rather than blending, as a fill of the platform does.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(bounds, m_backgroundColor);
        // Normal blending is restored so that the divider lines draw over the fill.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    const QColor divider = qv::dividerColor(this);
    const QRectF topEdge(bounds.x(), bounds.y(), bounds.width(), 1);
    // QRectF::bottom() is y plus height, so for a height of 30 this strip covers y 29 to 30, the
    // last row of pixels.
    const QRectF bottomEdge(bounds.x(), bounds.bottom() - 1, bounds.width(), 1);
    // In a flipped view the borderTop flag draws along the bottom edge and borderBottom along the
    // top.
    if (m_borderTop)
        painter.fillRect(isFlipped() ? bottomEdge : topEdge, divider);
    if (m_borderBottom)
        painter.fillRect(isFlipped() ? topEdge : bottomEdge, divider);
}

void QVView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_viewController) {
        // viewIfLoaded does not load a view just to resize it. The view is also resized only while
        // this view is still its parent.
        if (QWidget *hosted = m_viewController->viewIfLoaded(); hosted && hosted->parentWidget() == this)
            hosted->setGeometry(rect());
    }
}

void QVView::removeAllSubviews()
{
    // The list is a copy, so deleting children does not disturb the loop. Child windows are
    // skipped.
    const QObjectList children = this->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto *child = qobject_cast<QWidget *>(*it);
        if (!child || child->isWindow())
            continue;
        if (QVViewController::controllerOfView(child)) {
            // A controller's view belongs to its controller: taken out, not destroyed.
            child->hide();
            child->setParent(nullptr);
        } else {
            delete child;
        }
    }
}

void QVView::setViewController(QVViewController *controller)
{
    // Setting the hosted controller again must do nothing, because removeAllSubviews would
    // otherwise detach its view.
    if (controller == m_viewController.data())
        return;
    // The previous controller drops its represented object before its view is detached.
    if (m_viewController)
        m_viewController->setRepresentedObject({});
    removeAllSubviews();
    m_viewController = controller;
    if (!controller)
        return;
    // view() loads the controller's view on first use.
    QWidget *hosted = controller->view();
    hosted->setParent(this);
    hosted->setGeometry(rect());
    hosted->show();
}

void QVView::setMenuDelegate(QVMenuDelegate *delegate, QObject *delegateObject)
{
    m_menuDelegate = delegate;
    m_menuDelegateObject = delegateObject;
}

QVMenuDelegate *QVView::menuDelegate() const
{
    // Weak: a destroyed delegate is no delegate.
    return m_menuDelegateObject ? m_menuDelegate : nullptr;
}

QMenu *QVView::menuForEvent(QContextMenuEvent *event)
{
    if (QVMenuDelegate *delegate = menuDelegate()) {
        // An empty optional keeps the view's own menu. A value, even null, is stored as the view's
        // own menu and is used again for later events.
        if (const std::optional<QMenu *> menu = delegate->menuForView(this, event))
            m_menu = *menu;
    }
    return m_menu.data();
}

void QVView::contextMenuEvent(QContextMenuEvent *event)
{
    if (QMenu *menu = menuForEvent(event)) {
        menu->popup(event->globalPos());
        event->accept();
        return;
    }
    // With no menu, the event goes to QWidget's handling.
    QWidget::contextMenuEvent(event);
}
