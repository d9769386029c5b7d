/*
 * Fills and reads the two line edits of the transfer-details view, which are found by object name.
 * setValues loads the view first, so it works before the alert shows. payee and purpose return
 * trimmed text, or empty when the view or a field is missing.
 */
#include "window/bank/SepaTransferDetails.h"

#include <QLineEdit>
#include <QTimer>

QLineEdit *SepaTransferDetails::field(const char *name) const
{
    return viewIfLoaded() ? viewIfLoaded()->findChild<QLineEdit *>(QString::fromLatin1(name)) : nullptr;
}

void SepaTransferDetails::viewDidLoad()
{
    // The limits of the file's fields: longer text would be cut there.
    if (QLineEdit *payee = field("payeeField"))
        payee->setMaxLength(70);
    if (QLineEdit *purpose = field("purposeField"))
        purpose->setMaxLength(140);
}

void SepaTransferDetails::setValues(const QString &payee, const QString &purpose)
{
    // Loads the view, and with it viewDidLoad's length limits, before the fields are looked up;
    // field() finds nothing before that.
    view();
    QLineEdit *payeeField = field("payeeField");
    QLineEdit *purposeField = field("purposeField");
    if (!payeeField || !purposeField)
        return;
    payeeField->setText(payee);
    purposeField->setText(purpose);
    // Once the alert shows the fields: the first that asks for something.
    QPointer<QLineEdit> first = payee.trimmed().isEmpty() ? payeeField : purposeField;
    // Deferred to the event loop because the fields are not on screen yet; the QPointer context
    // drops the call if the field is destroyed first.
    QTimer::singleShot(0, first, [first] {
        if (first)
            first->setFocus(Qt::OtherFocusReason);
    });
}

QString SepaTransferDetails::payee() const
{
    QLineEdit *payee = field("payeeField");
    return payee ? payee->text().trimmed() : QString();
}

QString SepaTransferDetails::purpose() const
{
    QLineEdit *purpose = field("purposeField");
    return purpose ? purpose->text().trimmed() : QString();
}
