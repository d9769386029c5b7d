/*
 * Lets an IBAN entry through only when it is empty or passes the SEPA IBAN check.
 */
#include "window/bank/IBANValidator.h"

#include "model/SepaCreditTransfer.h"

QValidator::State IBANValidator::validate(QString &input, int &position) const
{
    Q_UNUSED(position)
    return isValidObject(input) ? Acceptable : Intermediate;
}

bool IBANValidator::isValidObject(const QString &value)
{
    // An entry of blanks alone counts as empty, and so clears the IBAN.
    return value.trimmed().isEmpty() || SepaCreditTransfer::isValidIBAN(value);
}
