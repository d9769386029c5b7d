/*
 * Maps tag lists to their titles and titles back to tags through a TagLookup. A process-wide
 * provider function, set through setLookupProvider, supplies that lookup. A mutex guards reading
 * and replacing the provider.
 */
#include "values/QVTagsTransformer.h"

#include "values/TagLookup.h"

#include "kit/Coercion.h"
#include "kit/String.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex s_providerLock;
QVTagsTransformer::LookupProvider s_provider;

TagLookup *currentLookup()
{
    QMutexLocker locker(&s_providerLock);
    // With no provider installed this returns null, and both directions then give nil.
    return s_provider ? s_provider() : nullptr;
}

bool isList(const QVariant &value)
{
    const QMetaType type = value.metaType();
    // Both variant lists and string lists count, so titles that arrive as a QStringList are
    // accepted.
    return type == QMetaType::fromType<QVariantList>() || type == QMetaType::fromType<QStringList>();
}

} // namespace

void QVTagsTransformer::setLookupProvider(LookupProvider provider)
{
    QMutexLocker locker(&s_providerLock);
    s_provider = std::move(provider);
}

QVariant QVTagsTransformer::transformedValue(const QVariant &value) const
{
    if (!isList(value))
        return {};
    TagLookup *lookup = currentLookup();
    if (!lookup)
        return {};
    QStringList titles;
    const QVariantList tags = value.toList();
    for (const QVariant &tag : tags)
        titles.append(lookup->titleOfTag(tag));
    return titles;
}

QVariant QVTagsTransformer::reverseTransformedValue(const QVariant &value) const
{
    return tagNamesToSet(value, currentLookup());
}

QVariant QVTagsTransformer::tagNamesToSet(const QVariant &titles, TagLookup *lookup)
{
    if (!isList(titles) || !lookup)
        return {};
    const QVariantList list = titles.toList();
    // An empty list gives nil rather than an empty tag list.
    if (list.isEmpty())
        return {};
    QVariantList tags;
    for (const QVariant &item : list) {
        const QString title = qv::strip(qv::toString(item));
        if (title.isEmpty())
            continue;
        const QVariant tag = lookup->findOrCreateTag(title);
        // Duplicates are dropped by the resulting tag, not by title, so two titles that resolve to
        // one tag add it once; a nil tag from the lookup is skipped.
        if (qv::isNil(tag) || tags.contains(tag))
            continue;
        tags.append(tag);
    }
    return tags;
}
