#pragma once
// The software updater: reads the update feed (UpdateFeed) on a thread of its own, compares the newest
// release with the running version and tells the user, with the release notes and a button that opens the
// download page in the browser. It never downloads or runs anything.
//
// The regular feed is the user default "UpdateFeedURL"; the beta feed is the page "/updater_beta.php" on the
// same server. A beta version ("b" in the short version) or the user default "Beta" uses the beta feed for both
// menu checks. Automatic checks (user default "UpdateAutomaticChecks", registered on) run every 600 seconds and
// speak up only when there is an update; a beta also checks once at start.

#include "app/UpdateFeed.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <memory>

#include <QThread>

class QVUpdater : public QObject {
    Q_OBJECT
public:
    static inline const QString kFeedKey = QStringLiteral("UpdateFeedURL");
    static inline const QString kAutomaticChecksKey = QStringLiteral("UpdateAutomaticChecks");
    static inline const QString kBetaFeedPath = QStringLiteral("/updater_beta.php");
    static constexpr int kCheckIntervalSeconds = 600;
    static constexpr int kTimeoutMs = 30000;

    struct Outcome {
        enum class Status { UpdateAvailable, UpToDate, NoFeed, Failed };
        Status status = Status::NoFeed;
        QUrl feed;
        QString currentVersion;
        UpdateFeed::Item update; // the newest newer release (UpdateAvailable)
        QString error;           // why it failed (Failed)
    };

    explicit QVUpdater(QObject *parent = nullptr);
    ~QVUpdater() override;

    // Registers "UpdateAutomaticChecks" as on (the program does so with its other defaults).
    static void registerDefaults();
    // Whether this run takes betas: a short version with "b", else the user default "Beta".
    static bool isBeta();
    // The feed addresses; empty when no feed is set or the address is no http(s) address.
    static QUrl regularFeedURL();
    static QUrl betaFeedURL();

    // The set-up once made: the automatic checks, and for a beta a background check at once.
    void awakeFromNib();
    // The menu's checks; they always answer, also when the program is up to date or the check failed.
    void checkForUpdates();
    void checkForBetaUpdates();
    // Tells the user only of an update; failures are logged.
    void checkInBackground();

    // For tests and the developer tool: the version compared with (default: the program's) and the time limit.
    void setCurrentVersion(const QString &version) { m_currentVersion = version; }
    void setTimeoutMs(int milliseconds) { m_timeoutMs = milliseconds; }

    // The whole check, blocking the calling thread (never the main thread of the program): fetch at most
    // kMaxFeedBytes within the time limit, parse, compare. `cancelled` ends it early.
    static Outcome runCheck(const QUrl &feed, const QString &currentVersion, bool includeBeta, int timeoutMs,
                            const std::atomic_bool *cancelled = nullptr);
    // Tells the user through the presenter (a background check: only an update).
    static void present(const Outcome &outcome, bool userInitiated);

signals:
    // On the main thread, after each check, before the user is told.
    void checkFinished(const QVUpdater::Outcome &outcome);

private:
    void startCheck(const QUrl &feed, bool includeBeta, bool userInitiated);
    void finishCheck(const Outcome &outcome);

    QTimer m_timer;
    QPointer<QThread> m_thread;
    std::shared_ptr<std::atomic_bool> m_cancel;
    QString m_currentVersion;
    int m_timeoutMs = kTimeoutMs;
    bool m_userWaiting = false;
};
