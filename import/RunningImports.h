#pragma once
// The items of the pending list whose import runs right now, kept in the package beside the list
// ("PendingImports-Running.json"): an item that crashes the program while its file is read, a mail parsed or a page
// printed has left no document yet, and only this record tells the next open that its import ended the process.
// Small (what the lanes run, never the whole list), signed like the list, written and synced before an item's work
// begins and written again as it ends (not synced: an end needs to outlast the process, not the system, and a second
// sync would cost an item as much again); gone when nothing runs. Any thread.

#include "kit/PackageFolder.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUrl>

class RunningImports {
public:
    // Entries of a record counted at most: far above any queue's lanes.
    static constexpr qsizetype kMaxEntries = 256;

    static QString fileName();

    RunningImports(const QString &packagePath, const QString &libraryID);

    // The item's import begins: on the record before this returns.
    void started(const QUrl &url);
    // It has ended, however (done, failed, stopped, cut short by a quit or a close): off the record.
    void ended(const QUrl &url);

    // What a record left in the package says ran, when this user signed it for this library; else nothing (logged).
    // Bounded in bytes and entries.
    static QList<QUrl> readLeft(const QString &packagePath, const QString &libraryID);
    // The record a run left goes, once what it says is kept elsewhere.
    static void removeLeft(const QString &packagePath);

private:
    void write(PackageFolder::Sync sync);

    QString m_packagePath;
    QString m_library;
    QMutex m_lock;
    QHash<QUrl, int> m_running; // an item's runs at once
    QList<QUrl> m_order;        // the items running, in the order they began
};
