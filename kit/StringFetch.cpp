// The kit's reading of a text at an address, apart from the rest of String.cpp (and outside the kit's unity batch):
// only it needs the network library, which a program that fetches nothing (the store repair's helper) need not load.
#include "kit/String.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <memory>

namespace qv {

std::optional<QString> fetch(const QString &text, int timeoutMs)
{
    const QUrl address = url(text);
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("file"))
        return std::nullopt;
    // The request runs on a thread of its own with its own event loop: the caller's thread (perhaps the main
    // thread) handles no events meanwhile, so nothing re-enters it while it waits.
    std::optional<QByteArray> body;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        QNetworkAccessManager manager;
        QNetworkRequest request(address);
        request.setTransferTimeout(timeoutMs);
        QNetworkReply *reply = manager.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The transfer limit restarts with every byte received; this one bounds the whole fetch.
        QTimer::singleShot(timeoutMs, reply, &QNetworkReply::abort);
        if (!reply->isFinished())
            loop.exec();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const bool statusOk = !status.isValid() || (status.toInt() >= 200 && status.toInt() < 300);
        if (reply->error() == QNetworkReply::NoError && statusOk)
            body = reply->readAll();
        delete reply;
    }));
    worker->start();
    worker->wait();
    if (!body)
        return std::nullopt;
    return stringWithData(*body);
}

} // namespace qv
