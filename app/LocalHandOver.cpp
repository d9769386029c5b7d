/*
 * Runs both ends of a hand-over through a local socket in a per-user runtime folder. listen checks
 * that the folder is private, clears a socket left behind and starts a QLocalServer. accept
 * refuses callers of another user and arms a timeout; read then parses one JSON line, answers OK
 * or ERROR, and emits the request's signals on the next event-loop pass. handOver is the second
 * start's side: it connects, writes one compact JSON line and waits for a one-line answer. The two
 * sides share only the paths from folderPath and socketPath and the two answer words.
 */
#include "app/LocalHandOver.h"

#include "app/ApplicationBus.h"

#include "kit/Log.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Every answer is one line; an error answer carries its reason after this prefix, which handOver
// strips off again.
const QByteArray kAnswerOK = "OK";
const QByteArray kAnswerError = "ERROR ";
// A caller that connected and says nothing is dropped after this.
constexpr int kRequestTimeoutMs = 10000;

// The folder is there (made when asked), a folder and not a link, the user's, and closed to everyone else.
bool isPrivateFolder(const QString &path, bool make, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    // A folder that already exists is not a failure, since its type, owner and mode are checked
    // below either way; the umask can only narrow the 0700.
    if (make && ::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QStringLiteral("%1 could not be made: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    struct stat info {};
    // lstat rather than stat, so a symbolic link at the path is judged as a link and fails the
    // folder test instead of being followed.
    if (::lstat(native.constData(), &info) != 0) {
        if (error)
            *error = QStringLiteral("%1 is missing").arg(path);
        return false;
    }
    // Any group or other bit fails: 0755 & 077 gives 055 and is refused, while 0700 gives 0 and
    // passes.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        if (error)
            *error = QStringLiteral("%1 is not a folder of this user's alone").arg(path);
        return false;
    }
    return true;
}

// The user id of the program at the other end of the connection; -1 when it cannot be told.
qint64 peerUid(const QLocalSocket &socket)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    // The length check refuses an answer shorter than the whole ucred structure.
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials)
        return -1;
    // Widened to qint64, so the -1 for an unknown peer can never equal a real user id in accept's
    // comparison.
    return credentials.uid;
}

void answer(QLocalSocket *socket, const QByteArray &text)
{
    socket->write(text + '\n');
    socket->flush();
    // The disconnected signal connected in accept then frees the socket.
    socket->disconnectFromServer();
}
} // namespace

QString LocalHandOver::folderPath()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // An empty runtime location yields an empty path, which every caller treats as no folder at
    // all.
    return runtime.isEmpty() ? QString() : QDir(runtime).filePath(QStringLiteral(ORDALO_PRODUCT_NAME));
}

QString LocalHandOver::socketPath()
{
    const QString folder = folderPath();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("hand-over"));
}

LocalHandOver::LocalHandOver(QObject *parent) : QObject(parent) {}

LocalHandOver::~LocalHandOver()
{
    if (m_server)
        m_server->close();
}

bool LocalHandOver::isListening() const
{
    return m_server && m_server->isListening();
}

bool LocalHandOver::listen(QString *error)
{
    const QString folder = folderPath();
    if (folder.isEmpty()) {
        if (error)
            *error = QStringLiteral("no runtime folder");
        return false;
    }
    if (!isPrivateFolder(folder, true, error))
        return false;
    const QString path = socketPath();
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // Something already sits at the socket path. A live server is refused rather than displaced;
    // only when the probe cannot connect within one second is the entry treated as left behind.
    if (::lstat(native.constData(), &info) == 0) {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(1000)) {
            probe.abort();
            if (error)
                *error = QStringLiteral("another program listens at %1").arg(path);
            return false;
        }
        // What a program that ended left behind; anything else is not ours to remove.
        if (!S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid() || ::unlink(native.constData()) != 0) {
            if (error)
                *error = QStringLiteral("%1 is in the way").arg(path);
            return false;
        }
    }
    m_server = new QLocalServer(this);
    // The socket file is limited to its owner; the peer check in accept comes on top of this.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        if (error)
            *error = m_server->errorString();
        // The failed server is dropped and the pointer reset, so isListening stays false and a
        // later listen may try again.
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &LocalHandOver::accept);
    return true;
}

void LocalHandOver::accept()
{
    // One newConnection signal may stand for several callers, so every pending connection is
    // drained.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // This frees each socket whether it is refused, times out or gets its answer.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // An unknown peer (-1) never equals the effective user id, so it is refused too.
        if (peerUid(*socket) != qint64(::geteuid())) {
            QVLogWarn(QStringLiteral("Hand-over: a caller of another user was refused"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // The timer is parented to the socket, so it goes away with a socket that is already gone;
        // otherwise the abort after ten seconds ends a silent caller.
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] { socket->abort(); });
        // Bytes that came before readyRead was connected would otherwise wait for more data to
        // arrive.
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void LocalHandOver::read(QLocalSocket *socket)
{
    // With no full line yet, the request waits for more data, unless more than 4 MiB have arrived
    // without a newline.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaximumRequestBytes)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaximumRequestBytes + 1).trimmed();
    QJsonParseError parseError;
    const QJsonDocument request = QJsonDocument::fromJson(line, &parseError);
    const QJsonObject object = request.object();
    QStringList paths;
    // A missing "files" key is not an array and so is invalid. An empty array is valid and,
    // without an action, means "activate".
    bool valid = parseError.error == QJsonParseError::NoError && request.isObject() &&
                 object.value(QStringLiteral("files")).isArray();
    for (const QJsonValue &file : object.value(QStringLiteral("files")).toArray()) {
        const QString path = file.toString();
        // A single bad entry, such as a relative "a.pdf" or a number, invalidates the whole
        // request.
        valid = valid && file.isString() && QDir::isAbsolutePath(path);
        paths.append(path);
    }
    const QString action = object.value(QStringLiteral("action")).toString();
    // An empty action is allowed; a non-empty one must be among the bus's action names.
    if (!valid || (!action.isEmpty() && !ApplicationBus::actionNames().contains(action))) {
        QVLogError(QStringLiteral("Hand-over: a request that is not one was refused"));
        answer(socket, kAnswerError + "not a request of absolute file paths and a known action");
        return;
    }
    QVLogInfo(QStringLiteral("Open from a second start: %1").arg(paths.join(QStringLiteral(", "))));
    // The caller is answered before anything is acted on, so the second start is released at once.
    answer(socket, kAnswerOK);
    // Acted on in the next pass of the event loop, as the bus's calls are.
    QTimer::singleShot(0, this, [this, paths, action] {
        // Files are opened first and the action comes after; activation happens only when a
        // request names neither.
        if (!paths.isEmpty())
            emit openRequested(paths);
        if (!action.isEmpty())
            emit actionRequested(action);
        if (paths.isEmpty() && action.isEmpty())
            emit activateRequested();
    });
}

LocalHandOver::Result LocalHandOver::handOver(const QStringList &paths, const QString &action, QString *error)
{
    const QString folder = folderPath();
    // No folder of the user's alone: no program of the user listens (and none may be trusted with the files).
    if (folder.isEmpty() || !isPrivateFolder(folder, false, nullptr))
        return Result::NoneRunning;
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(2000)) {
        // No server or a refused connection means a missing or left-behind socket, which is
        // NoneRunning; any other error is Failed.
        if (socket.error() == QLocalSocket::ServerNotFoundError ||
            socket.error() == QLocalSocket::ConnectionRefusedError)
            return Result::NoneRunning;
        if (error)
            *error = socket.errorString();
        return Result::Failed;
    }
    // "files" is always sent, even when empty; "action" only when it is non-empty, which is the
    // rule read applies.
    QJsonObject request{{QStringLiteral("files"), QJsonArray::fromStringList(paths)}};
    if (!action.isEmpty())
        request.insert(QStringLiteral("action"), action);
    // Compact JSON holds no newline, so the appended one ends the single line the server reads.
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    if (!socket.waitForBytesWritten(kAnswerTimeoutMs)) {
        if (error)
            *error = socket.errorString();
        return Result::Failed;
    }
    // Data may arrive in parts, so each wait of up to 30 seconds is repeated until a full line is
    // there.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kAnswerTimeoutMs)) {
            if (error)
                *error = QStringLiteral("no answer");
            return Result::Failed;
        }
    }
    // At most 4096 bytes of the answer are read.
    const QByteArray reply = socket.readLine(4096).trimmed();
    if (reply == kAnswerOK)
        return Result::Handed;
    // "ERROR reason" gives back the reason; any other answer gives a generic message.
    if (error)
        *error = reply.startsWith(kAnswerError) ? QString::fromUtf8(reply.mid(kAnswerError.size()))
                                                : QStringLiteral("an answer that is none");
    return Result::Failed;
}
