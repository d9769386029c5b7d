#pragma once
// Watches a set of folders and everything below them with one inotify instance on the main loop, and hands the
// files that were created, moved in or finished writing to a callback, coalesced over 0.25 seconds. A file is
// handed over only once complete: closed after writing, moved in, or (when found in a folder that just appeared,
// or linked in) no longer open for writing, or of unchanged size over one interval where that cannot be told.
// A name that is not UTF-8 is handed over kept whole as qv::pathFromNative spells it (Qt cannot open it by that
// text; qv::nativePath gives its bytes).

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <functional>

class QSocketNotifier;

class FSDirectoryObserver : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const QStringList &paths)>;

    // How long changes are gathered before one call of the callback.
    static constexpr int kLatencyMs = 250;
    static constexpr int kQuietMs = 600;

    // Keeps the callback; watches nothing until observeDirectories.
    explicit FSDirectoryObserver(Callback callback, QObject *parent = nullptr);
    ~FSDirectoryObserver() override;

    // Replaces the watched folders and starts again from now. Main thread.
    void observeDirectories(const QStringList &paths);
    // Watches nothing any more. Main thread.
    void stopObservingDirectories();
    // Stops the running watch and starts one over the current folders. Main thread.
    void refresh();
    // Watches one of the observed folders anew from now, without reporting what it holds: for a folder that went
    // away and came back (its old watch ended with it). Main thread.
    void watchAgain(const QString &folder);
    // Hands the readable ones of `paths` to the callback, in their order.
    void fileChanges(const QStringList &paths);

    const QStringList &observedDirectories() const { return m_observedDirectories; }
    bool isObserving() const { return m_fd >= 0; }

    // True when a name beginning with "." is among the last 10 components of the path.
    static bool isHiddenPath(const QString &path);

private:
    void stop();
    void readEvents();
    void deliver();
    void addPending(const QString &path);
    // A file that may still be written: handed over once it settled (see checkSettling).
    void addSettling(const QString &path);
    // A file a writer just closed: handed over once no writer holds it and nothing was written to it for kQuietMs,
    // so a writer that reopens the file for each chunk is not reported at each partial size.
    void settleAfterWrite(const QString &path);
    void checkSettling();
    // Watches `folder` and its visible sub-folders; with `reportFiles` their files count as new.
    void watchTree(const QString &folder, bool reportFiles, const QDateTime &changedSince = {});
    bool addWatch(const QString &folder);
    void forgetTree(const QString &folder);
    void rescan();

    Callback m_callback;
    QStringList m_observedDirectories;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QHash<int, QString> m_folderOfWatch;
    QHash<QString, int> m_watchOfFolder;
    QStringList m_pending;
    QSet<QString> m_pendingSet;
    QTimer m_latency;
    struct Settling {
        qint64 size = -1;
        qint64 modified = 0;  // ns
        qint64 quietFrom = 0; // ms (monotonic) of the last write seen; 0 for a file found without one
    };
    QHash<QString, Settling> m_settling;
    QTimer m_settleTimer;
    QElapsedTimer m_clock;
    QDateTime m_lastCompleteRead; // events read up to this moment were not lost to an overflow
};
