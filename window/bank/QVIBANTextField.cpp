/*
 * Gives the text field the shared IBAN rule through IBANValidator.
 */
#include "window/bank/QVIBANTextField.h"

#include "window/bank/IBANValidator.h"

QVIBANTextField::QVIBANTextField(QWidget *parent) : QVTextField(parent)
{
    setValidator(new IBANValidator(this));
}
