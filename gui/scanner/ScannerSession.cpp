/*
 * Runs a scanner's blocking device calls on a thread of their own. Each public request sets its
 * flags on the caller's thread and posts a lambda to a worker object that lives on m_thread. That
 * lambda queues its result back to the session's thread, where the flags are updated and a signal
 * is emitted. m_device is used only on the worker thread, except by stop, which takes m_deviceLock
 * to cancel it; open and closeDevice swap the device under the same lock. Posted work runs in
 * order, so a close or a destruction queued after a scan runs only once the scan is over.
 */
#include "gui/scanner/ScannerSession.h"

#include "kit/AtomicSaveFile.h"
#include "kit/Log.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>

namespace {

// The lowest resolution an overview is made at.
constexpr int kOverviewResolution = 72;

} // namespace

ScannerSession::ScannerSession(const QString &deviceName, QObject *parent) : QObject(parent), m_deviceName(deviceName)
{
    // These types are registered so that they can pass through queued signal connections.
    qRegisterMetaType<ScannerSession::Capabilities>();
    qRegisterMetaType<ScannerDevice::Status>();
    m_thread.setObjectName(QStringLiteral("scanner"));
    // A plain QObject moved to the thread, so the lambdas queued to it run there; it is deleted
    // when the thread finishes.
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

ScannerSession::~ScannerSession()
{
    // stop cancels a running scan so that the posted closeDevice comes soon. wait blocks until the
    // device has been released on its own thread and the thread has ended.
    stop();
    post([this] { closeDevice(); });
    m_thread.quit();
    m_thread.wait();
}

void ScannerSession::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_worker, std::move(work), Qt::QueuedConnection);
}

int ScannerSession::resolutionAtLeast(const QList<int> &resolutions, int dpi)
{
    // For example, {600, 150, 300} with dpi 200 sorts to {150, 300, 600} and gives 300. With dpi
    // 1200 it gives 600. An empty list gives 200 unchanged.
    if (resolutions.isEmpty())
        return dpi;
    QList<int> sorted = resolutions;
    std::sort(sorted.begin(), sorted.end());
    for (int resolution : std::as_const(sorted)) {
        if (resolution >= dpi)
            return resolution;
    }
    return sorted.last();
}

void ScannerSession::open()
{
    m_stopRequested = false;
    post([this] {
        QVError error;
        std::unique_ptr<ScannerDevice> device = ScannerDevice::open(m_deviceName, &error);
        Capabilities capabilities;
        // The after-open hook may refuse the device; the device is then dropped and the error the
        // hook set is reported.
        if (device && m_afterOpen && !m_afterOpen(*device, &error))
            device.reset();
        if (device) {
            capabilities.units = device->functionalUnits();
            capabilities.selectedUnit = device->selectedFunctionalUnit();
            capabilities.resolutions = device->supportedResolutions();
            capabilities.resolution = device->resolution();
        } else {
            QVLogError(QStringLiteral("Error %1").arg(error.toString()));
        }
        {
            // The lock is taken because stop may read m_device from another thread.
            QMutexLocker locker(&m_deviceLock);
            m_device = std::move(device);
        }
        QMetaObject::invokeMethod(
            this,
            [this, capabilities, error] {
                // Success follows the error, not the device: the session counts as open only when
                // no error was set.
                m_open = !error.isValid();
                emit opened(capabilities, error);
            },
            Qt::QueuedConnection);
    });
}

void ScannerSession::close()
{
    // stop comes first, so a running scan is cancelled and the closeDevice queued behind it can
    // run.
    stop();
    m_open = false;
    post([this] { closeDevice(); });
}

void ScannerSession::closeDevice()
{
    // The device is moved out under the lock and destroyed at the end of the function, after the
    // lock is released, so stop never waits for the device's close.
    std::unique_ptr<ScannerDevice> device;
    {
        QMutexLocker locker(&m_deviceLock);
        device = std::move(m_device);
    }
}

void ScannerSession::stop()
{
    // The flag is set before the lock is taken, so a page loop sees it even while another thread
    // holds the lock; a stop also marks the result Cancelled even when cancel has no effect on the
    // current call.
    m_stopRequested = true;
    QMutexLocker locker(&m_deviceLock);
    if (m_device)
        m_device->cancel();
}

bool ScannerSession::applySettings(const Settings &settings, int resolution, QVError *error)
{
    // m_device must be set here; both callers check that first. Each step stops at the first
    // refusal and leaves error as the device set it. The unit is switched only when the device
    // lists it and it is not already selected.
    ScannerDevice &device = *m_device;
    if (device.functionalUnits().contains(settings.unit) && device.selectedFunctionalUnit() != settings.unit &&
        !device.selectFunctionalUnit(settings.unit, error))
        return false;
    // Backends without a mode or depth option scan as they are; only a refused value is an error.
    if (device.option(QStringLiteral("mode")).isValid() && !device.setMode(settings.mode, error))
        return false;
    if (device.option(QStringLiteral("depth")).isValid() && !device.setBitDepth(8, error))
        return false;
    // A resolution of zero or below returned by the device counts as a failure.
    return device.setResolution(resolution, error) > 0;
}

void ScannerSession::overview(const Settings &settings)
{
    m_stopRequested = false;
    m_busy = true;
    post([this, settings] {
        // Every exit goes through finish, which clears m_busy on the session's thread before
        // emitting, so isBusy already reads false when listeners run.
        auto finish = [this](const QImage &image, ScannerDevice::Status status, const QString &message) {
            QMetaObject::invokeMethod(
                this,
                [this, image, status, message] {
                    m_busy = false;
                    emit overviewFinished(image, status, message);
                },
                Qt::QueuedConnection);
        };
        if (!m_device) {
            finish({}, ScannerDevice::Status::Failed, qv::localize(QStringLiteral("The scanner is not open.")));
            return;
        }
        if (settings.unit == Unit::DocumentFeeder) {
            finish({}, ScannerDevice::Status::Cancelled,
                   qv::localize(QStringLiteral("The document feeder makes no overview.")));
            return;
        }
        QVError error;
        if (!applySettings(settings, resolutionAtLeast(m_device->supportedResolutions(), kOverviewResolution),
                           &error)) {
            finish({}, ScannerDevice::Status::Failed, error.localizedDescription());
            return;
        }
        const ScannerDevice::ScanResult result = m_device->scanPage();
        m_device->endScan();
        // A stop during scanPage turns the result into Cancelled, whatever the device returned.
        finish(result.image, m_stopRequested ? ScannerDevice::Status::Cancelled : result.status, result.message);
    });
}

void ScannerSession::scan(const Settings &settings, const QString &folder, const QString &documentName)
{
    m_stopRequested = false;
    m_busy = true;
    post([this, settings, folder, documentName] {
        int pages = 0;
        // finish captures pages by reference and copies it into the queued lambda when called, so
        // the count reported is the final one.
        auto finish = [this, &pages](ScannerDevice::Status status, const QString &message) {
            QMetaObject::invokeMethod(
                this,
                [this, status, message, pages] {
                    m_busy = false;
                    emit scanFinished(status, message, pages);
                },
                Qt::QueuedConnection);
        };
        if (!m_device) {
            finish(ScannerDevice::Status::Failed, qv::localize(QStringLiteral("The scanner is not open.")));
            return;
        }
        QVError error;
        if (!applySettings(settings, resolutionAtLeast(m_device->supportedResolutions(), settings.resolution),
                           &error)) {
            finish(ScannerDevice::Status::Failed, error.localizedDescription());
            return;
        }
        // The folder is refused when empty and is made only after the settings are applied.
        if (folder.isEmpty() || !QDir().mkpath(folder)) {
            finish(ScannerDevice::Status::Failed,
                   qv::localize(QStringLiteral("The folder for scanned pages cannot be made.")));
            return;
        }
        // The resolution is read back from the device because applySettings may have moved it to a
        // listed value. For example, 300 dpi gives 300 / 0.0254 ≈ 11811 dots per meter.
        const int dpi = m_device->resolution();
        const bool feeder = m_device->selectedFunctionalUnit() == Unit::DocumentFeeder;
        ScannerDevice::ScanResult last;
        // Only the feeder loops; the flatbed breaks after its first page. The stop flag is checked
        // before each page.
        while (true) {
            if (m_stopRequested) {
                last = {ScannerDevice::Status::Cancelled, {}, {}};
                break;
            }
            QMetaObject::invokeMethod(
                this,
                [this, pages] { emit statusChanged(qv::localize(QStringLiteral("Scanning page %1…")).arg(pages + 1)); },
                Qt::QueuedConnection);
            last = m_device->scanPage();
            // Any status other than Page, such as out of documents, a failure or a cancel, ends
            // the loop with that result.
            if (last.status != ScannerDevice::Status::Page)
                break;
            QImage page = last.image;
            page.setDotsPerMeterX(qRound(dpi / 0.0254));
            page.setDotsPerMeterY(qRound(dpi / 0.0254));
            // Where and when the page was scanned. It also keeps two scans of one page apart: a scanner's own noise
            // does that for paper, but a virtual device gives the same bytes every time, which the import would
            // take for a file it has stored already.
            page.setText(QStringLiteral("Source"), m_deviceName);
            page.setText(QStringLiteral("Creation Time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
            page.setText(QStringLiteral("Description"), QStringLiteral("Page %1").arg(pages + 1));
            // An empty path, or a failed open, encode or commit, ends the scan as Failed with the
            // path in the message; pages written before it stay on disk.
            const QString path = qv::qvUnusedFileName(QDir(folder).filePath(documentName + QStringLiteral(".png")));
            AtomicSaveFile file(path);
            if (path.isEmpty() || !file.open(QIODevice::WriteOnly) || !page.save(&file, "PNG") || !file.commit()) {
                last = {ScannerDevice::Status::Failed,
                        {},
                        qv::localize(QStringLiteral("The scanned page could not be written to %1.")).arg(path)};
                break;
            }
            ++pages;
            const qint64 bytes = QFileInfo(path).size();
            // pageScanned is queued before the hook runs, so a jam the hook injects comes after
            // that page has been reported.
            QMetaObject::invokeMethod(
                this, [this, path, bytes, pages] { emit pageScanned(path, bytes, pages); }, Qt::QueuedConnection);
            if (m_afterPage)
                m_afterPage(*m_device, pages);
            if (!feeder)
                break;
        }
        m_device->endScan();
        ScannerDevice::Status status = last.status;
        QString message = last.message;
        // A stop overrides any status with Cancelled and "Scan stopped.". A feeder that runs empty
        // after at least one page counts as a normal Page result, while running empty before any
        // page keeps its status.
        if (m_stopRequested) {
            status = ScannerDevice::Status::Cancelled;
            message = qv::localize(QStringLiteral("Scan stopped."));
        } else if (status == ScannerDevice::Status::OutOfDocuments && pages > 0) {
            status = ScannerDevice::Status::Page;
        }
        finish(status, message);
    });
}
