#include "values/QVIBANTransformer.h"

#include "recognition/QVReceiptParserBank.h"

#include "kit/QVCoercion.h"
#include "kit/QVString.h"

QVariant QVIBANTransformer::transformedValue(const QVariant &value) const
{
    return qv::stripAllBlanks(qv::toString(value).toUpper());
}

QVariant QVIBANTransformer::reverseTransformedValue(const QVariant &value) const
{
    const QString iban = qv::stripAllBlanks(qv::toString(value).toUpper());
    return QVReceiptParserBank::validateIBAN(iban) ? iban : QStringLiteral("");
}
