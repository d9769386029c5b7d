#pragma once
// Sidebar nodes that take documents dragged from the document list: each dropped document gets the node's
// action (starred, trashed, given the node's category, contact or tag), then the context is saved once. The
// documents travel as object URI strings under the program's internal pasteboard type; a drag is accepted only when
// it names documents of this library's store, URIs of another store or of objects that no longer exist are
// skipped, and the drop answers whether its save succeeded.

#include "window/sidebar/QVTreeObject.h"

class DocumentEntity;

class QVDragDestinationTreeObject : public QVTreeObject {
public:
    using QVTreeObject::QVTreeObject;
    QString className() const override { return QStringLiteral("QVDragDestinationTreeObject"); }

    // The program's own drag type for documents within the window: a property list array of object URI strings.
    static inline const QString kInternalPasteboardType = QStringLiteral("com.morvask.ordalo.pasteboard-internal");
    static QMimeData *mimeDataForObjectURIs(const QStringList &uris);
    static QStringList objectURIsFromMimeData(const QMimeData *data);

    Qt::DropAction acceptsDrop(const QMimeData *data, QVManagedObjectContext *moc) const override;
    bool performDrop(const QMimeData *data, QVManagedObjectContext *moc) override;

protected:
    virtual void dropActionForDocumentEntity(DocumentEntity &document) = 0;
};

class QVStarTreeObject : public QVDragDestinationTreeObject {
public:
    using QVDragDestinationTreeObject::QVDragDestinationTreeObject;
    QString className() const override { return QStringLiteral("QVStarTreeObject"); }

protected:
    void dropActionForDocumentEntity(DocumentEntity &document) override;
};

class QVTrashTreeObject : public QVDragDestinationTreeObject {
public:
    using QVDragDestinationTreeObject::QVDragDestinationTreeObject;
    QString className() const override { return QStringLiteral("QVTrashTreeObject"); }

protected:
    void dropActionForDocumentEntity(DocumentEntity &document) override;
};

class QVCategoryTreeObject : public QVDragDestinationTreeObject {
public:
    using QVDragDestinationTreeObject::QVDragDestinationTreeObject;
    QString className() const override { return QStringLiteral("QVCategoryTreeObject"); }
    QString imageName() const override { return QStringLiteral("CategoryTemplate"); }
    QString settingsViewControllerClass() const override { return QStringLiteral("QVSettingsCategoryViewController"); }

protected:
    void dropActionForDocumentEntity(DocumentEntity &document) override;
};

class QVSenderTreeObject : public QVDragDestinationTreeObject {
public:
    using QVDragDestinationTreeObject::QVDragDestinationTreeObject;
    QString className() const override { return QStringLiteral("QVSenderTreeObject"); }
    QString settingsViewControllerClass() const override { return QStringLiteral("QVSettingsSenderViewController"); }

protected:
    void dropActionForDocumentEntity(DocumentEntity &document) override;
};

class QVTagTreeObject : public QVDragDestinationTreeObject {
public:
    using QVDragDestinationTreeObject::QVDragDestinationTreeObject;
    QString className() const override { return QStringLiteral("QVTagTreeObject"); }
    QString settingsViewControllerClass() const override { return QStringLiteral("QVSettingsTagViewController"); }

protected:
    void dropActionForDocumentEntity(DocumentEntity &document) override;
};
