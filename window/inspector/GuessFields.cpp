/*
 * Lays out, field by field, what recognition found for one document beside the document's own
 * values. Every field starts empty and unmarked. The pdf field always gets its text from the
 * document's "ocr" flag, and the provider field always gets a mark. The date, tax, gross, currency
 * and iban fields are filled only when the "info" object is a map holding a present value under
 * their key. Found dates and numbers go through the shared short-date and amount transformers so
 * they read like the inspector's own fields, and each filled field is marked by comparing the
 * found value with the document's current one.
 */
#include "window/inspector/GuessFields.h"

#include "values/QVAmountTransformer.h"
#include "values/QVShortDateTransformer.h"
#include "values/QVValueTransformer.h"

#include "model/DocumentAssignment.h"
#include "model/DocumentEntity.h"
#include "model/DocumentInfo.h"
#include "model/SenderEntity.h"

#include "kit/Coercion.h"
#include "kit/Date.h"
#include "kit/Log.h"
#include "kit/QVLocalize.h"

QString GuessField::markName(Mark mark)
{
    // A value outside the three marks also falls through the switch and gets "-".
    switch (mark) {
    case Mark::Match:
        return QStringLiteral("green");
    case Mark::Mismatch:
        return QStringLiteral("red");
    case Mark::None:
        break;
    }
    return QStringLiteral("-");
}

namespace {
// Nil and null objects count as not found and leave their field untouched.
bool present(const QVariant &value)
{
    return !qv::isNil(value) && !qv::isNullObject(value);
}

GuessField::Mark markOf(bool equal)
{
    return equal ? GuessField::Mark::Match : GuessField::Mark::Mismatch;
}
} // namespace

QList<GuessField> GuessFields::of(const DocumentEntity &document)
{
    GuessField date{QStringLiteral("date"), {}, GuessField::Mark::None};
    GuessField tax{QStringLiteral("tax"), {}, GuessField::Mark::None};
    GuessField gross{QStringLiteral("gross"), {}, GuessField::Mark::None};
    GuessField currency{QStringLiteral("currency"), {}, GuessField::Mark::None};
    GuessField iban{QStringLiteral("iban"), {}, GuessField::Mark::None};
    GuessField pdf{QStringLiteral("pdf"),
                   document.value(QStringLiteral("ocr")).toBool() ? qv::localize(QStringLiteral("OCR"))
                                                                  : qv::localize(QStringLiteral("Original")),
                   GuessField::Mark::None};
    const SenderEntity *guessed = DocumentAssignment::guessSender(document);
    // Pointers are compared, so no guess and no sender (both null) gives green, and no guess
    // beside a set sender gives red.
    GuessField provider{QStringLiteral("provider"), guessed ? guessed->title() : QString(),
                        markOf(guessed == document.sender())};
    const QString token = document.value(QStringLiteral("metaData")).toString();
    QVLogDebug(QStringLiteral("Token String: %1").arg(token));
    GuessField providerHash{QStringLiteral("providerHash"), token, GuessField::Mark::None};

    const QVariant infoValue = DocumentInfo::infoObjectForKey(document, QStringLiteral("info"));
    // Any other type, an invalid value included, leaves the five recognition fields empty and
    // unmarked.
    if (infoValue.typeId() == QMetaType::QVariantMap) {
        const QVariantMap info = infoValue.toMap();
        if (const QVariant found = info.value(QStringLiteral("date")); present(found)) {
            date.value = QVValueTransformer::shared<QVShortDateTransformer>().transformedValue(found).toString();
            // Both sides pass through qv::dayStart first, so differing times of day do not turn
            // the mark red.
            date.mark = markOf(qv::dayStart(found.toDateTime()) == qv::dayStart(document.date()));
        }
        const auto decimalField = [](GuessField &field, const QVariant &found, const std::optional<QVDecimal> &now) {
            if (!present(found))
                return;
            const auto number = BaseEntity::decimalOf(found);
            // As the amount fields show it, in the user's locale.
            field.value = number ? QVValueTransformer::shared<QVAmountTransformer>()
                                       .transformedValue(QVariant::fromValue(*number))
                                       .toString()
                                 : qv::toString(found);
            // A found value that decimalOf cannot read shows as its raw text and is red; a
            // readable one is green only when the document also has a value and the two are equal.
            field.mark = markOf(number && now && *number == *now);
        };
        decimalField(tax, info.value(QStringLiteral("tax")), document.tax());
        decimalField(gross, info.value(QStringLiteral("gross")), document.gross());
        if (const QVariant found = info.value(QStringLiteral("currency")); present(found)) {
            currency.value = qv::toString(found);
            currency.mark = markOf(currency.value == document.currencyCode());
        }
        if (const QVariant found = info.value(QStringLiteral("banks")); present(found)) {
            const QVariantList banks = found.toList();
            // Only the first bank's iban is shown; an empty list gives an empty value, which is
            // still compared and marked.
            iban.value = banks.isEmpty() ? QString() : banks.first().toMap().value(QStringLiteral("iban")).toString();
            iban.mark = markOf(iban.value == DocumentInfo::ibanDefault(document));
        }
    }
    return {date, tax, gross, currency, iban, pdf, provider, providerHash};
}
