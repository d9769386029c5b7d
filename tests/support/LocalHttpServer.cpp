/*
 * Runs on a port the system picks and handles each connection as one request. Bytes are buffered
 * per socket until the blank line that ends the headers. The path and Host header are then
 * recorded, and the socket is either answered or parked in m_held. Parked sockets are kept by
 * QPointer, so a client that hangs up leaves a null entry. Those entries are skipped by heldOpen
 * and releaseHeld.
 */
#include "LocalHttpServer.h"

#include <QTcpSocket>

#include <utility>

namespace testsupport {

LocalHttpServer::LocalHttpServer(const QHostAddress &listenOn)
{
    // Port 0 lets the system choose a free port; port() and address() read it back afterwards.
    m_server.listen(listenOn, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++connections;
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        }
    });
}

QUrl LocalHttpServer::address() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

void LocalHttpServer::answer(QTcpSocket *socket)
{
    // A request can arrive over several readyRead calls. The bytes pile up here, and take() below
    // removes the entry once the headers are complete. Any request body is never read.
    QByteArray &pending = m_pending[socket];
    pending += socket->readAll();
    if (!pending.contains("\r\n\r\n"))
        return;
    const QList<QByteArray> lines = m_pending.take(socket).split('\n');
    // "GET /rates/x HTTP/1.1" splits on spaces into three parts, and element 1 is "/rates/x".
    // value(1) gives an empty path for a request line without a space.
    const QString path = QString::fromLatin1(lines.first().trimmed().split(' ').value(1));
    requests.append(path);
    for (const QByteArray &header : lines)
        if (header.toLower().startsWith("host:"))
            hosts.append(QString::fromLatin1(header.mid(5).trimmed()));
    if (held.contains(path)) {
        m_held.append({socket, path});
        // Gone with its client.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        return;
    }
    reply(socket, path);
}

int LocalHttpServer::heldOpen() const
{
    int open = 0;
    for (const auto &[socket, path] : m_held)
        open += socket && socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return open;
}

void LocalHttpServer::releaseHeld()
{
    // std::exchange empties m_held before any reply is written.
    for (const auto &[socket, path] : std::exchange(m_held, {}))
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            reply(socket, path);
}

void LocalHttpServer::reply(QTcpSocket *socket, const QString &path)
{
    const QString redirect = redirects.value(path);
    // A redirect entry wins over an answer for the same path and is sent with an empty body.
    const Answer response =
        !redirect.isEmpty() ? Answer{302, {}} : answers.value(path, Answer{404, "<html><body>Not found</body></html>"});
    const QByteArray location = redirect.isEmpty() ? QByteArray() : "Location: " + redirect.toUtf8() + "\r\n";
    // The reply says "Connection: close" and then disconnects, so each connection serves exactly
    // one request.
    socket->write("HTTP/1.1 " + QByteArray::number(response.status) +
                  " X\r\nContent-Length: " + QByteArray::number(response.body.size()) + "\r\n" + location +
                  "Connection: close\r\n\r\n" + response.body);
    socket->disconnectFromHost();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

} // namespace testsupport
