#pragma once
// Binds template fields to the library settings: a template's keyed archive to its list of texts and tokens, and
// the list back to its archive.

#include "values/QVValueTransformer.h"

class QVTemplateTokenTransformer : public QVValueTransformer {
public:
    QString className() const override { return QStringLiteral("QVTemplateTokenTransformer"); }
    // The unarchived list when the value is non-empty data that reads as a template; else nil.
    QVariant transformedValue(const QVariant &value) const override;
    // The archive of a list; nil for nil or a list that cannot be archived.
    QVariant reverseTransformedValue(const QVariant &value) const override;

    // Makes both template transformers known by name.
    static void registerTransformers();
};
