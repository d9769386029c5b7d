/*
 * Reads the stored info map into typed fields. Null objects count as missing, and the whole map is
 * kept in info.
 */
#include "recognition/RecognitionResult.h"

#include "kit/Coercion.h"

namespace {
QVariant present(const QVariantMap &info, const char *key)
{
    const QVariant value = info.value(QString::fromLatin1(key));
    // A null object becomes an invalid variant, so later reads treat it like an absent key.
    return qv::isNullObject(value) ? QVariant() : value;
}

QString textIn(const QVariant &value)
{
    return qv::isNullObject(value) || !value.isValid() ? QString() : value.toString();
}

std::optional<QVDecimal> decimalIn(const QVariant &value)
{
    // Only a QVDecimal is accepted. A number stored as a double or a string gives nullopt, and so
    // does NaN.
    if (value.typeId() != qMetaTypeId<QVDecimal>())
        return std::nullopt;
    const QVDecimal decimal = value.value<QVDecimal>();
    return decimal.isNaN() ? std::nullopt : std::optional<QVDecimal>(decimal);
}
} // namespace

RecognitionResult RecognitionResult::fromInfo(const QVariantMap &info)
{
    RecognitionResult result;
    result.info = info;
    const QVariant ocr = present(info, "ocr");
    // A missing "ocr" key means false.
    result.ocr = ocr.isValid() && qv::toBool(ocr);
    result.text = textIn(present(info, "text"));
    result.date = present(info, "date").toDateTime();
    result.currency = textIn(present(info, "currency"));
    result.gross = decimalIn(present(info, "gross"));
    result.net = decimalIn(present(info, "net"));
    result.tax = decimalIn(present(info, "tax"));
    for (const QVariant &entry : present(info, "taxValues").toList()) {
        const QVariantList pair = entry.toList();
        // Entries with fewer than two items are dropped, and any extra items are ignored.
        if (pair.size() >= 2)
            result.taxLines.append({decimalIn(pair[0]), decimalIn(pair[1])});
    }
    for (const QVariant &entry : present(info, "banks").toList())
        result.ibans.append(textIn(entry.toMap().value(QStringLiteral("iban"))));
    return result;
}
