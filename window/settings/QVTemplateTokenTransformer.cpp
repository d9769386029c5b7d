/*
 * Converts a library setting's template between its stored bytes and the list of texts and tokens
 * the fields edit, using QVToken's archive functions. It also registers this transformer and the
 * token transformer by name.
 */
#include "window/settings/QVTemplateTokenTransformer.h"

#include "window/settings/QVTokenTransformer.h"

#include "values/templates/QVToken.h"

#include "kit/Coercion.h"

QVariant QVTemplateTokenTransformer::transformedValue(const QVariant &value) const
{
    // Any value that is not a non-empty QByteArray gives an invalid QVariant, so a missing or
    // string setting reads as no template.
    if (value.metaType() != QMetaType::fromType<QByteArray>() || value.toByteArray().isEmpty())
        return {};
    const std::optional<QVariantList> elements = QVToken::templateFromData(value.toByteArray());
    return elements ? QVariant(*elements) : QVariant();
}

QVariant QVTemplateTokenTransformer::reverseTransformedValue(const QVariant &value) const
{
    if (!value.isValid() || value.metaType() != QMetaType::fromType<QVariantList>())
        return {};
    const QByteArray data = QVToken::archivedTemplate(value.toList());
    // An empty archive counts as failure and becomes an invalid QVariant rather than empty data.
    return data.isEmpty() ? QVariant() : QVariant(data);
}

void QVTemplateTokenTransformer::registerTransformers()
{
    QVValueTransformer::registerClass(QStringLiteral("QVTemplateTokenTransformer"),
                                      [] { return std::make_unique<QVTemplateTokenTransformer>(); });
    QVValueTransformer::registerClass(QStringLiteral("QVTokenTransformer"),
                                      [] { return std::make_unique<QVTokenTransformer>(); });
}
