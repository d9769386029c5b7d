/*
 * Decides what a found element on the page would set on a document, and sets it. targetOf maps a
 * found number to the gross or, in tax mode, to the tax, and a found date to the date.
 * highlightFor and apply both start from targetOf. highlightFor builds the notification data for
 * the inspector fields. apply performs the assignment inside one undo group and then saves the
 * document's context.
 */
#include "model/ValuePickUp.h"

#include "model/DocumentEntity.h"
#include "model/ManagedObjectContextKit.h"

#include "recognition/QVFoundDate.h"
#include "recognition/QVFoundNumber.h"

#include "platform/store/QVBaseUndoManager.h"
#include "platform/store/QVManagedObjectContext.h"

#include "kit/Color.h"
#include "kit/Log.h"
#include "kit/QVLocalize.h"

PickUpModes PickUpModes::from(Qt::KeyboardModifiers modifiers, const QString &activeKeyPath)
{
    PickUpModes modes;
    modes.tax = (modifiers & Qt::AltModifier) || activeKeyPath == QLatin1String("tax");
    // Shift and Ctrl are read for every target, but only a tax target uses add mode.
    modes.add = (modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) != 0;
    return modes;
}

ValuePickUp::Target ValuePickUp::targetOf(const QVFoundElement *element, PickUpModes modes)
{
    // Only a found number depends on the modes, so Alt held over a date still targets the date.
    if (dynamic_cast<const QVFoundNumber *>(element))
        return modes.tax ? Target::Tax : Target::Gross;
    if (dynamic_cast<const QVFoundDate *>(element))
        return Target::Date;
    return Target::None;
}

QString ValuePickUp::nameOf(Target target)
{
    switch (target) {
    case Target::Gross:
        return QStringLiteral("gross");
    case Target::Tax:
        return QStringLiteral("tax");
    case Target::Date:
        return QStringLiteral("date");
    case Target::None:
        break;
    }
    // Reached for None, giving the empty name that highlightFor's reset carries.
    return QStringLiteral("");
}

QVariantMap ValuePickUp::highlightFor(const QVFoundElement *element, PickUpModes modes, const QColor &textBackground)
{
    const Target target = targetOf(element, modes);
    QColor color = textBackground;
    if (target == Target::Gross)
        color = qv::amountColor();
    else if (target == Target::Tax)
        color = qv::taxColor();
    else if (target == Target::Date)
        color = qv::dateColor();
    // Only a real target gets the translucent tint; None keeps the plain text background, so it
    // matches "defaultColor".
    if (target != Target::None)
        color.setAlphaF(0.25f);
    QVariantMap info{{QStringLiteral("name"), nameOf(target)},
                     {QStringLiteral("color"), color},
                     {QStringLiteral("defaultColor"), textBackground}};
    if (target == Target::Tax)
        info.insert(QStringLiteral("action"), modes.add ? QStringLiteral("add") : QStringLiteral("set"));
    return info;
}

std::optional<QVDecimal> ValuePickUp::rateOf(const std::optional<QVDecimal> &gross, const QVDecimal &tax)
{
    // Without a usable gross there is no rate, and apply then stores the amount as the plain total
    // tax.
    if (!gross || gross->isNaN())
        return std::nullopt;
    return gross->rateFromGrossWithTax(tax).roundedToDecimalPlaces(1, QVDecimal::RoundingMode::Plain);
}

bool ValuePickUp::apply(DocumentEntity &document, const QVFoundElement &element, PickUpModes modes,
                        const QList<QVDecimal> &rates)
{
    const Target target = targetOf(&element, modes);
    const auto *date = dynamic_cast<const QVFoundDate *>(&element);
    // Returns before an undo group is opened, so an element that assigns nothing leaves the
    // document and the undo stack untouched.
    if (target == Target::None || (date && !date->date.isValid()))
        return false;
    QVManagedObjectContext *context = document.managedObjectContext();
    QVBaseUndoManager *undo = context ? context->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    QString actionName;
    if (target == Target::Date) {
        document.setDayDate(date->date);
        actionName = qv::localize(QStringLiteral("Date"));
    } else if (const auto *number = dynamic_cast<const QVFoundNumber *>(&element); target == Target::Gross) {
        document.setGross(number->decimalNumber());
        actionName = qv::localize(QStringLiteral("Gross"));
    } else {
        QVDecimal tax = number->decimalNumber();
        // In add mode the picked amount is added to the current tax, with no tax counting as zero:
        // a tax of 5 and a picked 3 give 8.
        if (modes.add)
            tax += document.tax().value_or(QVDecimal());
        const std::optional<QVDecimal> rate = rateOf(document.gross(), tax);
        QVLogDebug(QStringLiteral("Found rate for %1: %2").arg(tax.toString(), rate ? rate->toString() : QString()));
        // Old tax lines are cleared first, so that only the new tax is left, either as a single
        // line at a known rate or as the plain total.
        document.removeAllTaxValues();
        if (rate && rates.contains(*rate))
            document.setTaxForRate(tax, *rate);
        else
            document.setTax(tax);
        actionName = qv::localize(QStringLiteral("Tax"));
    }
    // Pending changes are processed while the group is still open, so that they belong to this
    // single undo step under its action name.
    if (context)
        context->processPendingChanges();
    if (undo) {
        undo->setActionName(actionName);
        undo->endUndoGrouping();
    }
    if (context)
        qv::saveAndHandleError(*context);
    return true;
}
