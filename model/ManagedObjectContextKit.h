#pragma once
// The program's additions to contexts (the kit's set for contexts): fetches and counts that log
// their errors and answer an empty result, saves only when there is something to save, work
// contexts made one way, objects from IDs or their URI strings, and the store's location.

#include "model/QVPrivateManagedObjectContext.h"

#include "platform/store/QVManagedObjectContext.h"

#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace qv {
// A private child context of `context` without undo manager (the work context of background work).
std::unique_ptr<QVPrivateManagedObjectContext> privateMOC(QVManagedObjectContext &context);

// Nil on error (logged through QVCoreData::handleError); nil predicate: every object of the entity.
std::optional<QList<QVManagedObject *>> fetch(QVManagedObjectContext &context, const QString &entity,
                                              const std::optional<QVPredicate> &predicate = std::nullopt);
std::optional<QList<QVManagedObject *>> fetchAll(QVManagedObjectContext &context, const QString &entity);
std::optional<QList<QVManagedObject *>> fetch(QVManagedObjectContext &context, const QString &entity,
                                              const std::function<void(QVFetchRequest &)> &setup);
// Objects of the entity itself (subentities excluded); 0 on error (logged).
qint64 count(QVManagedObjectContext &context, const QString &entity,
             const std::optional<QVPredicate> &predicate = std::nullopt);
bool hasAny(QVManagedObjectContext &context, const QString &entity, const std::optional<QVPredicate> &predicate);

// Saves only when there are changes; a failure logs "Unresolved error %@, %@" and the nested errors.
bool saveAndHandleError(QVManagedObjectContext &context);

// Existing objects for object IDs, URIs or URI strings; entries that yield nothing are left out.
QList<QVManagedObject *> objectsWithIDs(QVManagedObjectContext &context, const QVariantList &ids);
void deleteObjects(QVManagedObjectContext &context, const QList<QVManagedObject *> &objects);

// The store file's URL string (identifies a library's store) and the folder holding it (the package).
QString databaseURLString(const QVManagedObjectContext &context);
QUrl databaseBasePathURL(const QVManagedObjectContext &context);
} // namespace qv
