#include "platform/defaults/QVUserDefaults.h"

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
QVUserDefaults *s_standard = nullptr;

void writeStandardAtExit()
{
    if (s_standard)
        s_standard->synchronize();
}
} // namespace

QVUserDefaults::QVUserDefaults(const QString &path) : m_path(path)
{
    bool damaged = false;
    m_stored = readFile(&damaged);
    m_stamp = stampOfFile();
}

QVUserDefaults::~QVUserDefaults()
{
    synchronize();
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

QVUserDefaults::Stamp QVUserDefaults::stampOfFile() const
{
    struct stat info {};
    if (::stat(QFile::encodeName(m_path).constData(), &info) != 0)
        return {};
    return {quint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

QVariantMap QVUserDefaults::readFile(bool *damaged) const
{
    *damaged = false;
    if (!QFileInfo::exists(m_path))
        return {};
    QVError error;
    const QVariant value = QVPropertyList::readFile(m_path, &error);
    if (value.metaType().id() != QMetaType::QVariantMap) {
        *damaged = true;
        // Kept aside, so the next write cannot replace it with less and its values can still be recovered.
        const QString aside = m_path + QStringLiteral(".damaged-") +
                              QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        const bool kept = QFile::rename(m_path, aside);
        QVLogError(
            QStringLiteral("User defaults %1 unreadable (%2); %3")
                .arg(m_path, error.isValid() ? error.localizedDescription() : QStringLiteral("not a dictionary"),
                     kept ? QStringLiteral("kept as %1").arg(aside) : QStringLiteral("it could not be moved aside")));
        return {};
    }
    return value.toMap();
}

QVariant QVUserDefaults::effectiveLocked(const QString &key) const
{
    const auto stored = m_stored.constFind(key);
    if (stored != m_stored.cend())
        return stored.value();
    return m_registered.value(key);
}

void QVUserDefaults::registerDefaults(const QVariantMap &defaults)
{
    QList<Change> changes;
    {
        QMutexLocker locker(&m_mutex);
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
            const QVariant before = effectiveLocked(it.key());
            m_registered.insert(it.key(), it.value());
            const QVariant after = effectiveLocked(it.key());
            if (before != after)
                changes.append({it.key(), after});
        }
    }
    notify(changes);
}

QVariant QVUserDefaults::objectForKey(const QString &key) const
{
    QMutexLocker locker(&m_mutex);
    return effectiveLocked(key);
}

bool QVUserDefaults::setObjectForKey(const QVariant &value, const QString &key)
{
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
    QList<Change> changes;
    {
        QMutexLocker locker(&m_mutex);
        const QVariant before = effectiveLocked(key);
        if (m_stored.contains(key) && m_stored.value(key) == value)
            return true;
        m_stored.insert(key, value);
        m_changedKeys.insert(key);
        if (before != value)
            changes.append({key, value});
    }
    notify(changes);
    return true;
}

void QVUserDefaults::removeObjectForKey(const QString &key)
{
    QList<Change> changes;
    {
        QMutexLocker locker(&m_mutex);
        if (!m_stored.contains(key))
            return;
        const QVariant before = effectiveLocked(key);
        m_stored.remove(key);
        m_changedKeys.insert(key);
        const QVariant after = effectiveLocked(key);
        if (before != after)
            changes.append({key, after});
    }
    notify(changes);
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
    QMutexLocker locker(&m_mutex);
    QVariantMap all = m_registered;
    all.insert(m_stored);
    return all;
}

QVariantMap QVUserDefaults::persistentDomain() const
{
    QMutexLocker locker(&m_mutex);
    return m_stored;
}

quint64 QVUserDefaults::addObserver(const QString &key, Observer observer)
{
    QMutexLocker locker(&m_mutex);
    const quint64 token = m_nextToken++;
    m_observers.insert(token, {key, std::move(observer)});
    return token;
}

void QVUserDefaults::removeObserver(quint64 token)
{
    QMutexLocker locker(&m_mutex);
    m_observers.remove(token);
}

void QVUserDefaults::notify(const QList<Change> &changes)
{
    if (changes.isEmpty())
        return;
    QList<QPair<QString, Observer>> observers;
    {
        QMutexLocker locker(&m_mutex);
        observers = m_observers.values();
    }
    for (const Change &change : changes)
        for (const auto &[key, observer] : std::as_const(observers))
            if (key == change.key && observer)
                observer(change.key, change.value);
}

void QVUserDefaults::setWritesChanges(bool writes)
{
    QMutexLocker locker(&m_mutex);
    m_writesChanges = writes;
}

bool QVUserDefaults::synchronize(QVError *error)
{
    QList<Change> changes;
    {
        QMutexLocker locker(&m_mutex);
        if (!m_writesChanges)
            return true;
        const Stamp stamp = stampOfFile();
        const bool fileChanged = !(stamp == m_stamp);
        if (!fileChanged && m_changedKeys.isEmpty())
            return true;
        bool damaged = false;
        QVariantMap merged = fileChanged ? readFile(&damaged) : m_stored;
        if (damaged) {
            // What this process knew stays, with its pending changes; nothing of the damaged file can be merged.
            merged = m_stored;
            for (auto it = m_stored.cbegin(); it != m_stored.cend(); ++it)
                m_changedKeys.insert(it.key());
        } else if (fileChanged)
            for (const QString &key : std::as_const(m_changedKeys)) {
                if (m_stored.contains(key))
                    merged.insert(key, m_stored.value(key));
                else
                    merged.remove(key);
            }
        if (!m_changedKeys.isEmpty()) {
            const QString folder = QFileInfo(m_path).absolutePath();
            if (!QDir().mkpath(folder)) {
                if (error)
                    *error =
                        QVError::make(QVError::Ordinary,
                                      qv::localize(QStringLiteral("The folder %1 could not be made.")).arg(folder));
                QVLogError(QStringLiteral("User defaults not written to %1").arg(m_path));
                return false;
            }
            if (!QVPropertyList::writeFile(m_path, merged, QVPropertyList::Format::Xml, error)) {
                QVLogError(QStringLiteral("User defaults not written to %1").arg(m_path));
                return false;
            }
            m_changedKeys.clear();
        }
        QVariantMap before = m_registered;
        before.insert(m_stored);
        m_stored = merged;
        m_stamp = stampOfFile();
        QVariantMap after = m_registered;
        after.insert(m_stored);
        QSet<QString> keys(before.keyBegin(), before.keyEnd());
        keys.unite(QSet<QString>(after.keyBegin(), after.keyEnd()));
        for (const QString &key : std::as_const(keys))
            if (before.value(key) != after.value(key))
                changes.append({key, after.value(key)});
    }
    notify(changes);
    return true;
}
