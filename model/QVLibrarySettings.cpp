/*
 * Holds a library's settings as a map, seeded with defaults and overlaid at construction by the
 * values of a property-list file. setObjectForKey changes the map under m_lock, marks it dirty and
 * emits a signal before and after the change. synchronize, also run by the destructor, writes the
 * whole map as XML only while it is dirty. A file that cannot be read as a map is moved aside
 * first; when that fails, the path is cleared so no write can happen.
 */
#include "model/QVLibrarySettings.h"

#include "platform/plist/QVPropertyList.h"

#include "kit/Coercion.h"
#include "kit/Log.h"
#include "kit/PackageFolder.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <sys/stat.h>

QVLibrarySettings::QVLibrarySettings(const PathArgument &path, const QVariantMap &defaults, QObject *parent)
    : QObject(parent), m_path(path.path()), m_data(defaults)
{
    if (m_path.isEmpty())
        return;
    // A missing file means no stored values: the defaults alone apply. A damaged one is kept aside under a name of
    // its own before anything can write over it, and reported.
    const QVariant stored = QVPropertyList::readFile(m_path);
    // Any read that does not yield a map lands here, a missing file included; with nothing at the
    // path, only the defaults are kept.
    if (stored.metaType() != QMetaType::fromType<QVariantMap>()) {
        const QFileInfo file(m_path);
        // isSymLink also catches a dangling link, for which exists() is false.
        if (file.exists() || file.isSymLink()) {
            // Renamed to a name where nothing stands: one made in advance (a link) is passed over for the next.
            const PackageFolder folder = PackageFolder::open(file.absolutePath());
            const QString stem = file.fileName() + QStringLiteral(".damaged-") +
                                 QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
            QString aside;
            // Names are tried in turn: the stem, then "stem 2", "stem 3", up to 99. A failed move
            // while the name is still free means another name would not help, so the loop stops.
            for (int number = 1; number < 100 && aside.isEmpty(); ++number) {
                const QString name = number == 1 ? stem : QStringLiteral("%1 %2").arg(stem).arg(number);
                if (folder.move(file.fileName(), folder, name))
                    aside = folder.filePath(name);
                else if (folder.kindOf(name) == PackageFolder::Kind::Missing)
                    break;
            }
            if (!aside.isEmpty()) {
                m_damagedCopyPath = aside;
                QVLogError(QStringLiteral("Damaged settings file %1 kept as %2").arg(m_path, aside));
            } else {
                // It cannot be moved: nothing may write over it either.
                QVLogError(
                    QStringLiteral("Damaged settings file %1 cannot be kept aside; it is not written").arg(m_path));
                // Clearing m_path makes flush refuse every later write, while m_damagedCopyPath
                // still names the file.
                m_damagedCopyPath = m_path;
                m_path.clear();
            }
        }
        return;
    }
    const QVariantMap values = stored.toMap();
    // File values replace defaults key by key; a default the file lacks stays.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_data.insert(it.key(), it.value());
}

QVLibrarySettings::~QVLibrarySettings()
{
    synchronize();
}

bool QVLibrarySettings::isDirty() const
{
    QMutexLocker locker(&m_lock);
    return m_dirty;
}

QVariantMap QVLibrarySettings::data() const
{
    QMutexLocker locker(&m_lock);
    return m_data;
}

QVariant QVLibrarySettings::objectForKey(const QString &key) const
{
    QMutexLocker locker(&m_lock);
    return qv::nilOrObject(m_data.value(key));
}

void QVLibrarySettings::setObjectForKey(const QVariant &value, const QString &key)
{
    const QVariant stored = qv::nilOrObject(value);
    QVError refusal;
    // A nil value means removal and needs no check; a value the XML format cannot hold is logged
    // and leaves the map unchanged.
    if (!qv::isNil(stored) && !QVPropertyList::canHold(stored, QVPropertyList::Format::Xml, &refusal)) {
        QVLogError(QStringLiteral("Setting %1 not stored: %2").arg(key, refusal.localizedDescription()));
        return;
    }
    QMutexLocker locker(&m_lock);
    const QVariant current = m_data.value(key);
    // When both values are nil or both are equal, nothing changes, nothing is marked dirty and no
    // signal is sent.
    if (qv::isNil(current) ? qv::isNil(stored) : (!qv::isNil(stored) && current == stored))
        return;
    emit valueAboutToChange(key);
    if (qv::isNil(stored))
        m_data.remove(key);
    else
        m_data.insert(key, stored);
    m_dirty = true;
    didChangeKey(key);
    emit valueChanged(key);
}

QVariant QVLibrarySettings::valueForUndefinedKey(const QString &key) const
{
    return objectForKey(key);
}

void QVLibrarySettings::setValueForUndefinedKey(const QVariant &value, const QString &key)
{
    QMutexLocker locker(&m_lock);
    setObjectForKey(value, key);
    synchronize();
}

bool QVLibrarySettings::synchronize()
{
    QMutexLocker locker(&m_lock);
    return m_dirty ? flush() : true;
}

bool QVLibrarySettings::flush()
{
    QMutexLocker locker(&m_lock);
    QVError error;
    if (m_path.isEmpty()) {
        QVLogError(QStringLiteral("Settings not written: they have no file"));
        return false;
    }
    // The atomic write would replace a link's target, which may lie outside the package.
    struct stat info {};
    // lstat does not follow the link; when the path does not exist, the call fails and the write
    // goes ahead.
    if (::lstat(QFile::encodeName(m_path).constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
        QVLogError(QStringLiteral("Settings not written to %1: it is a symbolic link").arg(m_path));
        return false;
    }
    if (!QVPropertyList::writeFile(m_path, m_data, QVPropertyList::Format::Xml, &error)) {
        QVLogError(QStringLiteral("Settings not written to %1: %2").arg(m_path, error.localizedDescription()));
        return false;
    }
    // Cleared only after a successful write, so a failed write is tried again at the next
    // synchronize or at destruction.
    m_dirty = false;
    return true;
}
