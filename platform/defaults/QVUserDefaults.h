#pragma once
// Per-user settings: values stored in an XML property list (standard instance:
// $XDG_CONFIG_HOME/Ordalo/com.morvask.ordalo.plist), over registered defaults that live in memory only
// (a stored value wins). Typed reads go through the kit's coercions. synchronize() writes changed keys
// atomically, merged with changes another process made to the file meanwhile; pending changes are
// also written when the instance goes away (the standard one at application exit).

#include "kit/QVError.h"

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

class QVUserDefaultsPrivate;

class QVUserDefaults {
public:
    // Called with the key and its new effective value (nil when it has none any more).
    using Observer = std::function<void(const QString &key, const QVariant &value)>;

    explicit QVUserDefaults(const QString &path);
    ~QVUserDefaults();
    QVUserDefaults(const QVUserDefaults &) = delete;
    QVUserDefaults &operator=(const QVUserDefaults &) = delete;

    static QVUserDefaults &standardUserDefaults();
    static QString standardPath();
    QString path() const;

    // Fallback values, never written to the file; a later registration of a key replaces the earlier one.
    void registerDefaults(const QVariantMap &defaults);

    // The stored value, else the registered one, else nil.
    QVariant objectForKey(const QString &key) const;
    // Nil or the null object removes the key. A value a property list cannot hold is refused (false).
    bool setObjectForKey(const QVariant &value, const QString &key);
    void removeObjectForKey(const QString &key);

    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    QString stringForKey(const QString &key) const; // null when the key has no value
    QVariantList arrayForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;
    QByteArray dataForKey(const QString &key) const;
    void setBool(bool value, const QString &key) { setObjectForKey(value, key); }
    void setInteger(qint64 value, const QString &key) { setObjectForKey(qlonglong(value), key); }

    // Registered values overlaid by stored ones.
    QVariantMap dictionaryRepresentation() const;
    // The stored values only, as the file holds them after the next synchronize().
    QVariantMap persistentDomain() const;

    // Observers of one key, called on the thread that changed it, after the change.
    quint64 addObserver(const QString &key, Observer observer);
    void removeObserver(quint64 token);

    // Writes changed keys (merged with the file as it is now) or, with nothing pending, reloads a file
    // another process changed. False with `error` when the file could not be written; the changes stay pending.
    // Writes nothing while the instance keeps its changes to itself.
    bool synchronize(QVError *error = nullptr);

    // Off: what this process changes stays in it and the file is left as it is (a developer tool's run must not
    // change the program's settings, such as the library its next start opens). On by default.
    void setWritesChanges(bool writes);

private:
    std::unique_ptr<QVUserDefaultsPrivate> d;
};
