#pragma once
// A small HTTP server on 127.0.0.1 (or every address of the machine) for tests: answers GET requests by path from a
// table (anything unknown is a 404 page), or redirects them, and records every connection, requested path and Host
// header, so a test can count requests.

#include <QHash>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

namespace testsupport {

class LocalHttpServer : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
    };

    // QHostAddress::Any: on every address of the machine, IPv4 and IPv6.
    explicit LocalHttpServer(const QHostAddress &listenOn = QHostAddress::LocalHost);

    QHash<QString, Answer> answers;    // by path, e.g. "/rates/2018-03-12"
    QHash<QString, QString> redirects; // by path: answered 302 with this Location
    QStringList requests;              // every path asked for, in order
    QStringList hosts;                 // the Host header of each request, in order
    int connections = 0;               // every connection accepted, whether it asked for anything or not
    // Paths whose requests get no answer, their connections left open, until released (a server that stalls).
    QSet<QString> held;

    // The held requests whose client has not hung up.
    int heldOpen() const;
    // Answers the held requests still open (`held` stays as it is).
    void releaseHeld();

    // "http://127.0.0.1:<port>"
    QUrl address() const;
    quint16 port() const { return m_server.serverPort(); }

private:
    void answer(QTcpSocket *socket);
    void reply(QTcpSocket *socket, const QString &path);

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
    QList<QPair<QPointer<QTcpSocket>, QString>> m_held;
};

} // namespace testsupport
