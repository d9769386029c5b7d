#pragma once
// A whole store file read into the page cache from start to end before a pass that reads every page in tree order
// (the page check, the backup's copy): from a disk that order seeks for each page (9-30 s at 100,000 documents),
// the file in large pieces takes a second or two. Read a piece at a time on the pass's own thread, through the pass's
// own connection: a descriptor of our own on the file, once closed, would drop the locks sqlite holds on it in this
// process. Nothing changes what the pass reads.

#include <QByteArray>
#include <algorithm>
#include <functional>

#include <sqlite3.h>

namespace storereadahead {

// Stops early when `stopped` answers true (asked between pieces of 1 MiB); a file that cannot be read is left to
// the pass, which tells what is wrong with it.
inline void readWhole(sqlite3 *db, const std::function<bool()> &stopped)
{
    sqlite3_file *file = nullptr;
    sqlite3_int64 size = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods ||
        file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return;
    // No further than the pages sqlite counts: a file padded beyond them (with holes, perhaps) is not read there.
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT page_count * page_size FROM pragma_page_count, pragma_page_size", -1, &stmt,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        size = std::min(size, sqlite3_column_int64(stmt, 0));
    sqlite3_finalize(stmt);
    constexpr sqlite3_int64 kPiece = 1 << 20;
    QByteArray buffer(int(kPiece), Qt::Uninitialized);
    // From the end backwards: read forwards, the kernel would read megabytes ahead of each piece on its own, and
    // the main thread's few reads would queue behind them.
    for (sqlite3_int64 end = size; end > 0 && !(stopped && stopped()); end -= kPiece) {
        const sqlite3_int64 offset = std::max<sqlite3_int64>(0, end - kPiece);
        if (file->pMethods->xRead(file, buffer.data(), int(end - offset), offset) != SQLITE_OK)
            break;
    }
}

} // namespace storereadahead
