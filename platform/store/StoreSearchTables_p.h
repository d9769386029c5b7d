#pragma once
// The text index of an entity that declares one: trigram FTS5 tables of the folded texts, keyed by Z_PK, one for
// its short texts (named QVPersistentStoreCoordinator::searchTableName) and one for each long text. FTS5 reads
// every text of a row again when one of them changes, so an edit of the notes of many documents never reads
// their recognised text again. A long text's table holds its distinct words (DistinctWords), which answer every
// search text without white space; one with white space reads the text itself.

#include "platform/store/QVEntityDescription.h"

#include <QList>
#include <QString>
#include <QStringList>

struct StoreSearchTable {
    QString name;
    QStringList keys;
    // A long text's table: its one column holds the text's distinct words, not the whole folded text.
    bool words = false;
};

// None for an entity without a text index.
QList<StoreSearchTable> storeSearchTables(const QVEntityDescription *entity);
