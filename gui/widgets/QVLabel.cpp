#include "gui/widgets/QVLabel.h"

#include "gui/widgets/WidgetPalette.h"

#include "kit/Coercion.h"

#include <QGraphicsDropShadowEffect>

QVLabel::QVLabel(QWidget *parent) : QLabel(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QVLabel::setRaised(bool raised)
{
    m_raised = raised;
    if (!raised) {
        setGraphicsEffect(nullptr);
        return;
    }
    // A one-pixel highlight under the text, light on a light scheme and dark on a dark one.
    auto *effect = new QGraphicsDropShadowEffect(this);
    effect->setBlurRadius(0);
    effect->setOffset(0, 1);
    effect->setColor(qv::isDarkPalette(palette()) ? QColor(0, 0, 0, 160) : QColor(255, 255, 255, 200));
    setGraphicsEffect(effect);
}

void QVLabel::setLayoutAttribute(const QString &key, const QVariant &value)
{
    qv::handleIBKey(key, {{{QStringLiteral("raised"), QStringLiteral("shadow")}, [&] {
                               // A false value leaves the style as the layout made it.
                               if (qv::toBool(value))
                                   setRaised(true);
                           }}});
}
