#include "platform/fsevents/FSDirectoryObserver.h"

#include "kit/Assert.h"
#include "kit/Log.h"
#include "kit/NativePath.h"

#include <QDir>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kFolderMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE_SELF |
                                 IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

// Files changed up to this long before a lost-events moment are reported again after an overflow.
constexpr int kOverflowMarginMs = 2000;

// Logs a long list of paths by its start only: a burst of thousands of files would make one huge line.
QString pathsForLog(const QStringList &paths)
{
    constexpr int kShown = 20;
    if (paths.size() <= kShown)
        return QLatin1Char('(') + paths.join(QStringLiteral(", ")) + QLatin1Char(')');
    return QLatin1Char('(') + paths.mid(0, kShown).join(QStringLiteral(", ")) +
           QStringLiteral(", … %1 more)").arg(paths.size() - kShown);
}

QString withoutTrailingSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

enum class WriteState { Open, Closed, Unknown };

// Whether some process holds the file open for writing. A read lease is granted only when nobody does; it is
// given back at once. Leases need the file's owner (or CAP_LEASE) and a local file system, else Unknown.
WriteState writeStateOf(const QString &path)
{
    const int fd = ::open(qv::nativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return WriteState::Unknown;
    // A writer opening the file while we hold the lease would signal us with SIGIO, whose default action ends
    // the process; SIGURG is ignored by default.
    WriteState state = WriteState::Unknown;
    if (::fcntl(fd, F_SETSIG, SIGURG) == 0) {
        if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
            ::fcntl(fd, F_SETLEASE, F_UNLCK);
            state = WriteState::Closed;
        } else if (errno == EAGAIN) {
            state = WriteState::Open;
        }
    }
    ::close(fd);
    return state;
}

// Size and modification time of the file a path names (links followed); false when it is gone or no file.
bool statFile(const QString &path, qint64 *size, qint64 *modified)
{
    struct stat st {};
    if (::stat(qv::nativePath(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *size = qint64(st.st_size);
    *modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

QDateTime fileTimeOf(const struct timespec &time)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000, Qt::UTC);
}

} // namespace

FSDirectoryObserver::FSDirectoryObserver(Callback callback, QObject *parent)
    : QObject(parent), m_callback(std::move(callback))
{
    m_latency.setSingleShot(true);
    m_latency.setInterval(kLatencyMs);
    connect(&m_latency, &QTimer::timeout, this, &FSDirectoryObserver::deliver);
    m_settleTimer.setInterval(kLatencyMs);
    connect(&m_settleTimer, &QTimer::timeout, this, &FSDirectoryObserver::checkSettling);
    m_clock.start();
}

FSDirectoryObserver::~FSDirectoryObserver()
{
    stop();
}

bool FSDirectoryObserver::isHiddenPath(const QString &path)
{
    if (path.size() < 3)
        return false;
    QString rest = withoutTrailingSlashes(path);
    for (int i = 0; i < 10; ++i) {
        const qsizetype slash = rest.lastIndexOf(QLatin1Char('/'));
        const QString component = slash < 0 ? rest : rest.mid(slash + 1);
        if (component.startsWith(QLatin1Char('.')))
            return true;
        if (component.isEmpty())
            return false;
        rest = slash < 0 ? QString() : (slash == 0 ? QStringLiteral("/") : rest.left(slash));
        if (rest.size() <= 2)
            return false;
    }
    return false;
}

void FSDirectoryObserver::observeDirectories(const QStringList &paths)
{
    QVAssertMainThread();
    m_observedDirectories.clear();
    for (const QString &path : paths) {
        const QString clean = QDir::cleanPath(path);
        if (!clean.isEmpty() && !m_observedDirectories.contains(clean))
            m_observedDirectories.append(clean);
    }
    refresh();
}

void FSDirectoryObserver::stopObservingDirectories()
{
    QVAssertMainThread();
    m_observedDirectories.clear();
    refresh();
}

void FSDirectoryObserver::stop()
{
    if (m_fd < 0)
        return;
    QVLogInfo(QStringLiteral("File Tracker: Stop observing"));
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_fd);
    m_fd = -1;
    m_folderOfWatch.clear();
    m_watchOfFolder.clear();
    // Changes gathered but not yet handed over belong to the stream that ends here.
    m_latency.stop();
    m_pending.clear();
    m_pendingSet.clear();
    m_settleTimer.stop();
    m_settling.clear();
}

void FSDirectoryObserver::refresh()
{
    QVAssertMainThread();
    stop();
    if (m_observedDirectories.isEmpty()) {
        QVLogInfo(QStringLiteral("File Tracker: No need to start new observer right now"));
        return;
    }
    QVLogInfo(QStringLiteral("File Tracker: Start observing %1").arg(pathsForLog(m_observedDirectories)));
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        QVLogError(
            QStringLiteral("File Tracker: inotify unavailable: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FSDirectoryObserver::readEvents);
    m_lastCompleteRead = QDateTime::currentDateTimeUtc();
    // Present files are not reported: the watch starts from now.
    for (const QString &folder : std::as_const(m_observedDirectories))
        watchTree(folder, false);
    QVLogInfo(QStringLiteral("File Tracker: Successfully started observing..."));
}

void FSDirectoryObserver::watchAgain(const QString &folder)
{
    QVAssertMainThread();
    const QString clean = QDir::cleanPath(folder);
    if (m_fd < 0 || !m_observedDirectories.contains(clean))
        return;
    forgetTree(clean);
    watchTree(clean, false);
}

bool FSDirectoryObserver::addWatch(const QString &folder)
{
    // A watched folder itself may be a symbolic link; below it, links are not followed, so no loop can form.
    const bool isRoot = m_observedDirectories.contains(folder);
    const uint32_t mask = isRoot ? (kFolderMask & ~uint32_t(IN_DONT_FOLLOW)) : kFolderMask;
    const int wd = inotify_add_watch(m_fd, qv::nativePath(folder).constData(), mask);
    if (wd < 0) {
        QVLogWarn(
            QStringLiteral("File Tracker: cannot watch %1: %2").arg(folder, QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    // The same folder moved within the tree keeps its watch: only its path changes.
    if (const QString old = m_folderOfWatch.value(wd); !old.isEmpty() && old != folder)
        m_watchOfFolder.remove(old);
    m_folderOfWatch.insert(wd, folder);
    m_watchOfFolder.insert(folder, wd);
    return true;
}

void FSDirectoryObserver::watchTree(const QString &folder, bool reportFiles, const QDateTime &changedSince)
{
    if (!addWatch(folder))
        return;
    // By the names' bytes: a name that is not UTF-8 is kept whole (qv::pathFromNative) and reported too.
    const QByteArray native = qv::nativePath(folder);
    for (const QByteArray &name : qv::nativeEntries(native).value_or(QList<QByteArray>())) {
        if (name.startsWith('.'))
            continue;
        const QByteArray entry = native + '/' + name;
        struct stat st {};
        if (::lstat(entry.constData(), &st) != 0)
            continue;
        const QString path = folder + QLatin1Char('/') + qv::pathFromNative(name);
        if (S_ISDIR(st.st_mode)) {
            watchTree(path, reportFiles, changedSince);
        } else if (reportFiles && S_ISREG(st.st_mode) &&
                   (!changedSince.isValid() || fileTimeOf(st.st_ctim) >= changedSince ||
                    fileTimeOf(st.st_mtim) >= changedSince)) {
            // Found, not announced: its writer may be busy with it still.
            addSettling(path);
        }
    }
}

void FSDirectoryObserver::forgetTree(const QString &folder)
{
    const QString prefix = folder + QLatin1Char('/');
    QList<int> gone;
    for (auto it = m_watchOfFolder.cbegin(); it != m_watchOfFolder.cend(); ++it) {
        if (it.key() == folder || it.key().startsWith(prefix))
            gone.append(it.value());
    }
    for (int wd : gone) {
        m_watchOfFolder.remove(m_folderOfWatch.take(wd));
        inotify_rm_watch(m_fd, wd);
    }
}

void FSDirectoryObserver::addPending(const QString &path)
{
    if (isHiddenPath(path) || m_pendingSet.contains(path))
        return;
    m_pendingSet.insert(path);
    m_pending.append(path);
    // The latency counts from the first change of a batch, so a long burst still arrives in steady batches.
    if (!m_latency.isActive())
        m_latency.start();
}

void FSDirectoryObserver::addSettling(const QString &path)
{
    if (isHiddenPath(path) || m_pendingSet.contains(path) || m_settling.contains(path))
        return;
    Settling state;
    if (!statFile(path, &state.size, &state.modified))
        return;
    m_settling.insert(path, state);
    if (!m_settleTimer.isActive())
        m_settleTimer.start();
}

void FSDirectoryObserver::settleAfterWrite(const QString &path)
{
    if (isHiddenPath(path) || m_pendingSet.contains(path))
        return;
    Settling state;
    if (!statFile(path, &state.size, &state.modified))
        return;
    state.quietFrom = m_clock.elapsed() + 1; // never 0, which marks a file found without a write
    m_settling.insert(path, state);
    if (!m_settleTimer.isActive())
        m_settleTimer.start();
}

void FSDirectoryObserver::checkSettling()
{
    for (auto it = m_settling.begin(); it != m_settling.end();) {
        Settling now;
        if (!statFile(it.key(), &now.size, &now.modified)) {
            it = m_settling.erase(it);
            continue;
        }
        const bool still = now.size == it->size && now.modified == it->modified;
        if (it->quietFrom > 0) {
            // Written to lately: a new write starts the quiet time again.
            if (!still) {
                *it = now;
                it->quietFrom = m_clock.elapsed() + 1;
                ++it;
                continue;
            }
            if (m_clock.elapsed() + 1 - it->quietFrom < kQuietMs || writeStateOf(it.key()) == WriteState::Open) {
                ++it;
                continue;
            }
            addPending(it.key());
            it = m_settling.erase(it);
            continue;
        }
        const WriteState state = writeStateOf(it.key());
        if (state == WriteState::Closed || (state == WriteState::Unknown && still)) {
            addPending(it.key());
            it = m_settling.erase(it);
            continue;
        }
        *it = now;
        ++it;
    }
    if (m_settling.isEmpty())
        m_settleTimer.stop();
}

void FSDirectoryObserver::readEvents()
{
    const QDateTime readStart = QDateTime::currentDateTimeUtc();
    bool overflow = false;
    alignas(struct inotify_event) char buffer[64 * 1024];
    // A bounded number of reads per wake-up: under a long burst the latency timer still gets its turn, and the
    // notifier wakes us again for the rest.
    for (int reads = 0; reads < 16; ++reads) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0) {
            if (length < 0 && errno == EINTR)
                continue;
            break;
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + offset);
            offset += ssize_t(sizeof(struct inotify_event)) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                overflow = true;
                continue;
            }
            if (event->mask & IN_IGNORED) {
                m_watchOfFolder.remove(m_folderOfWatch.take(event->wd));
                continue;
            }
            const QString folder = m_folderOfWatch.value(event->wd);
            if (folder.isEmpty())
                continue;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                // A sub-folder that went away; its watch ends with IN_IGNORED or was moved along with it.
                struct stat st {};
                if (!m_observedDirectories.contains(folder) &&
                    (::stat(qv::nativePath(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)))
                    forgetTree(folder);
                continue;
            }
            if (event->len == 0)
                continue;
            const QString path = folder + QLatin1Char('/') + qv::pathFromNative(QByteArray(event->name));
            if (isHiddenPath(path))
                continue;
            if (event->mask & IN_ISDIR) {
                if (event->mask & IN_MOVED_FROM)
                    forgetTree(path);
                else if (event->mask & (IN_CREATE | IN_MOVED_TO))
                    // Files may land in a new folder before its watch exists: report what it holds already.
                    watchTree(path, true);
                continue;
            }
            if (event->mask & IN_MOVED_TO) {
                // A rename brings the whole file at once.
                m_settling.remove(path);
                addPending(path);
            } else if (event->mask & IN_CLOSE_WRITE) {
                settleAfterWrite(path);
            } else if (event->mask & IN_CREATE) {
                // A hard link brings a file without any write in this folder; a new file of its own is awaited
                // until its writer closes it. A symbolic link is not taken: it could point at any file the user
                // can read, and the first look through the folder skips links too.
                struct stat st {};
                if (::lstat(qv::nativePath(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1)
                    addSettling(path);
            }
        }
    }
    if (overflow) {
        QVLogWarn(QStringLiteral("File Tracker: too many changes at once, looking through the folders again"));
        rescan();
    }
    m_lastCompleteRead = overflow ? QDateTime::currentDateTimeUtc() : readStart;
}

void FSDirectoryObserver::rescan()
{
    // Events since the last complete read were lost: every file changed since then (with a margin for timestamp
    // granularity) counts as new, and folders made meanwhile get their watches.
    const QDateTime since = m_lastCompleteRead.addMSecs(-kOverflowMarginMs);
    for (const QString &folder : std::as_const(m_observedDirectories))
        watchTree(folder, true, since);
}

void FSDirectoryObserver::deliver()
{
    if (m_pending.isEmpty())
        return;
    const QStringList paths = m_pending;
    m_pending.clear();
    m_pendingSet.clear();
    QVLogInfo(QStringLiteral("!!! File changed %1").arg(pathsForLog(paths)));
    fileChanges(paths);
}

void FSDirectoryObserver::fileChanges(const QStringList &paths)
{
    QVLogInfo(QStringLiteral("File Tracker: Valid file changes in %1; observed %2")
                  .arg(pathsForLog(paths), pathsForLog(m_observedDirectories)));
    if (!m_callback)
        return;
    // Files deleted or moved away since their event are dropped here.
    QStringList readable;
    readable.reserve(paths.size());
    for (const QString &path : paths) {
        // A link moved in (IN_MOVED_TO) is left out like one made here. By the name's bytes: one that is not
        // UTF-8 is handed over kept whole (qv::pathFromNative).
        const QByteArray native = qv::nativePath(path);
        struct stat st {};
        if (::lstat(native.constData(), &st) == 0 && !S_ISLNK(st.st_mode) && ::access(native.constData(), R_OK) == 0)
            readable.append(path);
    }
    m_callback(readable);
}
