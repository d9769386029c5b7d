// The web download's bounds against a server that sends as fast as it can: a length announced over the cap ends
// the download before its body, and a body over the cap without an announcement ends once the cap is passed. In
// both the server can hand over only a few megabytes before the connection closes, however much it has to send:
// the reply's read buffer is bounded, and nothing reads the rest.

#include "import/WebFetch.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Answers one GET with the header lines given and then as many bytes as it can, up to `body`; counts what the
// network took before the reader went away.
class StreamingServer {
public:
    StreamingServer(QByteArray headers, qint64 body) : m_headers(std::move(headers)), m_body(body)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        ::listen(m_listener, 1);
        m_thread = std::thread([this] { serve(); });
    }
    ~StreamingServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/big.pdf").arg(m_port)); }
    qint64 sent() const { return m_sent.load(); }

private:
    void serve()
    {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        char request[4096];
        QByteArray seen;
        while (!seen.contains("\r\n\r\n")) {
            const ssize_t got = ::recv(client, request, sizeof request, 0);
            if (got <= 0)
                break;
            seen.append(request, got);
        }
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\n" + m_headers + "\r\n";
        ::send(client, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
        const QByteArray chunk(64 * 1024, 'x');
        while (m_sent.load() < m_body) {
            const ssize_t step = ::send(client, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL);
            if (step <= 0)
                break;
            m_sent += step;
        }
        ::close(client);
    }

    QByteArray m_headers;
    qint64 m_body;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<qint64> m_sent{0};
    std::thread m_thread;
};

// The download on a thread of its own, as the import runs it.
std::optional<QByteArray> fetch(const QUrl &url, qint64 cap, QString *error, QByteArray *contentType = nullptr)
{
    std::optional<QByteArray> body;
    // The server is on this machine: the one origin let through.
    OutsideAddress::Policy local;
    local.alsoAllowed = {{QHostAddress(url.host()), quint16(url.port())}};
    std::thread worker([&] { body = WebFetch::fetch(url, error, local, 60000, cap, {}, contentType); });
    worker.join();
    return body;
}

} // namespace

TEST(WebFetch, ADownloadOverTheCapEndsWithinAFewMegabytesWhateverTheServerHas)
{
    constexpr qint64 kCap = 2 * 1024 * 1024;
    constexpr qint64 kServerHas = qint64(1) << 30;
    const struct {
        const char *name;
        QByteArray headers;
    } cases[] = {
        {"announced", "Content-Length: " + QByteArray::number(kServerHas) + "\r\n"},
        {"not announced", "Connection: close\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StreamingServer server(c.headers, kServerHas);
        QString error;
        EXPECT_FALSE(fetch(server.url(), kCap, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("is larger than"))) << qPrintable(error);
        // The cap, the reply's bounded buffer and the sockets' own buffers; a gigabyte was on offer.
        EXPECT_LT(server.sent(), 64 * 1024 * 1024) << server.sent();
    }
}

TEST(WebFetch, TheBodyComesWithTheContentTypeItWasSentWith)
{
    // The header names the charset an HTML page is read in; the import hands it on to the renderer.
    StreamingServer server("Content-Length: 5\r\n", 5);
    QString error;
    QByteArray contentType;
    const auto body = fetch(server.url(), 1024, &error, &contentType);
    ASSERT_TRUE(body) << qPrintable(error);
    EXPECT_EQ(*body, QByteArray(5, 'x'));
    EXPECT_EQ(contentType, "application/pdf");
}
