/*
 * Keeps an ordered list of object IDs of one entity, fetched from a context, and serves it as a
 * flat list model. The constructor and setFilterPredicate first derive the watched keys from the
 * filter's and the sort's key paths, then call forceLoad. forceLoad resets the model only when the
 * fetched IDs differ from the held ones, and it rebuilds the pk-to-row map when it does.
 * contextDidChange chooses between a full refetch and per-row dataChanged signals. Objects are
 * loaded only when asked: one row at a time through existingObject, or all at once with one IN
 * fetch.
 */
#include "model/QVArrayController.h"

#include "model/QVCoreData.h"

#include "platform/store/QVEntityDescription.h"

#include "kit/Coercion.h"

namespace {

// Walks the predicate tree and appends the text of every key-path side of each comparison; and, or
// and not recurse into their subpredicates, and any other kind adds nothing. Repeats are possible,
// but collectWatchedKeys folds them into a set.
void collectKeyPaths(const QVPredicate &predicate, QStringList &paths)
{
    switch (predicate.kind()) {
    case QVPredicate::Kind::Comparison:
        for (const QVExpression *side : {&predicate.left(), &predicate.right()}) {
            if (side->kind() == QVExpression::Kind::KeyPath)
                paths.append(side->keyPathText());
        }
        break;
    case QVPredicate::Kind::And:
    case QVPredicate::Kind::Or:
    case QVPredicate::Kind::Not:
        for (const QVPredicate &sub : predicate.subpredicates())
            collectKeyPaths(sub, paths);
        break;
    default:
        break;
    }
}

} // namespace

std::unique_ptr<QVArrayController> QVArrayController::arrayControllerWithMOC(QVManagedObjectContext *context,
                                                                             const QString &entityName,
                                                                             const std::optional<QVPredicate> &filter,
                                                                             const QList<QVSortDescriptor> &sort)
{
    return std::make_unique<QVArrayController>(context, entityName, filter, sort);
}

QVArrayController::QVArrayController(QVManagedObjectContext *context, QString entityName,
                                     std::optional<QVPredicate> filterPredicate,
                                     QList<QVSortDescriptor> sortDescriptors, QObject *parent)
    : QAbstractListModel(parent), m_context(context), m_entityName(std::move(entityName)),
      m_filterPredicate(std::move(filterPredicate)), m_sortDescriptors(std::move(sortDescriptors))
{
    // Watched keys must be set before the first change notification can arrive, because
    // contextDidChange decides on them.
    collectWatchedKeys();
    if (m_context)
        connect(m_context, &QVManagedObjectContext::objectsDidChange, this, &QVArrayController::contextDidChange);
    // Loading here gives the model its rows as soon as it is constructed.
    forceLoad();
}

QVArrayController::~QVArrayController() = default;

void QVArrayController::setFilterPredicate(const std::optional<QVPredicate> &predicate)
{
    m_filterPredicate = predicate;
    // The keys follow the new filter, so notifications after the refetch are judged against it.
    collectWatchedKeys();
    forceLoad();
}

void QVArrayController::setDisplayKey(const QString &key)
{
    m_displayKey = key;
    // Only the display text changes, so the rows are refreshed without a reset. An empty list
    // sends nothing, since index(0) to index(-1) would not be a valid range.
    if (!m_ids.isEmpty())
        emit dataChanged(index(0), index(int(m_ids.size()) - 1), {Qt::DisplayRole});
}

void QVArrayController::collectWatchedKeys()
{
    QStringList paths;
    if (m_filterPredicate)
        collectKeyPaths(*m_filterPredicate, paths);
    for (const QVSortDescriptor &sort : std::as_const(m_sortDescriptors))
        paths.append(sort.key);
    m_watchedKeys.clear();
    m_followsRelationships = false;
    for (const QString &path : std::as_const(paths)) {
        // Only the first component is watched, so "contact.title" watches "contact". Any dotted
        // path also sets m_followsRelationships, which lets changes to objects of other entities
        // force a refetch.
        m_watchedKeys.insert(path.section(u'.', 0, 0));
        if (path.contains(u'.'))
            m_followsRelationships = true;
    }
}

void QVArrayController::forceLoad()
{
    QList<QVManagedObjectID> ids;
    if (m_context) {
        QVFetchRequest request(m_entityName, m_filterPredicate);
        request.sortDescriptors = m_sortDescriptors;
        QVError error;
        if (const auto fetched = m_context->fetchObjectIDs(request, &error))
            ids = *fetched;
        else
            QVCoreData::handleError(error);
    }
    // An identical list in the same order causes no reset and no contentChanged, so views keep
    // their selection. A failed fetch yields an empty list, which resets unless the list was
    // already empty.
    if (ids == m_ids)
        return;
    beginResetModel();
    m_ids = std::move(ids);
    // The map is keyed by pk alone; indexOfObjectID checks the full ID.
    m_rowOfPk.clear();
    m_rowOfPk.reserve(m_ids.size());
    for (qsizetype row = 0; row < m_ids.size(); ++row)
        m_rowOfPk.insert(m_ids.at(row).pk(), row);
    endResetModel();
    emit contentChanged();
}

bool QVArrayController::lists(const QVManagedObject *object) const
{
    return object && object->entity() && object->entity()->isKindOf(m_entityName);
}

void QVArrayController::contextDidChange(const QVObjectsDidChange &changes)
{
    bool refetch = false;
    // Any inserted or deleted object of this entity, or of a kind of it, may change the list's
    // membership, so the IDs are fetched again.
    for (const QList<QVManagedObject *> *objects : {&changes.inserted, &changes.deleted}) {
        for (const QVManagedObject *object : *objects)
            refetch = refetch || lists(object);
    }
    QList<qsizetype> changedRows;
    for (QVManagedObject *object : changes.updated) {
        if (refetch)
            break;
        if (!lists(object)) {
            // A key path through a relationship can change with the related object.
            refetch = m_followsRelationships;
            continue;
        }
        const QSet<QString> keys = changes.changedKeys.value(object);
        // A change to a filtered or sorted key may move the object in or out of the list or
        // reorder it, so it forces a refetch. Other changes refresh only the object's own row, and
        // updated objects that are not listed are ignored.
        if (keys.intersects(m_watchedKeys)) {
            refetch = true;
        } else if (const qsizetype row = m_rowOfPk.value(object->objectID().pk(), -1); row >= 0) {
            changedRows.append(row);
        }
    }
    // A refetch returns without emitting the per-row signals collected so far.
    if (refetch) {
        forceLoad();
        return;
    }
    for (const qsizetype row : std::as_const(changedRows))
        emit dataChanged(index(int(row)), index(int(row)));
}

QVManagedObject *QVArrayController::objectAtIndex(qsizetype row) const
{
    // The context is held by QPointer, so a destroyed context reads as null and every row yields
    // nullptr.
    if (!m_context || row < 0 || row >= m_ids.size())
        return nullptr;
    return m_context->existingObject(m_ids.at(row));
}

QList<QVManagedObject *> QVArrayController::arrangedObjects() const
{
    QList<QVManagedObject *> objects;
    if (!m_context || m_ids.isEmpty())
        return objects;
    // References to all IDs go into one "self IN" fetch instead of one lookup per row.
    QVariantList refs;
    refs.reserve(m_ids.size());
    for (const QVManagedObjectID &id : m_ids)
        refs.append(QVariant::fromValue(ObjectRef(id.entityName(), id.pk())));
    const auto fetched = m_context->fetch(
        QVFetchRequest(m_entityName, QVPredicate::comparison(QVExpression::self(), QVPredicate::Operator::In,
                                                             QVExpression::constant(refs))));
    if (!fetched)
        return objects;
    // The fetch's result order is not relied on; objects are put back into m_ids order by pk, and
    // IDs with no fetched object are skipped.
    QHash<qint64, QVManagedObject *> byPk;
    for (QVManagedObject *object : *fetched)
        byPk.insert(object->objectID().pk(), object);
    objects.reserve(m_ids.size());
    for (const QVManagedObjectID &id : m_ids)
        if (QVManagedObject *object = byPk.value(id.pk()))
            objects.append(object);
    return objects;
}

qsizetype QVArrayController::indexOfObjectID(const QVManagedObjectID &id) const
{
    const qsizetype row = m_rowOfPk.value(id.pk(), -1);
    // The row found by pk counts only when the stored ID is equal, so an ID with the same pk but
    // another entity gives -1.
    return row >= 0 && m_ids.at(row) == id ? row : -1;
}

int QVArrayController::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant QVArrayController::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_ids.size())
        return {};
    if (role == ObjectIDRole)
        return QVariant::fromValue(m_ids.at(index.row()));
    if (role != Qt::DisplayRole)
        return {};
    const QVManagedObject *object = objectAtIndex(index.row());
    // An object that no longer exists shows an empty string.
    return object ? qv::toString(object->valueForKey(m_displayKey).attribute) : QString();
}

QHash<int, QByteArray> QVArrayController::roleNames() const
{
    // Keeps Qt's default role names and adds "objectID" for the ID role.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(ObjectIDRole, QByteArrayLiteral("objectID"));
    return names;
}
