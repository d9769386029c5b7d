#pragma once
// Checks and copies of a closed or open store file, outside any context: the library's sound-store test before it
// opens and the consistent snapshot its backup keeps. Safe on any thread; each call opens its own read-only
// connection and waits up to five seconds for a writer.

#include <QString>

class StoreFile {
public:
    // True when the file opens and sqlite's quick check answers "ok".
    static bool looksSound(const QString &path);
    // One consistent copy of the store at `source`, even with its write-ahead log beside it, written beside
    // `target`, checked for integrity and only then moved to `target`. False with `why` set otherwise; nothing is
    // left behind then.
    static bool snapshot(const QString &source, const QString &target, QString *why);
};
