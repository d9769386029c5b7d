#pragma once
// What a fetch or count asks for: the entity, an optional predicate, the order and a limit.

#include "platform/store/QVSortDescriptor.h"

#include "platform/predicate/QVPredicate.h"

#include <QList>
#include <optional>

struct QVFetchRequest {
    QString entityName;
    std::optional<QVPredicate> predicate;
    QList<QVSortDescriptor> sortDescriptors;
    int fetchLimit = 0; // 0: no limit
    bool includesSubentities = true;
    // Off: the store's rows only, without the context's unsaved inserts, updates and deletes.
    bool includesPendingChanges = true;
    // On: objects not read yet stay faults (only their keys are read), for a caller that reads their values in
    // batches or not at all; off: each comes with its stored values.
    bool returnsObjectsAsFaults = false;

    QVFetchRequest() = default;
    explicit QVFetchRequest(QString entity, std::optional<QVPredicate> predicate = std::nullopt)
        : entityName(std::move(entity)), predicate(std::move(predicate))
    {
    }
};
