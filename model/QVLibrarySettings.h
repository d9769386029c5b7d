#pragma once
// A library's own settings: the dictionary of the package's "Settings.plist", made of defaults overlaid by the
// file, read and written by key from any thread, announced per key, and written back whole and atomically when
// something changed. A write that fails keeps the changes pending, so the next synchronize tries again (losing
// the reference counter would hand out an invoice reference twice).

#include "kit/PathArgument.h"

#include <QObject>
#include <QRecursiveMutex>
#include <QVariant>
#include <QVariantMap>

class QVLibrarySettings : public QObject {
    Q_OBJECT

public:
    // Keeps the path as text; starts from `defaults`, then every entry of the file at the path (a missing or
    // unreadable file adds nothing). Not dirty.
    explicit QVLibrarySettings(const PathArgument &path = {}, const QVariantMap &defaults = {},
                               QObject *parent = nullptr);
    // Writes pending changes.
    ~QVLibrarySettings() override;

    QString path() const { return m_path; }
    // Where a settings file that could not be read was kept aside when the settings were made; empty when the file
    // was read or missing. Its values are not lost: the file itself is kept.
    QString damagedCopyPath() const { return m_damagedCopyPath; }
    bool isDirty() const;
    // A copy of all values.
    QVariantMap data() const;

    // The stored value; nil when there is none.
    QVariant objectForKey(const QString &key) const;
    // Stores the value (nil or the null object removes the key) and marks the settings dirty, announcing the key
    // before and after; a value equal to the stored one changes nothing and announces nothing. A value that a
    // property list cannot hold is refused with an error in the log, so that it can never block the file.
    void setObjectForKey(const QVariant &value, const QString &key);
    // The road of bound controls: reads like objectForKey; writes like setObjectForKey, then synchronizes.
    QVariant valueForUndefinedKey(const QString &key) const;
    void setValueForUndefinedKey(const QVariant &value, const QString &key);

    // Writes the file when something changed. False when that write failed.
    bool synchronize();
    // Writes the file now, dirty or not. On failure logs the error, keeps the settings dirty and answers false.
    bool flush();

signals:
    // Sent on the writer's thread, inside the settings' lock.
    void valueAboutToChange(const QString &key);
    void valueChanged(const QString &key);

protected:
    // Called after a key's value changed, inside the lock.
    virtual void didChangeKey(const QString &key) { Q_UNUSED(key) }

    mutable QRecursiveMutex m_lock;

private:
    QString m_path;
    QString m_damagedCopyPath;
    QVariantMap m_data;
    bool m_dirty = false;
};
