/*
 * Turns a stored template's archived bytes into a preview string, and turns an edited value back
 * into plain text.
 */
#include "window/settings/QVTokenTransformer.h"

#include "values/templates/QVToken.h"

#include "kit/Coercion.h"

QVariant QVTokenTransformer::transformedValue(const QVariant &value) const
{
    // Only byte data is parsed; any other type, a string included, yields an invalid QVariant.
    if (value.metaType() != QMetaType::fromType<QByteArray>())
        return {};
    const std::optional<QVariantList> elements = QVToken::templateFromData(value.toByteArray());
    // Bytes that don't read as a template also give an invalid QVariant rather than an empty
    // preview.
    return elements ? QVariant(applyFormat(*elements)) : QVariant();
}

QVariant QVTokenTransformer::reverseTransformedValue(const QVariant &value) const
{
    return qv::toString(value);
}

QString QVTokenTransformer::applyFormat(const QVariantList &elements)
{
    QString preview;
    for (const QVariant &element : elements) {
        if (const QVTokenRef token = QVToken::fromVariant(element))
            preview += token->sampleString();
        else if (element.metaType() == QMetaType::fromType<QString>())
            preview += element.toString();
    }
    return preview;
}
