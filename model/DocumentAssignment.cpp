/*
 * Finds or creates senders, categories and tags by cleaned title, and spreads assignments to
 * similar documents. Lookups use a title predicate that ignores case and diacritics. A context on
 * the main queue inserts directly; any other context hands the search and the insert to its parent
 * context through a synchronous main-queue call, saves there, then loads the result into itself by
 * object ID. The spreading and guessing functions run predicate fetches in the document's own
 * context, each limited to documents that are not archived, and stamp every document they change
 * with one shared update time.
 */
#include "model/DocumentAssignment.h"

#include "model/CategoryEntity.h"
#include "model/DocumentEntity.h"
#include "model/DocumentInfo.h"
#include "model/ManagedObjectContextKit.h"
#include "model/SenderEntity.h"
#include "model/TagEntity.h"

#include "platform/queue/QVMainQueue.h"

#include "kit/Assert.h"
#include "kit/Log.h"
#include "kit/String.h"

#include <QSet>

namespace {
// Prefixed to every document search here, so archived documents are never spread to or used for a
// guess; a missing archived value counts as not archived.
const QString kNotArchived = QStringLiteral("(archived == nil OR archived == false)");

QVPredicate titlePredicate(const QString &title)
{
    // Equality that ignores case and diacritics, so a lookup for "cafe" finds an object stored as
    // "Café" and no second one is made.
    return QVPredicate::comparison(QVExpression::keyPath(QStringLiteral("title")), QVPredicate::Operator::EqualTo,
                                   QVExpression::constant(title),
                                   QVPredicate::CaseInsensitive | QVPredicate::DiacriticInsensitive);
}

QVManagedObject *firstWithTitle(QVManagedObjectContext &moc, const QString &entityName, const QString &title)
{
    // A failed fetch and an empty result both give null; if several objects share the title, the
    // first one fetched is used.
    const auto found = qv::fetch(moc, entityName, titlePredicate(title));
    return found && !found->isEmpty() ? found->first() : nullptr;
}

QVManagedObject *insertWithTitle(QVManagedObjectContext &moc, const QString &entityName, const QString &title,
                                 const QString &uid)
{
    QVManagedObject *object = moc.insertObject(entityName);
    // The uid is set only when one is given; the title is stored exactly as the caller passes it,
    // which here is always the cleaned form.
    if (!uid.isEmpty())
        object->setValue(QStringLiteral("uid"), uid);
    object->setValue(QStringLiteral("title"), title);
    return object;
}

QList<DocumentEntity *> fetchDocuments(QVManagedObjectContext &moc, const QString &format, const QVariantList &args)
{
    QVError error;
    const auto predicate = QVPredicate::parse(format, args, &error);
    // A predicate that fails to parse asserts in debug builds and otherwise gives no documents, as
    // a failed fetch does.
    QVAssertMsg(predicate.has_value(), error.toString());
    if (!predicate)
        return {};
    return qv::fetchWithMOC<DocumentEntity>(moc, *predicate).value_or(QList<DocumentEntity *>());
}

QVariant refOf(const QVManagedObject *object)
{
    // Related objects go into predicates as their object reference, which is what the sender
    // comparison in setSmartCategory matches against.
    return QVariant::fromValue(object->objectRef());
}
} // namespace

QString DocumentAssignment::cleanedTitle(const QString &title)
{
    return qv::collapse(qv::strip(title));
}

QVManagedObject *DocumentAssignment::managedObjectWithEntityName(DocumentEntity &document, const QString &entityName,
                                                                 const QString &title, const QString &uid)
{
    return managedObjectWithEntityName(document.managedObjectContext(), entityName, title, uid);
}

QVManagedObject *DocumentAssignment::managedObjectWithEntityName(QVManagedObjectContext *moc, const QString &entityName,
                                                                 const QString &title, const QString &uid)
{
    const QString cleaned = cleanedTitle(title);
    // A blank title or a missing context gives null, which callers such as setSenderWithTitle pass
    // on to clear the link.
    if (cleaned.isEmpty() || !moc)
        return nullptr;
    // Searching the caller's own context first avoids the hop to the main thread whenever the
    // object is already visible there.
    if (QVManagedObject *found = firstWithTitle(*moc, entityName, cleaned))
        return found;

    // On the main queue the new object stays unsaved; it is found by later lookups in this same
    // context.
    if (moc->concurrencyType() == QVManagedObjectContext::ConcurrencyType::MainQueue)
        return insertWithTitle(*moc, entityName, cleaned, uid);

    // Every creation of a library happens on the main thread in the main context, one after the other, so no
    // lock is held while waiting for the main queue and no two callers can make the same title.
    QVAssertNotMainThread();
    QVManagedObjectID id;
    QVMainQueue::sync([&] {
        // Read here, on the main thread: the library may have closed while this work ran.
        QVManagedObjectContext *parent = moc->parentContext();
        if (!parent)
            return;
        // Searched again in the parent because another caller may have created the title between
        // the first search and this block.
        QVManagedObject *object = firstWithTitle(*parent, entityName, cleaned);
        if (!object)
            object = insertWithTitle(*parent, entityName, cleaned, uid);
        // An object that is new, or was inserted earlier by a main-thread caller and never saved,
        // is saved so that the child context can load it by ID.
        if (object->isInserted())
            qv::saveAndHandleError(*parent);
        id = object->objectID();
    });
    // If the parent context was gone, the ID stays invalid and the result is null, with an
    // assertion in debug builds.
    QVManagedObject *object = id.isValid() ? moc->existingObject(id) : nullptr;
    QVAssertMsg(object, QStringLiteral("!!(managedObject)"));
    return object;
}

void DocumentAssignment::useTags(DocumentEntity &document, const QStringList &titles)
{
    QList<QVManagedObject *> tags;
    // Titles that differ only by case, diacritics or spacing resolve to the same object, which is
    // added once; blank titles give null and are skipped, and an empty list clears every tag.
    for (const QString &title : titles) {
        QVManagedObject *tag = managedObjectWithEntityName(document, TagEntity::entityName(), title);
        if (tag && !tags.contains(tag))
            tags.append(tag);
    }
    document.setToMany(QStringLiteral("tags"), tags);
}

void DocumentAssignment::removeAllTags(DocumentEntity &document)
{
    document.setToMany(QStringLiteral("tags"), {});
}

void DocumentAssignment::setSenderWithTitle(DocumentEntity &document, const QString &title)
{
    auto *sender =
        dynamic_cast<SenderEntity *>(managedObjectWithEntityName(document, SenderEntity::entityName(), title));
    // A blank title clears the sender; a real one also spreads to similar documents and may fill
    // in the category.
    setSmartSender(document, sender, true, true);
}

void DocumentAssignment::setCategoryWithTitle(DocumentEntity &document, const QString &title)
{
    auto *category =
        dynamic_cast<CategoryEntity *>(managedObjectWithEntityName(document, CategoryEntity::entityName(), title));
    setSmartCategory(document, category, true);
}

void DocumentAssignment::setSmartSender(DocumentEntity &document, SenderEntity *sender, bool updateOtherCandidates,
                                        bool updateCategory)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    document.setDateUpdated(now);
    // The category is guessed only when the document has none; its own category is therefore null
    // and adds nothing to the set.
    if (updateCategory && sender && !document.category()) {
        QSet<CategoryEntity *> categories;
        for (DocumentEntity *other : sender->documents())
            if (!other->isArchived() && other->category())
                categories.insert(other->category());
        // Exactly one distinct category is required: sender documents filed under Rent, Rent and
        // none give Rent, while Rent and Power leave the document without a category.
        if (categories.size() == 1)
            document.setCategory(*categories.begin());
    }
    document.setSender(sender);

    if (!sender || !updateOtherCandidates)
        return;
    const QString token = DocumentInfo::tokenString(document);
    // Without a classifier token string there is nothing to match on, so only this document
    // changes.
    if (token.isEmpty())
        return;
    const auto candidates = fetchDocuments(
        *document.managedObjectContext(),
        kNotArchived + QStringLiteral(" AND sender == nil AND category == nil AND metaData == %@"), {token});
    for (DocumentEntity *candidate : candidates) {
        candidate->setSender(sender);
        candidate->setDateUpdated(now);
    }
}

void DocumentAssignment::setSmartCategory(DocumentEntity &document, CategoryEntity *category,
                                          bool updateOtherCandidates)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    document.setDateUpdated(now);
    document.setCategory(category);
    SenderEntity *sender = document.sender();
    // Spreading needs a category to give and a sender to match on; clearing the category never
    // spreads.
    if (!updateOtherCandidates || !category || !sender)
        return;
    const auto candidates =
        fetchDocuments(*document.managedObjectContext(),
                       kNotArchived + QStringLiteral(" AND sender == %@ AND category == nil"), {refOf(sender)});
    for (DocumentEntity *candidate : candidates) {
        candidate->setCategory(category);
        candidate->setDateUpdated(now);
    }
}

SenderEntity *DocumentAssignment::guessSender(const DocumentEntity &document)
{
    const QString token = DocumentInfo::tokenString(document);
    const QString uid = document.uid();
    // The uid is used to leave this document out of its own matches, so both it and the token
    // string are required.
    if (uid.isEmpty() || token.isEmpty())
        return nullptr;
    QVManagedObjectContext *moc = document.managedObjectContext();
    const auto matches = qv::fetchWithMOC<DocumentEntity>(
        *moc, *QVPredicate::parse(kNotArchived + QStringLiteral(" AND uid != %@ AND metaData == %@ AND sender != nil"),
                                  {uid, token}));
    // Of several matching documents, the one the fetch returns first decides the sender.
    return matches && !matches->isEmpty() ? matches->first()->sender() : nullptr;
}
