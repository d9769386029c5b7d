/*
 * Translates a document object from its exported form to the key names a name template expects.
 * setIfMissing fills a document key only when the object lacks it. dateValue and decimalValue
 * coerce texts and numbers, or give nil. relatedObject turns categories, senders and tags into
 * dictionaries with a title. entityValues starts from a copy of the object, so every original key
 * stays there besides the added ones.
 */
#include "values/templates/TokenDocumentObject.h"

#include "kit/Coercion.h"
#include "kit/Date.h"
#include "kit/QVDecimal.h"

#include <QDateTime>

namespace {

void setIfMissing(QVariantMap &values, const QString &key, const QVariant &value)
{
    // Nil and the null object are never stored, and a key the object already has wins over its
    // alias: when both "name" and "reference" are present, "name" stays as it is.
    if (value.isValid() && !qv::isNullObject(value) && !values.contains(key))
        values.insert(key, value);
}

QVariant dateValue(const QVariant &value)
{
    if (!value.isValid() || qv::isNullObject(value))
        return {};
    // A text that does not parse as ISO 8601 yields nil rather than an invalid date.
    const QDateTime date = qv::dateFromISO8601String(value);
    return date.isValid() ? QVariant(date) : QVariant();
}

QVariant decimalValue(const QVariant &value)
{
    if (!value.isValid() || qv::isNullObject(value))
        return {};
    const QVDecimal decimal = qv::toDecimalNumber(value);
    // A value that is not a number comes back as NaN and is dropped as nil.
    return decimal.isNaN() ? QVariant() : QVariant::fromValue(decimal);
}

// A category, sender or tag: its object form {"id", "title"} as it is, a bare text as its title.
QVariant relatedObject(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QVariantMap>())
        return value;
    if (value.metaType() == QMetaType::fromType<QString>())
        return QVariantMap{{QStringLiteral("title"), value}};
    // Any other type, such as a number or a list, is not a related object.
    return {};
}

} // namespace

QVariantMap TokenDocumentObject::entityValues(const QVariantMap &documentObject)
{
    QVariantMap values = documentObject;
    const QVariantMap &object = documentObject;

    setIfMissing(values, QStringLiteral("uid"), qv::key(object, QStringLiteral("id")));
    setIfMissing(values, QStringLiteral("name"), qv::key(object, QStringLiteral("reference")));
    setIfMissing(values, QStringLiteral("content"), qv::key(object, QStringLiteral("text")));
    setIfMissing(values, QStringLiteral("confirmed"), qv::key(object, QStringLiteral("isConfirmed")));
    setIfMissing(values, QStringLiteral("inbox"), qv::key(object, QStringLiteral("isMarked")));
    setIfMissing(values, QStringLiteral("credit"), qv::key(object, QStringLiteral("isCredit")));
    setIfMissing(values, QStringLiteral("ibanDefault"), qv::key(object, QStringLiteral("iban")));

    // Dates arrive as ISO texts in the JSON form.
    values.insert(QStringLiteral("date"), dateValue(qv::key(object, QStringLiteral("date"))));
    setIfMissing(values, QStringLiteral("paymentDate"), dateValue(qv::key(object, QStringLiteral("datePayment"))));
    setIfMissing(values, QStringLiteral("dateCreated"), dateValue(qv::key(object, QStringLiteral("dateAdded"))));
    // "date", unlike the other keys, is always overwritten by its parsed form, because
    // setIfMissing would keep the ISO text stored under the same name. Nil from a missing or
    // unparseable date is then removed, so the key is absent rather than invalid.
    if (!values.value(QStringLiteral("date")).isValid())
        values.remove(QStringLiteral("date"));

    // "category" also has the same name in both forms, so it is always replaced. A category of any
    // other type is removed.
    if (const QVariant category = relatedObject(qv::key(object, QStringLiteral("category"))); category.isValid())
        values.insert(QStringLiteral("category"), category);
    else
        values.remove(QStringLiteral("category"));
    // The sender may come under any of three names. When relatedObject rejects it, any "sender"
    // key the copy already had is left as it was.
    const QVariant sender =
        qv::keys(object, {QStringLiteral("sender"), QStringLiteral("provider"), QStringLiteral("contact")});
    if (const QVariant related = relatedObject(sender); related.isValid())
        values.insert(QStringLiteral("sender"), related);

    // "tags" is always set, empty when the object has none, so a tags token sees a list and not
    // nil. Entries that are neither dictionaries nor texts are dropped.
    QVariantList tags;
    const QVariantList tagList = qv::key(object, QStringLiteral("tags")).toList();
    for (const QVariant &tag : tagList) {
        if (const QVariant related = relatedObject(tag); related.isValid())
            tags.append(related);
    }
    values.insert(QStringLiteral("tags"), tags);

    const QVariantMap original = qv::key(object, QStringLiteral("amountsOriginal")).toMap();
    const QVariantMap normalized = qv::key(object, QStringLiteral("amounts")).toMap();
    // Amounts become decimals also when given under the document's names as JSON numbers or texts.
    const struct {
        const char *key;
        const QVariantMap &container;
        const char *containerKey;
    } amounts[] = {
        {"gross", original, "gross"},
        {"net", original, "net"},
        {"tax", original, "tax"},
        {"amountNormalized", normalized, "gross"},
        {"netNormalized", normalized, "net"},
        {"taxNormalized", normalized, "tax"},
        {"exchangeRate", normalized, "exchangeRate"},
    };
    // Each amount prefers a value already under the document's name, and otherwise reads the
    // matching key of its container: "netNormalized" comes from amounts.net. The result is stored
    // as a decimal, or the key is removed when neither place gives a number.
    for (const auto &amount : amounts) {
        const QString key = QString::fromLatin1(amount.key);
        const QVariant given = values.contains(key)
                                   ? values.value(key)
                                   : qv::key(amount.container, QString::fromLatin1(amount.containerKey));
        if (const QVariant decimal = decimalValue(given); decimal.isValid())
            values.insert(key, decimal);
        else
            values.remove(key);
    }
    // Currency codes stay texts: the original amounts' currency becomes currencyCode, and the
    // normalized amounts' currency becomes defaultCurrencyCode.
    setIfMissing(values, QStringLiteral("currencyCode"), qv::key(original, QStringLiteral("currency")));
    setIfMissing(values, QStringLiteral("defaultCurrencyCode"), qv::key(normalized, QStringLiteral("currency")));
    return values;
}
