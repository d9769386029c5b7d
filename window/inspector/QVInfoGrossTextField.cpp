/*
 * A text field that holds the currency button as a child in its right kButtonWidth points. The
 * text margin keeps the typing clear of the button, and resizeEvent places it.
 */
#include "window/inspector/QVInfoGrossTextField.h"

#include "window/inspector/QVInfoGrossCurrencyButton.h"

#include <QMouseEvent>

QVInfoGrossTextField::QVInfoGrossTextField(QWidget *parent) : QVTextField(parent)
{
    setTextMargins(0, 0, kButtonWidth, 0);
    // The field owns the button as a child and finds it again by type on each resize, so no member
    // points to it.
    auto *button = new QVInfoGrossCurrencyButton(this);
    button->setObjectName(QStringLiteral("currencyButton"));
}

void QVInfoGrossTextField::resizeEvent(QResizeEvent *event)
{
    QVTextField::resizeEvent(event);
    // The button inside the field fills its right end.
    if (auto *button = findChild<QVInfoGrossCurrencyButton *>())
        button->setGeometry(width() - kButtonWidth, 1, kButtonWidth - 1, height() - 2);
}

void QVInfoGrossTextField::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(event->position().x() < width() - kButtonWidth ? Qt::IBeamCursor : Qt::ArrowCursor);
    QVTextField::mouseMoveEvent(event);
}
