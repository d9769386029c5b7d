#include "import/WebFetch.h"

#include "kit/QVAssert.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

std::optional<QByteArray> WebFetch::fetch(const QUrl &url, QString *errorMessage, int timeoutMilliseconds,
                                          qint64 maximumBytes)
{
    QVAssertNotMainThread();
    const auto fail = [&](const QString &message) -> std::optional<QByteArray> {
        if (errorMessage)
            *errorMessage = message;
        return std::nullopt;
    };
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return fail(QStringLiteral("Not a web address: %1").arg(url.toDisplayString()));

    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMilliseconds);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = manager.get(request);
    // Without a bound Qt's network thread buffers whatever arrives before this thread reads it: the byte cap below
    // would count, but not cap memory (a 100 MB cap let one download use about 1 GB).
    reply->setReadBufferSize(kReadBufferBytes);

    QByteArray body;
    bool tooLarge = false;
    bool timedOut = false;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        body += reply->readAll();
        if (body.size() > maximumBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    // A length announced beyond the cap ends the download before its body.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maximumBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(timeoutMilliseconds);
    if (!reply->isFinished())
        loop.exec();
    if (!tooLarge)
        body += reply->read(maximumBytes + 1 - body.size());
    if (body.size() > maximumBytes)
        tooLarge = true;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorString = reply->errorString();
    delete reply;

    if (tooLarge)
        return fail(QStringLiteral("The download of %1 is larger than %2 MB")
                        .arg(url.toDisplayString())
                        .arg(maximumBytes >> 20));
    if (timedOut)
        return fail(QStringLiteral("The download of %1 took longer than %2 seconds")
                        .arg(url.toDisplayString())
                        .arg(timeoutMilliseconds / 1000));
    if (status >= 400)
        return fail(
            QStringLiteral("The download of %1 failed with HTTP status %2").arg(url.toDisplayString()).arg(status));
    if (error != QNetworkReply::NoError)
        return fail(QStringLiteral("The download of %1 failed: %2").arg(url.toDisplayString(), errorString));
    if (body.isEmpty())
        return fail(QStringLiteral("The download of %1 is empty").arg(url.toDisplayString()));
    return body;
}
