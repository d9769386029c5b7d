#pragma once
// A list of the objects of one entity in one context, as a Qt item model for the window's lists and pickers:
// a fetch with an optional predicate and sort order that holds object IDs only and loads an object when a row
// is asked for. It follows the context's change notifications: inserts, deletes and changes of the keys it
// filters or sorts by fetch the IDs again; other changes of listed objects only refresh their rows.
// Main context, main thread (like the context it lists).

#include "platform/predicate/QVPredicate.h"
#include "platform/store/QVManagedObjectContext.h"
#include "platform/store/QVSortDescriptor.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <memory>
#include <optional>

class QVArrayController : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ObjectIDRole = Qt::UserRole + 1, // the row's QVManagedObjectID
    };

    // A controller with the context, entity, filter and order, already loaded.
    static std::unique_ptr<QVArrayController>
    arrayControllerWithMOC(QVManagedObjectContext *context, const QString &entityName,
                           const std::optional<QVPredicate> &filterPredicate = std::nullopt,
                           const QList<QVSortDescriptor> &sortDescriptors = {});

    QVArrayController(QVManagedObjectContext *context, QString entityName,
                      std::optional<QVPredicate> filterPredicate = std::nullopt,
                      QList<QVSortDescriptor> sortDescriptors = {}, QObject *parent = nullptr);
    ~QVArrayController() override;

    QVManagedObjectContext *managedObjectContext() const { return m_context; }
    const QString &entityName() const { return m_entityName; }
    const std::optional<QVPredicate> &filterPredicate() const { return m_filterPredicate; }
    void setFilterPredicate(const std::optional<QVPredicate> &predicate);
    const QList<QVSortDescriptor> &sortDescriptors() const { return m_sortDescriptors; }
    // The key whose value a row shows (DisplayRole); "title" unless set.
    void setDisplayKey(const QString &key);

    // Fetches the IDs again at once. A failed fetch leaves the list empty (the store logs the error).
    void forceLoad();

    qsizetype count() const { return m_ids.size(); }
    // The object of a row, loaded from the context when asked; nil for a row out of range or an object gone.
    QVManagedObject *objectAtIndex(qsizetype row) const;
    // Every listed object in list order, read with one fetch where objectAtIndex reads a row each time (a menu
    // of five hundred contacts); objects gone meanwhile are left out.
    QList<QVManagedObject *> arrangedObjects() const;
    // The row of an object ID; -1 when it is not listed.
    qsizetype indexOfObjectID(const QVManagedObjectID &id) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    // After every fetch that changed the listed IDs or their order.
    void contentChanged();

private:
    void contextDidChange(const QVObjectsDidChange &changes);
    bool lists(const QVManagedObject *object) const;
    void collectWatchedKeys();

    QPointer<QVManagedObjectContext> m_context;
    QString m_entityName;
    std::optional<QVPredicate> m_filterPredicate;
    QList<QVSortDescriptor> m_sortDescriptors;
    QString m_displayKey = QStringLiteral("title");
    QSet<QString> m_watchedKeys; // first keys of the filter's and the order's key paths
    bool m_followsRelationships = false;
    QList<QVManagedObjectID> m_ids;
    QHash<qint64, qsizetype> m_rowOfPk;
};
