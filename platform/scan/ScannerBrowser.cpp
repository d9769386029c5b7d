#include "platform/scan/ScannerBrowser.h"

#include "platform/scan/SaneBackend_p.h"

#include "kit/Assert.h"
#include "kit/Log.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

QString ScannerDeviceInfo::displayName() const
{
    const QString both = QStringList{vendor, model}.join(QLatin1Char(' ')).trimmed();
    return both.isEmpty() ? name : both;
}

namespace {

// The helpers of the looks in progress, so that cancelListings can end them, and the count of cancels so far: a
// look asked for before a cancel ends too, even when its helper had not started yet.
QMutex s_listingsLock;
QSet<sanebackend::Session *> s_listings;
quint64 s_cancels = 0;

quint64 cancelsSoFar()
{
    QMutexLocker locker(&s_listingsLock);
    return s_cancels;
}

// One look's entry: the session while its helper runs, null before and after.
struct ListingRegistration {
    quint64 cancels = 0; // when the look was asked for
    sanebackend::Session *session = nullptr;
    void set(sanebackend::Session *running)
    {
        QMutexLocker locker(&s_listingsLock);
        if (session)
            s_listings.remove(session);
        session = running;
        if (!session)
            return;
        if (s_cancels != cancels)
            session->kill();
        else
            s_listings.insert(session);
    }
    ~ListingRegistration() { set(nullptr); }
};

QList<ScannerDeviceInfo> listDevicesAskedAt(quint64 cancels, QVError *error)
{
    QVAssertNotMainThread();
    // A helper of its own, ended right after: the backends it loaded while looking go with it.
    QString reason;
    // Registered from the moment its helper runs (SANE itself may take seconds to start) until it is gone.
    ListingRegistration registration;
    registration.cancels = cancels;
    if (cancelsSoFar() != cancels) {
        if (error)
            *error =
                QVError::make(QVError::Ordinary, QCoreApplication::translate("", "The look for scanners was ended."));
        return {};
    }
    std::unique_ptr<sanebackend::Session> session = sanebackend::Session::start(
        &reason, [&registration](sanebackend::Session *running) { registration.set(running); });
    if (!session) {
        if (error)
            *error = QVError::make(QVError::Ordinary,
                                   QCoreApplication::translate("", "Scanners cannot be used: %1").arg(reason));
        return {};
    }
    sanebackend::Reply reply = session->request(sanewire::Writer().integer(sanewire::ListDevices));
    registration.set(nullptr);
    if (reply.status != SANE_STATUS_GOOD) {
        if (!session->wasKilled())
            QVLogError(QStringLiteral("Scanner: listing devices failed: %1").arg(reply.text));
        if (error)
            *error = QVError::make(QVError::Ordinary, reply.text);
        return {};
    }
    QList<ScannerDeviceInfo> result;
    const auto text = [&reply] { return QString::fromStdString(reply.fields.bytes()); };
    for (int i = 0, count = reply.fields.integer(); i < count && reply.fields.good(); ++i) {
        ScannerDeviceInfo info;
        info.name = text();
        info.vendor = text();
        info.model = text();
        info.type = text();
        if (reply.fields.good())
            result.append(info);
    }
    return result;
}

} // namespace

void ScannerBrowser::cancelListings()
{
    QMutexLocker locker(&s_listingsLock);
    ++s_cancels;
    for (sanebackend::Session *session : std::as_const(s_listings))
        session->kill();
}

void ScannerBrowser::listDevicesAsync(QObject *context, Completion completion)
{
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([guard, cancels = cancelsSoFar(), completion = std::move(completion)] {
        QVError error;
        const QList<ScannerDeviceInfo> devices = listDevicesAskedAt(cancels, &error);
        // The guard is read on the main thread only, where the context lives.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, completion, devices, error] {
                if (guard)
                    completion(devices, error);
            },
            Qt::QueuedConnection);
    });
}
