/*
 * Turns an entity's search keys into its text-index tables: each key whose text is stored apart
 * gets its own words table named from the base, and all the other keys share one table under the
 * base name.
 */
#include "platform/store/StoreSearchTables_p.h"

#include "platform/store/QVPersistentStoreCoordinator.h"

QList<StoreSearchTable> storeSearchTables(const QVEntityDescription *entity)
{
    QList<StoreSearchTable> tables;
    if (!entity || entity->searchIndex().isEmpty())
        return tables;
    const QString base = QVPersistentStoreCoordinator::searchTableName(entity);
    StoreSearchTable shortTexts{base, {}};
    for (const QString &key : entity->searchIndex()) {
        const auto *p = entity->property(key);
        if (p && p->attribute && p->attribute->storedApart)
            // Not "<table>_<key>": FTS5 names its own tables "<table>_content", "<table>_data" and so on.
            tables.append({base + QStringLiteral("_by_") + key, {key}, true});
        else
            shortTexts.keys.append(key);
    }
    // Prepended so the shared table leads the list; when every key is stored apart, no table bears
    // the bare base name.
    if (!shortTexts.keys.isEmpty())
        tables.prepend(shortTexts);
    return tables;
}
