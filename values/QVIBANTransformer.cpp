/*
 * Normalises IBANs both ways by upper-casing and removing all blanks; only the reverse direction
 * checks the result with the bank parser's validation.
 */
#include "values/QVIBANTransformer.h"

#include "recognition/QVReceiptParserBank.h"

#include "kit/Coercion.h"
#include "kit/String.h"

QVariant QVIBANTransformer::transformedValue(const QVariant &value) const
{
    return qv::stripAllBlanks(qv::toString(value).toUpper());
}

QVariant QVIBANTransformer::reverseTransformedValue(const QVariant &value) const
{
    const QString iban = qv::stripAllBlanks(qv::toString(value).toUpper());
    return QVReceiptParserBank::validateIBAN(iban) ? iban : QStringLiteral("");
}
