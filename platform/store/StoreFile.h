#pragma once
// Checks and copies of a closed or open store file, outside any context: the library's sound-store test before it
// opens and the consistent snapshot its backup keeps. Safe on any thread; each call opens its own read-only
// connection and waits up to five seconds for a writer.

#include <QString>

class StoreFile {
public:
    // True when the file opens and sqlite's quick check answers "ok".
    static bool looksSound(const QString &path);
    // The bytes sqlite opens the store file at `path` by: its folder's real path, every link on the way resolved
    // (sqlite refuses a link anywhere on a path it is to open without following links), and its name; the bytes of
    // a folder whose name is not UTF-8 kept (a text path with escaped bytes, qv::pathFromNative, or one through a
    // stand-in link).
    static QByteArray sqlitePath(const QString &path);
    // Why the store file at `path` cannot be opened before sqlite reads it, empty when nothing stands in the way:
    // a path longer than sqlite takes, or a file larger than the pages its header counts (a file padded with holes
    // would have every read of it whole read them all). A file without a header that counts its pages, or none at
    // all, is left to the open.
    static QString openProblem(const QString &path);
    // After a clean close: notes the closed store's size, inode and modification time in a file of the program's
    // cache folder named after the store's path, written in a later clock tick than the store's last write.
    static void noteClosed(const QString &path);
    // Takes the note of the last clean close away and answers whether the store is exactly as it was left then:
    // same size, inode and modification time, and that time before the note's, so that a write in the same clock
    // tick as the close (or any later one) is seen as a change; and no journal or written log beside it, which
    // would hold another writer's changes. Ask before opening the store. A store that was not closed cleanly, or
    // changed since, has no matching note and is checked.
    static bool unchangedSinceClosed(const QString &path);
    // Whether the journal beside the store names a super-journal, which no journal of the program's does (it writes no
    // transaction over two databases): every connection refuses such a store as damaged rather than roll the journal
    // back, which would delete the file it names, anywhere.
    static bool journalNamesAnotherFile(const QString &path);
    // One consistent copy of the store at `source`, even with its write-ahead log beside it, written beside
    // `target`, checked for integrity and only then moved to `target`. False with `why` set otherwise; nothing is
    // left behind then.
    static bool snapshot(const QString &source, const QString &target, QString *why);
};
