/*
 * Keeps per-user settings as two maps under one mutex: registered defaults in memory and stored
 * values mirrored from a property-list file, a stored value winning. Setters and removals change
 * only the in-memory map and mark the key in changedKeys; synchronize merges those keys into the
 * file as it is now, writes it, and takes on what another process wrote. Every mutation collects
 * the keys whose effective value changed while holding the lock, then calls notify after releasing
 * it. A stamp of inode, size and nanosecond modification time tells whether the file changed since
 * it was last read or written.
 */
#include "platform/defaults/QVUserDefaults.h"
#include "platform/defaults/QVUserDefaults_p.h"

#include "kit/Coercion.h"
#include "kit/Log.h"
#include "kit/QVLocalize.h"
#include "platform/plist/QVPropertyList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>

namespace {
// Lets the post routine reach the standard instance; null until standardUserDefaults is first
// called.
QVUserDefaults *s_standard = nullptr;

void writeStandardAtExit()
{
    if (s_standard)
        s_standard->synchronize();
}
} // namespace

QVUserDefaults::QVUserDefaults(const QString &path) : d(std::make_unique<QVUserDefaultsPrivate>(path))
{
    bool damaged = false;
    // A damaged file is already moved aside by readFile, so the instance starts with no stored
    // values.
    d->stored = d->readFile(&damaged);
    // Taken now so the first synchronize can tell whether another process changed the file since.
    d->stamp = d->stampOfFile();
}

QVUserDefaults::~QVUserDefaults()
{
    synchronize();
}

QString QVUserDefaults::path() const
{
    return d->path;
}

QString QVUserDefaults::standardPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/" ORDALO_PRODUCT_NAME "/" ORDALO_BUNDLE_ID ".plist");
}

QVUserDefaults &QVUserDefaults::standardUserDefaults()
{
    // Never destroyed: other statics may read settings while the process ends. The changes are
    // written when the application object goes away instead.
    static QVUserDefaults *const s_instance = [] {
        s_standard = new QVUserDefaults(standardPath());
        qAddPostRoutine(writeStandardAtExit);
        return s_standard;
    }();
    return *s_instance;
}

QVUserDefaultsPrivate::Stamp QVUserDefaultsPrivate::stampOfFile() const
{
    struct stat info {};
    // A missing file yields the default stamp (inode 0, size -1), so a file appearing later
    // differs from it.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    // For example, 12 s and 5 ns become 12000000005.
    return {quint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

QVariantMap QVUserDefaultsPrivate::readFile(bool *damaged) const
{
    *damaged = false;
    // A missing file is not damage: there are simply no stored values yet.
    if (!QFileInfo::exists(path))
        return {};
    QVError error;
    const QVariant value = QVPropertyList::readFile(path, &error);
    // Anything other than a dictionary at the top level counts as damaged, including a failed
    // read.
    if (value.metaType().id() != QMetaType::QVariantMap) {
        *damaged = true;
        // Kept aside, so the next write cannot replace it with less and its values can still be recovered.
        const QString aside = path + QStringLiteral(".damaged-") +
                              QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        const bool kept = QFile::rename(path, aside);
        QVLogError(
            QStringLiteral("User defaults %1 unreadable (%2); %3")
                .arg(path, error.isValid() ? error.localizedDescription() : QStringLiteral("not a dictionary"),
                     kept ? QStringLiteral("kept as %1").arg(aside) : QStringLiteral("it could not be moved aside")));
        return {};
    }
    return value.toMap();
}

// Caller holds the mutex. Gives the stored value, else the registered one, else an invalid
// QVariant.
QVariant QVUserDefaultsPrivate::effectiveLocked(const QString &key) const
{
    const auto found = stored.constFind(key);
    if (found != stored.cend())
        return found.value();
    return registered.value(key);
}

void QVUserDefaults::registerDefaults(const QVariantMap &defaults)
{
    QList<QVUserDefaultsPrivate::Change> changes;
    {
        QMutexLocker locker(&d->mutex);
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
            // Comparing the effective value before and after means registering a default for a key
            // that has a stored value notifies nobody.
            const QVariant before = d->effectiveLocked(it.key());
            d->registered.insert(it.key(), it.value());
            const QVariant after = d->effectiveLocked(it.key());
            if (before != after)
                changes.append({it.key(), after});
        }
    }
    d->notify(changes);
}

QVariant QVUserDefaults::objectForKey(const QString &key) const
{
    QMutexLocker locker(&d->mutex);
    return d->effectiveLocked(key);
}

bool QVUserDefaults::setObjectForKey(const QVariant &value, const QString &key)
{
    // Returns true even when the key had no stored value.
    if (qv::isNil(value) || qv::isNullObject(value)) {
        removeObjectForKey(key);
        return true;
    }
    // Checked here, not at the save: a value the file cannot hold would make every later save fail.
    QVError refusal;
    if (!QVPropertyList::canHold(value, QVPropertyList::Format::Xml, &refusal)) {
        QVLogError(QStringLiteral("User default %1 refused: %2").arg(key, refusal.localizedDescription()));
        return false;
    }
    QList<QVUserDefaultsPrivate::Change> changes;
    {
        QMutexLocker locker(&d->mutex);
        const QVariant before = d->effectiveLocked(key);
        // Setting the value already stored neither marks the key nor notifies. A value equal only
        // to the registered default is still stored and written, but no observer is called, since
        // the effective value did not change.
        if (d->stored.contains(key) && d->stored.value(key) == value)
            return true;
        d->stored.insert(key, value);
        d->changedKeys.insert(key);
        if (before != value)
            changes.append({key, value});
    }
    d->notify(changes);
    return true;
}

void QVUserDefaults::removeObjectForKey(const QString &key)
{
    QList<QVUserDefaultsPrivate::Change> changes;
    {
        QMutexLocker locker(&d->mutex);
        // A key with only a registered value is left alone; removing a stored one makes the
        // registered value effective, and observers get that or nil.
        if (!d->stored.contains(key))
            return;
        const QVariant before = d->effectiveLocked(key);
        d->stored.remove(key);
        d->changedKeys.insert(key);
        const QVariant after = d->effectiveLocked(key);
        if (before != after)
            changes.append({key, after});
    }
    d->notify(changes);
}

bool QVUserDefaults::boolForKey(const QString &key) const
{
    return qv::toBool(objectForKey(key));
}

qint64 QVUserDefaults::integerForKey(const QString &key) const
{
    return qv::toInt(objectForKey(key));
}

QString QVUserDefaults::stringForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (qv::isNil(value) || qv::isNullObject(value))
        return {};
    return qv::toString(value);
}

QVariantList QVUserDefaults::arrayForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    // A value of another type yields an empty result instead of being converted; the same holds
    // for dictionaries and data below.
    return value.metaType().id() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

QVariantMap QVUserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    return value.metaType().id() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QByteArray QVUserDefaults::dataForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    return value.metaType().id() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

QVariantMap QVUserDefaults::dictionaryRepresentation() const
{
    QMutexLocker locker(&d->mutex);
    QVariantMap all = d->registered;
    // Stored values replace registered ones under the same key.
    all.insert(d->stored);
    return all;
}

QVariantMap QVUserDefaults::persistentDomain() const
{
    QMutexLocker locker(&d->mutex);
    return d->stored;
}

quint64 QVUserDefaults::addObserver(const QString &key, Observer observer)
{
    QMutexLocker locker(&d->mutex);
    // Tokens start at 1 and only increase, so a removed token is not handed out again.
    const quint64 token = d->nextToken++;
    d->observers.insert(token, {key, std::move(observer)});
    return token;
}

void QVUserDefaults::removeObserver(quint64 token)
{
    QMutexLocker locker(&d->mutex);
    d->observers.remove(token);
}

void QVUserDefaultsPrivate::notify(const QList<Change> &changes)
{
    if (changes.isEmpty())
        return;
    QList<QPair<QString, QVUserDefaults::Observer>> called;
    {
        QMutexLocker locker(&mutex);
        // Observers are copied under the lock and called without it, so an observer may set values
        // or add and remove observers; one removed after the copy may still be called this once.
        called = observers.values();
    }
    for (const Change &change : changes)
        for (const auto &[key, observer] : std::as_const(called))
            if (key == change.key && observer)
                observer(change.key, change.value);
}

void QVUserDefaults::setWritesChanges(bool writes)
{
    QMutexLocker locker(&d->mutex);
    d->writesChanges = writes;
}

bool QVUserDefaults::synchronize(QVError *error)
{
    QList<QVUserDefaultsPrivate::Change> changes;
    {
        QMutexLocker locker(&d->mutex);
        // With writes off, nothing is written and another process's changes are not taken on
        // either.
        if (!d->writesChanges)
            return true;
        const QVUserDefaultsPrivate::Stamp stamp = d->stampOfFile();
        const bool fileChanged = !(stamp == d->stamp);
        if (!fileChanged && d->changedKeys.isEmpty())
            return true;
        bool damaged = false;
        // When the file changed, it is reread and this process's changed keys are laid over it: a
        // key set here replaces the file's value, a key removed here is removed, and keys only the
        // other process changed keep their new values.
        QVariantMap merged = fileChanged ? d->readFile(&damaged) : d->stored;
        if (damaged) {
            // What this process knew stays, with its pending changes; nothing of the damaged file can be merged.
            merged = d->stored;
            // The damaged file was moved aside, so every stored key is marked to make the write
            // below recreate the file from this process's values.
            for (auto it = d->stored.cbegin(); it != d->stored.cend(); ++it)
                d->changedKeys.insert(it.key());
        } else if (fileChanged)
            for (const QString &key : std::as_const(d->changedKeys)) {
                if (d->stored.contains(key))
                    merged.insert(key, d->stored.value(key));
                else
                    merged.remove(key);
            }
        // With only an outside change and nothing pending, nothing is written; the reread map just
        // becomes the stored values.
        if (!d->changedKeys.isEmpty()) {
            const QString folder = QFileInfo(d->path).absolutePath();
            // On this or a failed write, changedKeys is kept, so the next synchronize tries the
            // same keys again.
            if (!QDir().mkpath(folder)) {
                if (error)
                    *error =
                        QVError::make(QVError::Ordinary,
                                      qv::localize(QStringLiteral("The folder %1 could not be made.")).arg(folder));
                QVLogError(QStringLiteral("User defaults not written to %1").arg(d->path));
                return false;
            }
            if (!QVPropertyList::writeFile(d->path, merged, QVPropertyList::Format::Xml, error)) {
                QVLogError(QStringLiteral("User defaults not written to %1").arg(d->path));
                return false;
            }
            d->changedKeys.clear();
        }
        QVariantMap before = d->registered;
        before.insert(d->stored);
        d->stored = merged;
        // Read after the write, so this process's own write is not taken as an outside change next
        // time.
        d->stamp = d->stampOfFile();
        QVariantMap after = d->registered;
        after.insert(d->stored);
        // The union of both key sets catches keys that appeared or disappeared; a key the other
        // process removed and no default covers is reported as nil.
        QSet<QString> keys(before.keyBegin(), before.keyEnd());
        keys.unite(QSet<QString>(after.keyBegin(), after.keyEnd()));
        for (const QString &key : std::as_const(keys))
            if (before.value(key) != after.value(key))
                changes.append({key, after.value(key)});
    }
    d->notify(changes);
    return true;
}
