#pragma once
// The tags transformer's way to a library's tags: titles are found or made through the documents'
// find-or-create, so "office" never makes a second tag beside "Office".

#include "window/values/QVTagLookup.h"

class DocumentEntity;
class QVManagedObjectContext;

class QVDocumentTagLookup : public QVTagLookup {
public:
    // Tags are found or made in the context of `document`, which must outlive the lookup.
    explicit QVDocumentTagLookup(DocumentEntity &document);
    // Tags are found or made in `moc` (a library's main context, used on the main thread), which must outlive
    // the lookup.
    explicit QVDocumentTagLookup(QVManagedObjectContext *moc) : m_moc(moc) {}
    QVManagedObjectContext *context() const { return m_moc; }

    // The TagEntity (as a QVariant holding its QVManagedObject pointer) for this title; nil for a blank title.
    QVariant findOrCreateTag(const QString &title) override;
    QString titleOfTag(const QVariant &tag) const override;

private:
    QVManagedObjectContext *m_moc;
};
