#pragma once
// The tags transformer's way to a library's tags: titles are found or made through the documents'
// find-or-create, so "office" never makes a second tag beside "Office".

#include "values/TagLookup.h"

class DocumentEntity;
class QVManagedObjectContext;

class DocumentTagLookup : public TagLookup {
public:
    // Tags are found or made in the context of `document`, which must outlive the lookup.
    explicit DocumentTagLookup(DocumentEntity &document);
    // Tags are found or made in `moc` (a library's main context, used on the main thread), which must outlive
    // the lookup.
    explicit DocumentTagLookup(QVManagedObjectContext *moc) : m_moc(moc) {}
    QVManagedObjectContext *context() const { return m_moc; }

    // The TagEntity (as a QVariant holding its QVManagedObject pointer) for this title; nil for a blank title.
    QVariant findOrCreateTag(const QString &title) override;
    QString titleOfTag(const QVariant &tag) const override;

private:
    QVManagedObjectContext *m_moc;
};
