#pragma once
// The text index of an entity that declares one: trigram FTS5 tables of the folded texts, keyed by Z_PK, one for
// its short texts (named QVPersistentStoreCoordinator::searchTableName) and one for each long text. FTS5 reads
// every text of a row again when one of them changes, so an edit of the notes of many documents never reads
// their recognised text again.

#include "platform/store/QVEntityDescription.h"

#include <QList>
#include <QString>
#include <QStringList>

struct StoreSearchTable {
    QString name;
    QStringList keys;
};

// None for an entity without a text index.
QList<StoreSearchTable> storeSearchTables(const QVEntityDescription *entity);
