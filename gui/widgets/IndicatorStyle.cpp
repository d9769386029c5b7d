#include "gui/widgets/IndicatorStyle.h"

#include "gui/widgets/WidgetPalette.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QStyleOption>
#include <QTextEdit>

#include <memory>

namespace {

bool drawsLikeFusion(const QStyle *style)
{
    // Proxies (a desktop theme's own included) pass their indicators on to the style beneath.
    while (const auto *proxy = qobject_cast<const QProxyStyle *>(style))
        style = proxy->baseStyle();
    return style && style->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
}

QColor mixed(const QColor &from, const QColor &to, qreal share)
{
    return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * share),
                            static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * share),
                            static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * share));
}

bool editableTextView(const QWidget *widget)
{
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (const auto *rich = qobject_cast<const QTextEdit *>(widget))
        return !rich->isReadOnly();
    return false;
}

} // namespace

IndicatorStyle::IndicatorStyle(QStyle *base) : QProxyStyle(base) {}

void IndicatorStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const
{
    // A text view one types into (notes, tags) is framed as a field is, the frame showing when it has the keyboard
    // focus: Fusion frames it as a plain panel, the same with the focus as without.
    if (element == PE_Frame && editableTextView(widget)) {
        QProxyStyle::drawPrimitive(PE_FrameLineEdit, option, painter, widget);
        return;
    }
    const bool indicator = element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton;
    if (!indicator || !option || !qv::isDarkPalette(option->palette) || !drawsLikeFusion(baseStyle())) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Fusion outlines an indicator in the window colour darkened by 140 %: a window colour that darkens to a grey
    // halfway between the field and its text gives an outline as plain as the check mark.
    const QColor field = option->palette.color(QPalette::Base);
    const QColor text = option->palette.color(QPalette::Text);
    std::unique_ptr<QStyleOption> copy;
    if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option))
        copy = std::make_unique<QStyleOptionButton>(*button);
    else
        copy = std::make_unique<QStyleOption>(*option);
    copy->palette.setColor(option->palette.currentColorGroup(), QPalette::Window, mixed(field, text, 0.5).lighter(140));
    // The one with the keyboard focus is outlined in the selection colour darkened by 125 %: a dark scheme's deep
    // selection colour darkens to all but the field's own.
    const QColor selection = option->palette.color(QPalette::Highlight);
    copy->palette.setColor(option->palette.currentColorGroup(), QPalette::Highlight, selection.lighter(180));
    QProxyStyle::drawPrimitive(element, copy.get(), painter, widget);
}

void IndicatorStyle::install()
{
    if (qobject_cast<IndicatorStyle *>(QApplication::style()))
        return;
    QApplication::setStyle(new IndicatorStyle);
}
