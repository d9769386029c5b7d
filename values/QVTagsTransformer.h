#pragma once
// A document's tags shown as their titles, and typed titles turned back into tags, each found through the
// library's find-or-create (so "office" finds "Office" instead of making a second tag) or made when missing.

#include "values/QVValueTransformer.h"

#include <QStringList>

#include <functional>

class TagLookup;

class QVTagsTransformer : public QVValueTransformer {
public:
    // The lookup of the open library's main context; null while no library is open. The library installs it.
    using LookupProvider = std::function<TagLookup *()>;
    static void setLookupProvider(LookupProvider provider);

    QString className() const override { return QStringLiteral("QVTagsTransformer"); }
    // A list of tags gives the list of their titles in order; anything else gives nil.
    QVariant transformedValue(const QVariant &value) const override;
    // Titles to tags through the open library's lookup.
    QVariant reverseTransformedValue(const QVariant &value) const override;

    // Nil unless `titles` is a non-empty list; else each title's tag in order, each tag once. Blank titles are
    // skipped, the others trimmed.
    static QVariant tagNamesToSet(const QVariant &titles, TagLookup *lookup);
};
