#include "platform/scan/ScannerBrowser.h"

#include "platform/scan/SaneBackend_p.h"

#include "kit/QVAssert.h"
#include "kit/QVLog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

QString ScannerDeviceInfo::displayName() const
{
    const QString both = QStringList{vendor, model}.join(QLatin1Char(' ')).trimmed();
    return both.isEmpty() ? name : both;
}

QList<ScannerDeviceInfo> ScannerBrowser::listDevices(QVError *error)
{
    QVAssertNotMainThread();
    // A helper of its own, ended right after: the backends it loaded while looking go with it.
    QString reason;
    std::unique_ptr<sanebackend::Session> session = sanebackend::Session::start(&reason);
    if (!session) {
        if (error)
            *error = QVError::make(QVError::Ordinary,
                                   QCoreApplication::translate("", "Scanners cannot be used: %1").arg(reason));
        return {};
    }
    sanebackend::Reply reply = session->request(sanewire::Writer().integer(sanewire::ListDevices));
    if (reply.status != SANE_STATUS_GOOD) {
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

void ScannerBrowser::listDevicesAsync(QObject *context, Completion completion)
{
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([guard, completion = std::move(completion)] {
        QVError error;
        const QList<ScannerDeviceInfo> devices = listDevices(&error);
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
