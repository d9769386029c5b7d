// The tags transformer on a real store: titles map to the library's tags through the documents'
// find-or-create, without regard to case and diacritics.
#include "model/DocumentEntity.h"
#include "model/DocumentTagLookup.h"
#include "model/ManagedObjectContextKit.h"
#include "model/SampleDocuments.h"
#include "model/TagEntity.h"

#include "values/QVTagsTransformer.h"

#include <gtest/gtest.h>

TEST(DocumentTagLookup, TitlesFindTheLibrarysTagsWithoutCaseOrDiacritics)
{
    SampleDocuments store;
    ASSERT_TRUE(store.isValid()) << store.error().toStdString();
    auto *document = qv::makeWithMOC<DocumentEntity>(store.context());
    DocumentTagLookup lookup(*document);

    // The store is never filled, so this first lookup creates "Office", and every later check
    // resolves against it.
    const QVariant office = lookup.findOrCreateTag(QStringLiteral("Office"));
    ASSERT_TRUE(office.isValid());
    // tagNamesToSet asks the lookup for each title. "office" has to resolve to the Office tag just
    // made, and "Réise" creates a second tag.
    const QVariantList tags =
        QVTagsTransformer::tagNamesToSet(QStringList{QStringLiteral("office"), QStringLiteral("Réise")}, &lookup)
            .toList();
    ASSERT_EQ(tags.size(), 2);
    EXPECT_TRUE(tags.contains(office)) << "\"office\" is the existing \"Office\"";
    QStringList titles;
    for (const QVariant &tag : tags)
        titles.append(lookup.titleOfTag(tag));
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Office"), QStringLiteral("Réise")}));
    // Case and diacritics are both folded, so "REISE" finds the tag made from "Réise" and creates
    // nothing.
    EXPECT_EQ(lookup.findOrCreateTag(QStringLiteral("REISE")), lookup.findOrCreateTag(QStringLiteral("Réise")));
    EXPECT_FALSE(lookup.findOrCreateTag(QStringLiteral("  ")).isValid()) << "a blank title makes no tag";
    // Exactly two tags exist: the repeated and blank lookups added none.
    EXPECT_EQ(qv::count(store.context(), TagEntity::entityName(), QVPredicate::truePredicate()), 2);
}
