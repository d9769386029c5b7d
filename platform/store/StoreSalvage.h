#pragma once
// What can still be read of a damaged store, copied into a new one made from the program's model: nothing of the
// damaged file is run or replayed (its schema entries, triggers and views stay where they are); rows are read table
// by table, from the model's own tables and columns only, and written with bound values. A read that meets a
// damaged page goes on past it from both ends of the table and from keys in between. Also the few reads the repair
// makes of a store file, each on a connection opened as for a file from elsewhere.

#include "platform/store/QVManagedObjectModel.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class StoreSalvage {
public:
    struct Result {
        bool made = false;    // the new store exists and holds what could be read
        bool complete = true; // every row of every table was read
        QSet<QString> read;   // the tables of which at least one row was read
        QString why;          // when nothing was made
    };
    // Makes `work` (which must not exist) from the model, fills it with the rows readable in `damaged`, then runs
    // `tidy` (the caller's statements on the new store, in one transaction). The new store's text indexes are
    // dropped: the store builds them again when it is next opened.
    static Result salvage(const QString &damaged, const QString &work,
                          std::shared_ptr<const QVManagedObjectModel> model, const QStringList &tidy);

    // Gives the records of an entity's table that were read without their long texts (their row apart was lost) the
    // text of one such column back: `textOf` answers a record's text by its uid, empty when it knows none. How many
    // records took one.
    static qint64 fillLostTexts(const QString &store, const QString &table, const QString &column,
                                const std::function<QString(const QString &uid)> &textOf);

    // Full: sqlite's integrity check, every page and every index entry against its row, for a file from the package.
    // Quick: its quick check, every page and record but not the indexes against the rows, for a store this process
    // has just written through sqlite, which keeps its indexes with its rows.
    enum class Check { Full, Quick };
    // The check answers "ok", and the file has the store's metadata table. `stop`, when given, may be set from
    // another thread to end the check soon: a stopped check is no proof of soundness.
    static bool isSound(const QString &path, Check check = Check::Full, const std::atomic<bool> *stop = nullptr);
    // What a file from the package must be before the user is offered it, read without going through its pages: it
    // opens as a file from elsewhere is opened, its schema loads and holds no trigger, view or table that `reference`
    // (a store of the model) does not, and it has the store's metadata table. No proof of soundness: the full check
    // comes once the file is chosen, before it is put in place.
    static bool looksLikeModel(const QString &path, const QString &reference);
    // The rows of a table, when they can be counted; `asFound`: the file and its log are left exactly as they are.
    static std::optional<qint64> count(const QString &path, const QString &table, bool asFound = false);
    // The texts of one column of a table, when the whole column can be read.
    static std::optional<QSet<QString>> texts(const QString &path, const QString &table, const QString &column);
    // The SHA-256 digests of the same texts, each of its UTF-8, when the whole column can be read: the texts are
    // hashed where sqlite holds them, not copied out one by one.
    static std::optional<QSet<QByteArray>> textDigests(const QString &path, const QString &table,
                                                       const QString &column);
    // The value under the key of the store's metadata, empty when there is none.
    static QString metadata(const QString &path, const QString &key);
    // The first trigger, view or table of the damaged file's schema, read as the salvage reads it (its faults passed
    // over, also where the schema does not load), that `reference` (a store of the model) does not hold, sqlite's own
    // and a text index's aside: its type ("trigger", "view", "table") and name, on one line; both empty when there is
    // none or the schema cannot be read.
    struct SchemaObject {
        QString type;
        QString name;
    };
    static SchemaObject foreignObject(const QString &damaged, const QString &reference);
};
