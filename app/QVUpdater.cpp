/*
 * Runs update checks one at a time. startCheck launches a worker thread that runs the blocking
 * runCheck, which posts its Outcome back to finishCheck on the object's thread. finishCheck logs
 * the outcome, emits checkFinished and hands it to present, which builds an alert for
 * LibraryPresenter. A shared atomic flag lets the destructor stop a running check, and
 * m_userWaiting records whether any request for the running check came from the user.
 */
#include "app/QVUpdater.h"
#include "app/QVWorkspace.h"

#include "kit/Log.h"
#include "kit/QVLocalize.h"
#include "model/LibraryPresenter.h"
#include "platform/defaults/QVUserDefaults.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QThread>

namespace {

QString product()
{
    return QStringLiteral(ORDALO_PRODUCT_NAME);
}

} // namespace

QVUpdater::QVUpdater(QObject *parent) : QObject(parent), m_currentVersion(QCoreApplication::applicationVersion())
{
    registerDefaults();
    // The interval is 600 × 1000 = 600000 ms. Each tick reads the user default again, so turning
    // automatic checks off takes effect at the next tick without stopping the timer.
    m_timer.setInterval(kCheckIntervalSeconds * 1000);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (QVUserDefaults::standardUserDefaults().boolForKey(kAutomaticChecksKey))
            checkInBackground();
    });
}

QVUpdater::~QVUpdater()
{
    // Sets the flag and waits: the worker's poll aborts the request within about 100 ms, and
    // because the flag is set, the worker posts no result to this object.
    m_timer.stop();
    if (m_thread) {
        m_cancel->store(true);
        m_thread->wait();
    }
}

void QVUpdater::registerDefaults()
{
    // Automatic checks are on until the user turns them off.
    QVUserDefaults::standardUserDefaults().registerDefaults({{kAutomaticChecksKey, true}});
}

bool QVUpdater::isBeta()
{
    const QString version = QCoreApplication::applicationVersion();
    // Any "b" anywhere in the version counts, as in "2.1b3"; every call logs again when the run is
    // a beta.
    const bool beta =
        version.contains(QLatin1Char('b')) || QVUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("Beta"));
    if (beta)
        QVLogInfo(QStringLiteral("This is a beta release: %1").arg(version));
    return beta;
}

QUrl QVUpdater::regularFeedURL()
{
    return QVWorkspace::webAddress(QVUserDefaults::standardUserDefaults().stringForKey(kFeedKey));
}

QUrl QVUpdater::betaFeedURL()
{
    QUrl feed = regularFeedURL();
    if (feed.isEmpty())
        return {};
    feed.setPath(kBetaFeedPath);
    feed.setQuery(QString());
    feed.setFragment(QString());
    return feed;
}

void QVUpdater::awakeFromNib()
{
    m_timer.start();
    // The timer starts first, so for a non-beta run the first background check comes only after
    // 600 seconds.
    if (isBeta() && QVUserDefaults::standardUserDefaults().boolForKey(kAutomaticChecksKey))
        checkInBackground();
}

void QVUpdater::checkForUpdates()
{
    if (isBeta()) {
        checkForBetaUpdates();
        return;
    }
    startCheck(regularFeedURL(), false, true);
}

void QVUpdater::checkForBetaUpdates()
{
    startCheck(betaFeedURL(), true, true);
}

void QVUpdater::checkInBackground()
{
    const bool beta = isBeta();
    startCheck(beta ? betaFeedURL() : regularFeedURL(), beta, false);
}

void QVUpdater::startCheck(const QUrl &feed, bool includeBeta, bool userInitiated)
{
    // A second request starts nothing, even for another feed: the running check's result is the
    // one that is reported.
    if (m_thread) {
        // The running check answers the user as well.
        m_userWaiting = m_userWaiting || userInitiated;
        return;
    }
    m_userWaiting = userInitiated;
    // Without a feed no thread is made, and finishCheck runs synchronously within this call.
    if (feed.isEmpty()) {
        finishCheck({Outcome::Status::NoFeed, {}, m_currentVersion, {}, {}});
        return;
    }
    QVLogInfo(QStringLiteral("Checking for updates at %1").arg(feed.toString()));
    // Each check gets its own flag; the worker holds a copy of the shared pointer, so the flag
    // outlives the updater.
    m_cancel = std::make_shared<std::atomic_bool>(false);
    auto cancel = m_cancel;
    const QString version = m_currentVersion;
    const int timeoutMs = m_timeoutMs;
    // The worker takes copies of the version and the time limit instead of reading members, so
    // later calls to setCurrentVersion or setTimeoutMs do not reach a running check.
    m_thread = QThread::create([this, feed, version, includeBeta, timeoutMs, cancel] {
        const Outcome outcome = runCheck(feed, version, includeBeta, timeoutMs, cancel.get());
        // The result is queued to this object's thread; a cancelled check's result is dropped.
        if (!cancel->load())
            QMetaObject::invokeMethod(
                this, [this, outcome] { finishCheck(outcome); }, Qt::QueuedConnection);
    });
    m_thread->setObjectName(QStringLiteral("Update check"));
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->start();
}

void QVUpdater::finishCheck(const Outcome &outcome)
{
    if (m_thread) {
        // The queued call can arrive while the worker is still leaving its function; the wait lets
        // the thread end, and clearing the pointer lets the next check start.
        m_thread->wait();
        m_thread = nullptr;
    }
    switch (outcome.status) {
    case Outcome::Status::UpdateAvailable:
        QVLogInfo(
            QStringLiteral("Update available: %1 (running %2)").arg(outcome.update.version, outcome.currentVersion));
        break;
    case Outcome::Status::UpToDate:
        QVLogInfo(QStringLiteral("No update: %1 is the newest version").arg(outcome.currentVersion));
        break;
    case Outcome::Status::NoFeed:
        QVLogInfo(QStringLiteral("No update feed is set"));
        break;
    case Outcome::Status::Failed:
        QVLogWarn(QStringLiteral("Update check failed: %1").arg(outcome.error));
        break;
    }
    emit checkFinished(outcome);
    // Reads and resets the user flag in one step, so the next check starts with no user waiting.
    present(outcome, std::exchange(m_userWaiting, false));
}

QVUpdater::Outcome QVUpdater::runCheck(const QUrl &feed, const QString &currentVersion, bool includeBeta, int timeoutMs,
                                       const std::atomic_bool *cancelled)
{
    Outcome outcome{Outcome::Status::Failed, feed, currentVersion, {}, {}};
    if (QVWorkspace::webAddress(feed.toString()).isEmpty()) {
        outcome.error = qv::localize(QStringLiteral("The feed address “%1” is no web address.")).arg(feed.toString());
        return outcome;
    }
    // The manager, the reply and the loop all live on the calling thread, and the local event loop
    // drives the request there.
    QNetworkAccessManager manager;
    QNetworkRequest request(feed);
    request.setTransferTimeout(timeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("%1/%2").arg(product(), currentVersion));
    // Redirects may not go from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    bool timedOut = false;
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Aborts as soon as the received count or the announced total exceeds kMaxFeedBytes, so an
    // oversized announced total stops the download before the body arrives.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
        if (received > UpdateFeed::kMaxFeedBytes || total > UpdateFeed::kMaxFeedBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    // The transfer limit restarts with every byte; this one bounds the whole check.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    limit.start(timeoutMs);
    QTimer poll;
    // Polls the cancel flag every 100 ms, because the flag cannot wake the event loop by itself.
    QObject::connect(&poll, &QTimer::timeout, reply, [&] {
        if (cancelled && cancelled->load())
            reply->abort();
    });
    poll.start(100);
    // exec is skipped when the reply has already finished, since the loop would otherwise wait for
    // a signal that was already sent.
    if (!reply->isFinished())
        loop.exec();
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    // Deleted before the manager goes out of scope; every value needed later is read first.
    delete reply;

    // The transfer limit may end the reply before the overall one does; either is the time limit.
    const bool cancelledByUser = cancelled && cancelled->load();
    // The time-out test comes first, and an aborted request that is neither too large nor
    // cancelled by the user is also reported as a time-out; 30000 ms reads as (30000 + 999) / 1000
    // = 30 seconds, and 30500 ms as 31.
    if (timedOut || error == QNetworkReply::TimeoutError ||
        (error == QNetworkReply::OperationCanceledError && !tooLarge && !cancelledByUser)) {
        outcome.error = qv::localize(QStringLiteral("The update server did not answer within %1 seconds."))
                            .arg((timeoutMs + 999) / 1000);
        return outcome;
    }
    if (tooLarge) {
        outcome.error =
            qv::localize(QStringLiteral("The update feed is larger than %1 KB.")).arg(UpdateFeed::kMaxFeedBytes / 1024);
        return outcome;
    }
    // Status 0 means no HTTP status came back; such replies fall through to the network error
    // test.
    if (status != 0 && (status < 200 || status > 299)) {
        outcome.error = qv::localize(QStringLiteral("The update server answered %1 %2.")).arg(status).arg(reason);
        return outcome;
    }
    if (error != QNetworkReply::NoError) {
        outcome.error = qv::localize(QStringLiteral("The update feed could not be loaded: %1")).arg(errorText);
        return outcome;
    }
    const UpdateFeed::Result parsed = UpdateFeed::parse(body);
    if (!parsed.ok()) {
        outcome.error = parsed.error;
        return outcome;
    }
    // newestUpdate decides from the parsed items whether one is newer; no result counts as up to
    // date.
    if (const std::optional<UpdateFeed::Item> update =
            UpdateFeed::newestUpdate(parsed.items, currentVersion, includeBeta)) {
        outcome.status = Outcome::Status::UpdateAvailable;
        outcome.update = *update;
    } else {
        outcome.status = Outcome::Status::UpToDate;
    }
    return outcome;
}

void QVUpdater::present(const Outcome &outcome, bool userInitiated)
{
    // Failures of background checks reach only the log entry written by finishCheck.
    if (!userInitiated && outcome.status != Outcome::Status::UpdateAvailable)
        return;
    LibraryPresenter::Alert alert;
    // The answer callback holds the notes view, so the accessory view stays alive until the alert
    // is answered.
    std::shared_ptr<QPlainTextEdit> notes;
    const QString openPage = qv::localize(QStringLiteral("Open Download Page"));
    switch (outcome.status) {
    case Outcome::Status::UpdateAvailable: {
        alert.style = LibraryPresenter::Style::Informational;
        alert.message = qv::localize(QStringLiteral("%1 %2 is available.")).arg(product(), outcome.update.version);
        alert.informativeText =
            qv::localize(QStringLiteral("You have version %1. Nothing is downloaded or installed by itself: the "
                                        "download page opens in your browser."))
                .arg(outcome.currentVersion);
        if (!outcome.update.releaseNotes.isEmpty()) {
            notes = std::make_shared<QPlainTextEdit>(outcome.update.releaseNotes);
            notes->setObjectName(QStringLiteral("releaseNotes"));
            notes->setReadOnly(true);
            notes->setMinimumSize(460, 180);
            alert.accessoryView = notes.get();
        }
        // Without a download page, only "Later" is offered.
        if (!outcome.update.downloadPage.isEmpty())
            alert.buttons.append(openPage);
        alert.buttons.append(qv::localize(QStringLiteral("Later")));
        break;
    }
    case Outcome::Status::UpToDate:
        alert.style = LibraryPresenter::Style::Informational;
        alert.message = qv::localize(QStringLiteral("You're up to date."));
        alert.informativeText = qv::localize(QStringLiteral("%1 %2 is the newest version available."))
                                    .arg(product(), outcome.currentVersion);
        alert.buttons = {qv::localize(QStringLiteral("OK"))};
        break;
    case Outcome::Status::NoFeed:
        alert.message = qv::localize(QStringLiteral("Updates cannot be checked."));
        alert.informativeText =
            qv::localize(QStringLiteral("No update feed is set: the user default “%1” holds none.")).arg(kFeedKey);
        alert.buttons = {qv::localize(QStringLiteral("OK"))};
        break;
    case Outcome::Status::Failed:
        alert.message = qv::localize(QStringLiteral("Updates could not be checked."));
        alert.informativeText = outcome.error;
        alert.buttons = {qv::localize(QStringLiteral("OK"))};
        break;
    }
    const QUrl page = outcome.update.downloadPage;
    LibraryPresenter::askAsSheet(alert, [notes, openPage, page](const QString &answer) {
        // Only the open-page answer acts; every other answer, including "Later", does nothing
        // here.
        if (answer == openPage && !QDesktopServices::openUrl(page))
            QVLogWarn(QStringLiteral("The download page %1 could not be opened").arg(page.toString()));
    });
}
