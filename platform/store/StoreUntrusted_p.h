#pragma once
// Every store file may come from elsewhere: each connection to one is opened as sqlite's guidance for files of
// unknown origin says, so that nothing the file holds runs or makes the program read past sane sizes. The schema
// entries the program does not make are named, so that the open refuses them instead of running them.

#include <QByteArray>
#include <QSet>
#include <QString>

struct sqlite3;

class StoreUntrusted {
public:
    // sqlite3_open_v2 through the store's file layer (StoreVfs: no file outside the store's own is touched, and no
    // journal from elsewhere obeyed), followed by harden(); as with it, *db may need closing when the open fails.
    static int open(const QByteArray &file, sqlite3 **db, int flags);
    // Defensive mode, an untrusted schema (no function of ours and no virtual table in it), no triggers or views
    // run, page cells checked as they are read, no memory map of the file, and lengths capped.
    static void harden(sqlite3 *db);
    // The first trigger, view or table of the store's schema that is none of `tables`, sqlite's own or a text
    // index's: its type ("trigger", "view", "table") and name; empty when there is none.
    struct Object {
        QString type;
        QString name;
    };
    static Object foreignObject(sqlite3 *db, const QSet<QString> &tables);
    // The first table of `db` that is not defined as the program defines it, empty when there is none: a table
    // `reference` (a store made from the model) also holds must have its statement there, or, for an entity's
    // table, which a migration widens, the same plain form (the key, then each column a name and one of the
    // program's types, nothing else); no table but a text index may have a generated or hidden column, whose value
    // the file's own expression would make at every read.
    static QString differingTable(sqlite3 *db, sqlite3 *reference);

    // The longest text or blob a value may hold, and the longest statement.
    static constexpr int kMaxLength = 128 * 1024 * 1024;
    static constexpr int kMaxSqlLength = 16 * 1024 * 1024;
};
