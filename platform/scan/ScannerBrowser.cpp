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
    QString reason;
    if (!sanebackend::ensureInitialised(&reason)) {
        if (error)
            *error = QVError::make(QVError::Ordinary,
                                   QCoreApplication::translate("", "Scanners cannot be used: %1").arg(reason));
        return {};
    }
    QMutexLocker locker(&sanebackend::lock());
    const SANE_Device **devices = nullptr;
    const SANE_Status status = sane_get_devices(&devices, SANE_FALSE);
    if (status != SANE_STATUS_GOOD) {
        QVLogError(QStringLiteral("Scanner: listing devices failed: %1").arg(sanebackend::statusText(status)));
        if (error)
            *error = QVError::make(QVError::Ordinary, sanebackend::statusText(status));
        return {};
    }
    QList<ScannerDeviceInfo> result;
    for (const SANE_Device **device = devices; device && *device; ++device) {
        result.append({QString::fromUtf8((*device)->name), QString::fromUtf8((*device)->vendor),
                       QString::fromUtf8((*device)->model), QString::fromUtf8((*device)->type)});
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
