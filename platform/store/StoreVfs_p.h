#pragma once
// The file layer every connection to a store goes through: sqlite's own over this system, kept to the store's own
// files. sqlite opens, tests and deletes files by names it reads from a store's side files (the journal it rolls
// back names a super-journal, which names child journals, and the super-journal goes once they are checked), so a
// package from elsewhere could have it delete or block on any file. Here a file sqlite names is opened only when it
// is a database the program opened or attached or the journal or log of one that is open; it must be a regular file
// (no link, FIFO or device: a FIFO would block the open for good); a journal that names a super-journal is never
// the program's own (it writes no transaction over two databases) and is refused as damage, never obeyed. Files
// sqlite makes without a name (temporary tables, statement journals) are left to it. Safe on any thread.

class StoreVfs {
public:
    // The layer's name for sqlite3_open_v2, registered on the first call (not as the default).
    static const char *name();

    enum class Kind { Missing, Sound, NotRegular, NamesSuperJournal, Unreadable };
    // What stands at `path`, opened without following a link or waiting on a FIFO and looked at once: a missing file,
    // a regular one, something else, or (a journal only, `journal` true) one whose last record names a super-journal.
    static Kind kindOf(const char *path, bool journal);
};
