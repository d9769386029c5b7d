#include "LocalHttpServer.h"

#include <QTcpSocket>

namespace testsupport {

LocalHttpServer::LocalHttpServer(const QHostAddress &listenOn)
{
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
    QByteArray &pending = m_pending[socket];
    pending += socket->readAll();
    if (!pending.contains("\r\n\r\n"))
        return;
    const QList<QByteArray> lines = m_pending.take(socket).split('\n');
    const QString path = QString::fromLatin1(lines.first().trimmed().split(' ').value(1));
    requests.append(path);
    for (const QByteArray &header : lines)
        if (header.toLower().startsWith("host:"))
            hosts.append(QString::fromLatin1(header.mid(5).trimmed()));
    const QString redirect = redirects.value(path);
    const Answer reply =
        !redirect.isEmpty() ? Answer{302, {}} : answers.value(path, Answer{404, "<html><body>Not found</body></html>"});
    const QByteArray location = redirect.isEmpty() ? QByteArray() : "Location: " + redirect.toUtf8() + "\r\n";
    socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Length: " +
                  QByteArray::number(reply.body.size()) + "\r\n" + location + "Connection: close\r\n\r\n" + reply.body);
    socket->disconnectFromHost();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

} // namespace testsupport
