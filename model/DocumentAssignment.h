#pragma once
// How a document gets its sender, category and tags: shared objects identified by their titles (case and
// diacritics ignored) that are found or created without ever making two of the same title, also when import
// threads and the main thread ask at once; how giving a sender or category to one document spreads to the
// similar documents that lack one; and how the sender of a new document is guessed from those filed before.

#include <QString>
#include <QStringList>

class CategoryEntity;
class DocumentEntity;
class QVManagedObject;
class QVManagedObjectContext;
class SenderEntity;

class DocumentAssignment {
public:
    // The object of the entity with that title in the document's context, or a new one (with `uid` when
    // given); null for a blank title. In a child context, creation runs in the main context on the main
    // thread, which saves it at once, so every caller of a library sees one object per title.
    static QVManagedObject *managedObjectWithEntityName(DocumentEntity &document, const QString &entityName,
                                                        const QString &title, const QString &uid = QString());
    // The same in a context of the library (the main context or a child of it).
    static QVManagedObject *managedObjectWithEntityName(QVManagedObjectContext *moc, const QString &entityName,
                                                        const QString &title, const QString &uid = QString());

    // Replaces the tags by the tags of these titles; blank titles are left out.
    static void useTags(DocumentEntity &document, const QStringList &titles);
    static void removeAllTags(DocumentEntity &document);
    static void setSenderWithTitle(DocumentEntity &document, const QString &title);
    static void setCategoryWithTitle(DocumentEntity &document, const QString &title);

    // Sets the sender (null clears it). With `updateCategory`, a document without category takes the one
    // category that the sender's other filed documents agree on; with `updateOtherCandidates`, filed documents
    // of the same classifier token string without sender and category get the sender too.
    static void setSmartSender(DocumentEntity &document, SenderEntity *sender, bool updateOtherCandidates,
                               bool updateCategory);
    // Sets the category; with `updateOtherCandidates`, filed documents of the same sender without category
    // get it too.
    static void setSmartCategory(DocumentEntity &document, CategoryEntity *category, bool updateOtherCandidates);
    // The sender of another filed document with the same classifier token string; null when none.
    static SenderEntity *guessSender(const DocumentEntity &document);

    // Strip and collapse: the form in which titles are compared and stored.
    static QString cleanedTitle(const QString &title);
};
