/*
 * Rebinds the reference field each time the represented object changes. It keeps the binding's key
 * path and options but sets the null placeholder from the library's next reference number.
 */
#include "window/inspector/QVInfoReference.h"

#include "window/inspector/InspectedDocuments.h"

#include "gui/widgets/QVBinding.h"
#include "gui/widgets/QVTextField.h"

#include "model/QVOrdaloLibrary.h"

#include "kit/QVLocalize.h"

QVTextField *QVInfoReference::textField() const
{
    return outlet<QVTextField>("textField");
}

void QVInfoReference::setRepresentedObject(const QVariant &object)
{
    InfoPane::setRepresentedObject(object);
    QVTextField *field = textField();
    QVBinding *binding = field ? QVBinding::bindingOf(field) : nullptr;
    InspectedDocuments *shown = documents();
    if (!binding || !shown)
        return;
    QVOrdaloLibrary *owner = shown->library();
    // With no library the next number is empty.
    const QString next = owner ? owner->nextReferenceNumber() : QString();
    QVBindingOptions options = binding->options();
    // For example, a next number 17 shows "17 (will be set on confirm)" in an empty field, while
    // an empty next number leaves no placeholder.
    options.nullPlaceholder =
        next.isEmpty() ? QString() : qv::localize(QStringLiteral("%1 (will be set on confirm)")).arg(next);
    // The options belong to the binding, so a changed placeholder takes a new bind on the same key
    // path.
    QVBinding::bind(field, QStringLiteral("value"), this, binding->keyPath(), options);
}
