/*
 * Sets the palette up as a mouse-selectable field that takes no focus and cannot be edited, shows
 * tokens by their title and never offers a variant menu.
 */
#include "window/settings/QVTokenSettingsReadOnlyField.h"

QVTokenSettingsReadOnlyField::QVTokenSettingsReadOnlyField(QWidget *parent) : QVTokenSettingsField(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setCursor(Qt::OpenHandCursor);
}

QString QVTokenSettingsReadOnlyField::displayStringForRepresentedObject(const QVariant &element) const
{
    if (const QVTokenRef token = QVToken::fromVariant(element))
        return token->title();
    return element.toString();
}

bool QVTokenSettingsReadOnlyField::hasMenuForRepresentedObject(const QVariant &) const
{
    return false;
}
