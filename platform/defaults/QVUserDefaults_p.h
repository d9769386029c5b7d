#pragma once
// The defaults' private state, for QVUserDefaults.cpp: the values, the pending changes, the observers and the
// version of the file they were read from, all behind one lock.

#include "platform/defaults/QVUserDefaults.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QVariantMap>

class QVUserDefaultsPrivate {
public:
    explicit QVUserDefaultsPrivate(const QString &path) : path(path) {}

    // Identifies one version of the file: an atomic write replaces the inode.
    struct Stamp {
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        bool operator==(const Stamp &) const = default;
    };
    struct Change {
        QString key;
        QVariant value;
    };

    Stamp stampOfFile() const;
    // The stored values; an unreadable file is moved aside (logged) and `damaged` set.
    QVariantMap readFile(bool *damaged) const;
    QVariant effectiveLocked(const QString &key) const;
    // Calls the observers of the changed keys, without the lock.
    void notify(const QList<Change> &changes);

    const QString path;
    mutable QMutex mutex;
    QVariantMap registered;
    QVariantMap stored;
    QSet<QString> changedKeys;
    Stamp stamp;
    QHash<quint64, QPair<QString, QVUserDefaults::Observer>> observers;
    quint64 nextToken = 1;
    bool writesChanges = true;
};
