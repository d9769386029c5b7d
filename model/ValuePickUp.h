#pragma once
// The pick-up of a found value from the page: what a found amount or date under the pointer would set on the
// document (its gross, its tax, its date), how the inspector fields are lit meanwhile, and the assignment a
// click makes. Amounts go to the tax in tax mode (Alt held, or the focused inspector field edits the tax); in tax
// mode Shift or Ctrl adds the amount to the tax already set. A tax whose rate from the gross is one of the
// library's VAT rates for recognition becomes the tax line of that rate, any other the plain total tax. Every
// assignment is one undo step and is saved at once. Main thread; documents of the library's main context.

#include "kit/QVDecimal.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <Qt>

#include <optional>

class DocumentEntity;
class QVFoundElement;

struct PickUpModes {
    bool tax = false;
    bool add = false;

    // Alt (or a focused field editing "tax") is tax mode; Shift or Ctrl is add mode.
    static PickUpModes from(Qt::KeyboardModifiers modifiers, const QString &activeKeyPath = {});
};

class ValuePickUp {
public:
    enum class Target { None, Gross, Tax, Date };

    // What the element would set in those modes; None for anything but a found amount or date.
    static Target targetOf(const QVFoundElement *element, PickUpModes modes);
    // The value name the highlight notification carries for the target ("gross", "tax", "date"; "" for None).
    static QString nameOf(Target target);

    // The user info of the value-highlight notification for the element; a null element gives the reset (the
    // empty name, both colours the text background).
    static QVariantMap highlightFor(const QVFoundElement *element, PickUpModes modes, const QColor &textBackground);

    // The tax rate (percent) of a tax against the gross, rounded to one place; -1 when the tax equals the gross,
    // nullopt without a gross.
    static std::optional<QVDecimal> rateOf(const std::optional<QVDecimal> &gross, const QVDecimal &tax);

    // Assigns the element's value to the document as a click does; `rates` are the library's VAT rates for
    // recognition. One undo step, then the document's context is saved. False when nothing was assigned (not a
    // found amount or date, a date without a day).
    static bool apply(DocumentEntity &document, const QVFoundElement &element, PickUpModes modes,
                      const QList<QVDecimal> &rates);
};
