#include "import/WebFetch.h"

#include "kit/Assert.h"
#include "kit/QVLocalize.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

struct Response {
    QByteArray body;
    int status = 0;
    QUrl location;          // a redirect's, as sent
    QByteArray contentType; // as sent
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    bool tooLarge = false;
    bool timedOut = false;
    bool stopped = false;
};

// How often a running download asks whether it is to stop.
constexpr int kStopCheckMs = 50;

Response run(QNetworkAccessManager &manager, const QNetworkRequest &request, int timeoutMilliseconds,
             qint64 maximumBytes, const std::function<bool()> &stopped)
{
    Response response;
    QNetworkReply *reply = manager.get(request);
    // Without a bound Qt's network thread buffers whatever arrives before this thread reads it: the byte cap below
    // would count, but not cap memory (a 100 MB cap let one download use about 1 GB).
    reply->setReadBufferSize(WebFetch::kReadBufferBytes);
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        response.timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        response.body += reply->readAll();
        if (response.body.size() > maximumBytes) {
            response.tooLarge = true;
            reply->abort();
        }
    });
    // A length announced beyond the cap ends the download before its body.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maximumBytes) {
            response.tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer stopCheck;
    if (stopped) {
        QObject::connect(&stopCheck, &QTimer::timeout, &loop, [&] {
            if (!stopped())
                return;
            response.stopped = true;
            reply->abort();
        });
        stopCheck.start(kStopCheckMs);
    }
    deadline.start(std::max(timeoutMilliseconds, 1));
    if (!reply->isFinished())
        loop.exec();
    // An aborted reply (a stop, a time-out, too large) is closed: nothing is left to read.
    if (!response.tooLarge && reply->isOpen())
        response.body += reply->read(maximumBytes + 1 - response.body.size());
    if (response.body.size() > maximumBytes)
        response.tooLarge = true;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.location = QUrl::fromEncoded(reply->rawHeader("Location"));
    response.contentType = reply->rawHeader("Content-Type");
    response.error = reply->error();
    response.errorString = reply->errorString();
    delete reply;
    return response;
}

// The Host header of the address: its host name, and its port unless the scheme's own.
QByteArray hostHeader(const QUrl &url)
{
    QString host = url.host(QUrl::FullyEncoded);
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    if (url.port() >= 0)
        host += QLatin1Char(':') + QString::number(url.port());
    return host.toLatin1();
}

} // namespace

std::optional<QByteArray> WebFetch::fetch(const QUrl &url, QString *errorMessage, const OutsideAddress::Policy &policy,
                                          int timeoutMilliseconds, qint64 maximumBytes,
                                          const std::function<bool()> &stopped, QByteArray *contentType)
{
    QVAssertNotMainThread();
    const auto fail = [&](const QString &message) -> std::optional<QByteArray> {
        if (errorMessage)
            *errorMessage = message;
        return std::nullopt;
    };
    QNetworkAccessManager manager;
    const QDeadlineTimer deadline(timeoutMilliseconds);
    QUrl current = url;
    for (int redirects = 0;; ++redirects) {
        QString refused;
        // Resolved for every address, the first and each redirect's: a host may be named so that its address lies
        // on this machine or its network.
        const std::optional<QHostAddress> address = OutsideAddress::resolve(current, policy, &refused);
        if (!address)
            return fail(refused);
        QNetworkRequest request;
        if (address->isNull()) {
            request.setUrl(current);
        } else {
            // Connected to the address checked, not to whatever the name resolves to a moment later; the server and
            // the certificate are still asked for the name.
            QUrl pinned = current;
            pinned.setHost(address->protocol() == QAbstractSocket::IPv6Protocol
                               ? QLatin1Char('[') + address->toString() + QLatin1Char(']')
                               : address->toString());
            request.setUrl(pinned);
            request.setRawHeader("Host", hostHeader(current));
            request.setPeerVerifyName(current.host());
        }
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        const int left = int(std::max<qint64>(deadline.remainingTime(), 1));
        request.setTransferTimeout(left);
        if (stopped && stopped())
            return fail(qv::localize(QStringLiteral("The download of %1 was stopped")).arg(url.toDisplayString()));
        const Response response = run(manager, request, left, maximumBytes, stopped);

        if (response.stopped)
            return fail(qv::localize(QStringLiteral("The download of %1 was stopped")).arg(url.toDisplayString()));
        if (response.tooLarge)
            return fail(qv::localize(QStringLiteral("The download of %1 is larger than %2 MB"))
                            .arg(url.toDisplayString())
                            .arg(maximumBytes >> 20));
        if (response.timedOut)
            return fail(qv::localize(QStringLiteral("The download of %1 took longer than %2 seconds"))
                            .arg(url.toDisplayString())
                            .arg(timeoutMilliseconds / 1000));
        if (response.status >= 300 && response.status < 400 && response.location.isValid()) {
            const QUrl next = current.resolved(response.location);
            // As before: never from https to http.
            if (current.scheme().toLower() == QLatin1String("https") &&
                next.scheme().toLower() != QLatin1String("https"))
                return fail(qv::localize(QStringLiteral("The download of %1 was redirected to the less safe %2"))
                                .arg(url.toDisplayString(), next.toDisplayString()));
            if (redirects >= kMaximumRedirects)
                return fail(qv::localize(QStringLiteral("The download of %1 was redirected too often"))
                                .arg(url.toDisplayString()));
            current = next;
            continue;
        }
        if (response.status >= 400)
            return fail(qv::localize(QStringLiteral("The download of %1 failed with HTTP status %2"))
                            .arg(url.toDisplayString())
                            .arg(response.status));
        if (response.error != QNetworkReply::NoError)
            return fail(qv::localize(QStringLiteral("The download of %1 failed: %2"))
                            .arg(url.toDisplayString(), response.errorString));
        if (response.body.isEmpty())
            return fail(qv::localize(QStringLiteral("The download of %1 is empty")).arg(url.toDisplayString()));
        if (contentType)
            *contentType = response.contentType;
        return response.body;
    }
}
