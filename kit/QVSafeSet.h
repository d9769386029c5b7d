#pragma once
// QVSafeSet: a set of texts that several threads may use at once, such as the keys by which an import batch
// recognises a document it has already met. Every access is serialised by the set's own lock, so a query
// sees every change made before it, and changes from several threads are applied one at a time.

#include <QMutex>
#include <QSet>
#include <QString>

class QVSafeSet {
public:
    QVSafeSet() = default;
    QVSafeSet(const QVSafeSet &) = delete;
    QVSafeSet &operator=(const QVSafeSet &) = delete;

    // A null text is ignored by the changes and is never contained.
    void addObject(const QString &object);
    void removeObject(const QString &object);
    void removeAllObjects();
    bool containsObject(const QString &object) const;

    // Adds the object in one step and answers whether it was new. Two threads adding the same text at once:
    // exactly one hears true. (containsObject() followed by addObject() can let both through.)
    bool addObjectIfAbsent(const QString &object);

private:
    mutable QMutex m_mutex;
    QSet<QString> m_items;
};
