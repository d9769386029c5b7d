/*
 * Renders an amount by reading one of two keys from the whole expanded object, not the value at
 * the token's key. It uses the original key when the option is "original" and the normalized key
 * otherwise, including when no option is chosen. The chosen value goes through one shared
 * QVAmountTransformer. Subclasses change only the two keys, and sampleValue supplies a map holding
 * every amount key so that each kind previews.
 */
#include "values/templates/QVTokenAmount.h"

#include "values/QVAmountTransformer.h"

#include "kit/Coercion.h"
#include "kit/QVDecimal.h"

QVariantList QVTokenAmount::options() const
{
    // Untranslated titles: the library's currency code, and "Original".
    return {
        QVariantMap{{QStringLiteral("id"), QStringLiteral("normalized")},
                    {QStringLiteral("title"), qv::toString(librarySetting(QStringLiteral("QVDefaultCurrency")))}},
        QVariantMap{{QStringLiteral("id"), QStringLiteral("original")},
                    {QStringLiteral("title"), QStringLiteral("Original")}},
    };
}

QString QVTokenAmount::transformedObject(const TokenObject &object) const
{
    // The object itself is wrapped and passed on, because stringForValue picks the key.
    return stringForValue(QVariant::fromValue(object), option());
}

QString QVTokenAmount::stringForValue(const QVariant &value, const QString &option) const
{
    const TokenObject object = TokenObject::fromVariant(value);
    // Any option other than "original", null included, uses the normalized key; the base therefore
    // reads "amountNormalized".
    const QString key = option == QLatin1String("original") ? originalKey() : normalizedKey();
    // One transformer is built on first use and shared by every amount token.
    static const QVAmountTransformer s_amounts;
    return s_amounts.transformedValue(object.valueForKey(key)).toString();
}

QVariant QVTokenAmount::sampleValue() const
{
    // The same 1234.56 is set under both keys of gross, net and tax, so every amount kind previews
    // the same number in both options.
    const QVariant amount = QVariant::fromValue(QVDecimal::fromString(u"1234.56"));
    return QVariantMap{
        {QStringLiteral("gross"), amount}, {QStringLiteral("amountNormalized"), amount},
        {QStringLiteral("net"), amount},   {QStringLiteral("netNormalized"), amount},
        {QStringLiteral("tax"), amount},   {QStringLiteral("taxNormalized"), amount},
    };
}
