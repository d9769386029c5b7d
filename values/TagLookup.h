#pragma once
// What the tags transformer needs of a library's tags: the tag of a title, found without regard to case and
// diacritics or made when there is none, and a tag's title. The documents' find-or-create of senders,
// categories and tags implements it; tags are opaque values to the transformer.

#include <QString>
#include <QVariant>

class TagLookup {
public:
    virtual ~TagLookup() = default;
    // The one tag for this title; a new one (unsaved) when none matches. Nil when no tag can be had.
    virtual QVariant findOrCreateTag(const QString &title) = 0;
    virtual QString titleOfTag(const QVariant &tag) const = 0;
};
