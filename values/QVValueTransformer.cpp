#include "values/QVValueTransformer.h"

QVariant QVValueTransformer::reverseTransformedValue(const QVariant &value) const
{
    Q_UNUSED(value)
    return {};
}

QVariant QVValueTransformer::transformedValueOfClass(const QString &className, const QVariant &value)
{
    // The shared instance (the transformers keep no state): a list of documents formats every row's values, and a
    // new transformer each would cost more than the value.
    const QVValueTransformer *transformer = valueTransformerForName(className);
    return transformer ? transformer->transformedValue(value) : QVariant();
}
