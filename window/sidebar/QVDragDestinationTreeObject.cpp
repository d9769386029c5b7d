#include "window/sidebar/QVDragDestinationTreeObject.h"

#include "model/CategoryEntity.h"
#include "model/DocumentAssignment.h"
#include "model/DocumentEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/SenderEntity.h"
#include "model/TagEntity.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/plist/QVPropertyList.h"

#include <QMimeData>
#include <QUrl>

QMimeData *QVDragDestinationTreeObject::mimeDataForObjectURIs(const QStringList &uris)
{
    auto *data = new QMimeData;
    data->setData(kInternalPasteboardType, QVPropertyList::serialize(QVariant(uris), QVPropertyList::Format::Xml));
    return data;
}

QStringList QVDragDestinationTreeObject::objectURIsFromMimeData(const QMimeData *data)
{
    if (!data)
        return {};
    // The list writes the type's own name; the pasteboard helper's MIME form is read as well.
    const QString format = data->hasFormat(kInternalPasteboardType)
                               ? kInternalPasteboardType
                               : QStringLiteral("application/x-") + kInternalPasteboardType;
    if (!data->hasFormat(format))
        return {};
    QStringList uris;
    for (const QVariant &item : QVPropertyList::parse(data->data(format)).toList())
        if (item.typeId() == QMetaType::QString)
            uris.append(item.toString());
    return uris;
}

Qt::DropAction QVDragDestinationTreeObject::acceptsDrop(const QMimeData *data, QVManagedObjectContext *moc) const
{
    if (!moc)
        return Qt::IgnoreAction;
    // Only documents of this library's own store: an address of another library names nothing here.
    for (const QString &uri : objectURIsFromMimeData(data))
        if (moc->objectIDForURI(QUrl(uri)).isValid())
            return Qt::MoveAction;
    return Qt::IgnoreAction;
}

bool QVDragDestinationTreeObject::performDrop(const QMimeData *data, QVManagedObjectContext *moc)
{
    if (!moc)
        return false;
    QVariantList ids;
    for (const QString &uri : objectURIsFromMimeData(data))
        ids.append(uri);
    // objectsWithIDs skips URIs of another store and objects that no longer exist.
    for (QVManagedObject *object : qv::objectsWithIDs(*moc, ids))
        if (auto *document = dynamic_cast<DocumentEntity *>(object))
            dropActionForDocumentEntity(*document);
    // The save's own answer: a drop whose changes did not reach the store is not reported as done.
    return qv::saveAndHandleError(*moc);
}

void QVStarTreeObject::dropActionForDocumentEntity(DocumentEntity &document)
{
    document.setValue(QStringLiteral("inbox"), true);
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldTrackEvent, QStringLiteral("data_star"));
}

void QVTrashTreeObject::dropActionForDocumentEntity(DocumentEntity &document)
{
    document.setArchived(true);
}

void QVCategoryTreeObject::dropActionForDocumentEntity(DocumentEntity &document)
{
    DocumentAssignment::setSmartCategory(document, dynamic_cast<CategoryEntity *>(entity()), true);
}

void QVSenderTreeObject::dropActionForDocumentEntity(DocumentEntity &document)
{
    DocumentAssignment::setSmartSender(document, dynamic_cast<SenderEntity *>(entity()), true, true);
}

void QVTagTreeObject::dropActionForDocumentEntity(DocumentEntity &document)
{
    if (auto *tag = entity())
        document.addToMany(QStringLiteral("tags"), tag);
    else
        DocumentAssignment::removeAllTags(document);
}
