#pragma once
// Damage inside a store file that still opens: the last leaf page of one table overwritten, far from the schema an
// open reads, so that only a check of every page finds it. For tests that link SQLite.

#include <QFile>
#include <QString>

#include <sqlite3.h>

namespace testsupport {

// False when the table has no leaf page past the first or the file could not be written.
inline bool overwriteLastLeafPage(const QString &store, const QString &table)
{
    sqlite3 *db = nullptr;
    qint64 page = 0;
    qint64 pageSize = 0;
    if (sqlite3_open_v2(QFile::encodeName(store).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        // A page at a fixed offset may be free: the store's background work leaves free pages where it pleases.
        if (sqlite3_prepare_v2(db,
                               "SELECT max(pageno), (SELECT page_size FROM pragma_page_size) FROM dbstat "
                               "WHERE name = ? AND pagetype = 'leaf'",
                               -1, &stmt, nullptr) == SQLITE_OK) {
            const QByteArray name = table.toUtf8();
            sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(stmt) == SQLITE_ROW) {
                page = sqlite3_column_int64(stmt, 0);
                pageSize = sqlite3_column_int64(stmt, 1);
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    if (page < 2 || pageSize <= 0)
        return false;
    QFile file(store);
    if (!file.open(QIODevice::ReadWrite) || !file.seek((page - 1) * pageSize))
        return false;
    return file.write(QByteArray(pageSize, '\x5a')) == pageSize;
}

} // namespace testsupport
