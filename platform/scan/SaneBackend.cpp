/*
 * Runs SANE through a separate helper process and talks to it over a Unix socket pair with
 * length-prefixed messages. start() spawns the helper, hands the session to an optional watcher,
 * then waits for the helper's first message reporting whether SANE started. request() serialises
 * one send-and-receive exchange under the session mutex, with a timeout on each read. Any failure
 * marks the session dead and kills the helper. kill() and cancelScan() only signal the process, so
 * another thread can use them while a request is blocked.
 */
#include "platform/scan/SaneBackend_p.h"

#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the helper inherits this process's environment.
extern char **environ;

namespace sanebackend {

namespace {

constexpr int kChannel = 3; // the helper's end of the socket

// send may write only part of the message, so it loops, advancing by what was sent. A return of
// zero counts as failure so the loop cannot spin.
bool sendAll(int fd, const std::string &message)
{
    const char *data = message.data();
    size_t length = message.size();
    while (length > 0) {
        // No SIGPIPE from a helper that is gone: the send fails instead.
        const ssize_t sent = ::send(fd, data, length, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        length -= size_t(sent);
    }
    return true;
}

// Reads `length` bytes, waiting at most `timeoutMs` for each piece; false on timeout, end or error.
bool readAll(int fd, char *data, size_t length, int timeoutMs, QString *why)
{
    while (length > 0) {
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, timeoutMs);
        // A retry after EINTR waits the full timeoutMs again, which is why the timeout applies per
        // piece rather than to the whole read.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            *why = qv::localize(QStringLiteral("the scanner did not answer for %1 seconds")).arg(timeoutMs / 1000);
            return false;
        }
        // A poll error other than EINTR becomes -1 so it takes the same path as a closed peer,
        // where recv returns 0 at end of stream.
        const ssize_t got = ready < 0 ? -1 : ::recv(fd, data, length, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            *why = qv::localize(QStringLiteral("the scanner's helper process ended"));
            return false;
        }
        data += got;
        length -= size_t(got);
    }
    return true;
}

} // namespace

// Null rather than empty for unknown statuses, so callers can test isNull() and fall back to the
// helper's own text.
QString statusText(int status)
{
    switch (status) {
    case SANE_STATUS_UNSUPPORTED:
        return qv::localize(QStringLiteral("Operation not supported"));
    case SANE_STATUS_CANCELLED:
        return qv::localize(QStringLiteral("Operation was cancelled"));
    case SANE_STATUS_DEVICE_BUSY:
        return qv::localize(QStringLiteral("Device busy"));
    case SANE_STATUS_INVAL:
        return qv::localize(QStringLiteral("Invalid argument"));
    case SANE_STATUS_EOF:
        return qv::localize(QStringLiteral("End of file reached"));
    case SANE_STATUS_JAMMED:
        return qv::localize(QStringLiteral("Document feeder jammed"));
    case SANE_STATUS_NO_DOCS:
        return qv::localize(QStringLiteral("Document feeder out of documents"));
    case SANE_STATUS_COVER_OPEN:
        return qv::localize(QStringLiteral("Scanner cover is open"));
    case SANE_STATUS_IO_ERROR:
        return qv::localize(QStringLiteral("Error during device I/O"));
    case SANE_STATUS_NO_MEM:
        return qv::localize(QStringLiteral("Out of memory"));
    case SANE_STATUS_ACCESS_DENIED:
        return qv::localize(QStringLiteral("Access to resource has been denied"));
    default:
        return {};
    }
}

// The path beside the program is checked only when a QCoreApplication exists, since
// applicationDirPath() needs one.
QString helperPath()
{
    QString fromEnvironment = qEnvironmentVariable("ORDALO_SCAN_HELPER");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    if (QCoreApplication::instance()) {
        QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ordalo-scan-helper"));
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
    return QStringLiteral(ORDALO_SCAN_HELPER_PATH);
}

std::unique_ptr<Session> Session::start(QString *error, const std::function<void(Session *)> &watch)
{
    int sockets[2];
    // SOCK_CLOEXEC keeps both ends out of other children; the dup2 copy at descriptor 3 in the
    // helper does not carry the flag, so it survives the exec.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The helper talks on descriptor 3; its standard output goes to standard error, so a backend that prints
    // cannot garble the messages.
    posix_spawn_file_actions_adddup2(&actions, sockets[1], kChannel);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    const QByteArray path = QFile::encodeName(helperPath());
    char *const argv[] = {const_cast<char *>(path.constData()), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(sockets[1]);
    // The parent's copy of the helper's end was closed above, so the helper's exit shows here as
    // end of stream. posix_spawn returns its error number instead of setting errno, hence
    // strerror(spawned).
    if (spawned != 0) {
        ::close(sockets[0]);
        *error = qv::localize(QStringLiteral("the scanner helper %1 cannot start: %2"))
                     .arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(strerror(spawned)));
        QVLogError(QStringLiteral("Scanner: %1").arg(*error));
        return nullptr;
    }
    // Constructed with new because the constructor is private.
    std::unique_ptr<Session> session(new Session);
    session->m_channel = sockets[0];
    session->m_pid = pid;
    // The watcher sees the session before the first receive, so a kill can interrupt a slow SANE
    // start.
    if (watch)
        watch(session.get());
    // The helper's first message says whether SANE started.
    std::string message;
    QString why;
    if (!session->receive(message, kRequestTimeoutMs, &why)) {
        // The watcher is cleared before the session is destroyed, so it never holds a dangling
        // pointer.
        if (watch)
            watch(nullptr);
        session->stop();
        *error = why;
        // A failure caused by kill() was asked for and is not logged.
        if (!session->wasKilled())
            QVLogError(QStringLiteral("Scanner: %1").arg(why));
        return nullptr;
    }
    sanewire::Reader fields(std::move(message));
    const auto status = SANE_Status(fields.integer());
    const QString text = QString::fromStdString(fields.bytes());
    if (!fields.good() || status != SANE_STATUS_GOOD) {
        if (watch)
            watch(nullptr);
        session->stop();
        *error = statusText(status).isNull() ? text : statusText(status);
        return nullptr;
    }
    return session;
}

Session::~Session()
{
    stop();
}

void Session::stop()
{
    // exchange(-1) lets only one caller reap the process, and afterwards kill() and cancelScan()
    // send no signal to a reaped pid.
    const pid_t pid = m_pid.exchange(-1);
    if (m_channel >= 0) {
        ::close(m_channel);
        m_channel = -1;
    }
    if (pid <= 0)
        return;
    // A closed channel ends a healthy helper at once; one that is stuck is killed.
    for (int i = 0; i < 50; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

bool Session::receive(std::string &message, int timeoutMs, QString *why)
{
    uint32_t length = 0;
    // The length prefix is checked against kMaximumMessage before the buffer is allocated.
    if (!readAll(m_channel, reinterpret_cast<char *>(&length), sizeof length, timeoutMs, why))
        return false;
    if (length > sanewire::kMaximumMessage) {
        *why = qv::localize(QStringLiteral("the scanner's helper process sent a malformed answer"));
        return false;
    }
    message.assign(length, '\0');
    return readAll(m_channel, message.data(), length, timeoutMs, why);
}

Reply Session::request(const sanewire::Writer &message, int timeoutMs)
{
    // Only requests take this lock; kill() and cancelScan() do not, so they can reach a helper
    // while a request is blocked reading.
    QMutexLocker locker(&m_mutex);
    Reply reply;
    if (m_dead) {
        reply.text = qv::localize(QStringLiteral("the scanner's helper process has stopped"));
        return reply;
    }
    std::string answer;
    // Preset because sendAll gives no reason, only receive does.
    QString why = qv::localize(QStringLiteral("the scanner's helper process ended"));
    if (!sendAll(m_channel, message.framed()) || !receive(answer, timeoutMs, &why)) {
        if (!m_killed)
            QVLogError(QStringLiteral("Scanner: %1").arg(why));
        // Later requests then fail at once without touching the closed channel.
        m_dead = true;
        // Kill first: a hung helper would not read the closed channel.
        if (const pid_t pid = m_pid.load(); pid > 0)
            ::kill(pid, SIGKILL);
        stop();
        reply.text = why;
        return reply;
    }
    reply.fields = sanewire::Reader(std::move(answer));
    reply.status = SANE_Status(reply.fields.integer());
    reply.text = QString::fromStdString(reply.fields.bytes());
    if (const QString own = statusText(reply.status); !own.isNull())
        reply.text = own;
    // The reader stays positioned after the status and text, so callers read the remaining answer
    // fields from reply.fields.
    if (!reply.fields.good()) {
        reply.status = SANE_STATUS_IO_ERROR;
        reply.text = qv::localize(QStringLiteral("the scanner's helper process sent a malformed answer"));
    }
    return reply;
}

void Session::cancelScan()
{
    // No lock is taken, so this works while a request is waiting on the read.
    if (const pid_t pid = m_pid.load(); pid > 0)
        ::kill(pid, SIGUSR1);
}

void Session::kill()
{
    // Set before the signal so the request it breaks sees it and skips logging.
    m_killed = true;
    if (const pid_t pid = m_pid.load(); pid > 0)
        ::kill(pid, SIGKILL);
}

} // namespace sanebackend
