#pragma once
// One scanner opened for a scan window. Every SANE call blocks while the scanner works, so the device lives on a
// thread of its own: calls are queued to it and the answers come back as signals on the session's thread. stop()
// takes effect at once from any thread. Each scanned page is written as a PNG with its resolution into the given
// folder and reported on its own, so the pages scanned before a jam or a stop are kept.

#include "platform/scan/ScannerDevice.h"

#include "kit/QVError.h"

#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

class ScannerSession : public QObject {
    Q_OBJECT
public:
    using Unit = ScannerDevice::FunctionalUnit;

    // What the scanner offers once it is open.
    struct Capabilities {
        QList<Unit> units;
        Unit selectedUnit = Unit::Flatbed;
        QList<int> resolutions; // empty for a continuous range
        int resolution = 0;
    };

    struct Settings {
        Unit unit = Unit::Flatbed;
        int resolution = 300;
        ScannerDevice::Mode mode = ScannerDevice::Mode::Gray;
    };

    explicit ScannerSession(const QString &deviceName, QObject *parent = nullptr);
    // Stops a running scan and closes the device before it returns.
    ~ScannerSession() override;

    const QString &deviceName() const { return m_deviceName; }
    bool isOpen() const { return m_open; }
    bool isBusy() const { return m_busy; }

    // Opens the device; opened() follows.
    void open();
    // Closes the device (a running scan is stopped first).
    void close();
    // A quick low-resolution page of the flatbed or a transparency unit; the feeder has no overview (it would use
    // up the paper). overviewFinished() follows.
    void overview(const Settings &settings);
    // Scans one page, or every page of the feeder, into `folder` as "<documentName>.png", the next free name when
    // taken. pageScanned() for each page, then scanFinished().
    void scan(const Settings &settings, const QString &folder, const QString &documentName);
    // Ends the running scan; it finishes with Status::Cancelled and keeps the pages already written.
    void stop();

    // Runs on the device's thread after each written page with its number (from 1): the developer tool and the
    // tests inject a paper jam there.
    using PageHook = std::function<void(ScannerDevice &device, int page)>;
    void setAfterPageHook(PageHook hook) { m_afterPage = std::move(hook); }
    // Runs on the device's thread once it is open, before opened() is sent: the developer tool sets options of
    // its own there (the file a "pnm" device scans). An error it reports fails the opening.
    using OpenHook = std::function<bool(ScannerDevice &device, QVError *error)>;
    void setAfterOpenHook(OpenHook hook) { m_afterOpen = std::move(hook); }

    // The first listed resolution at or above `dpi`, else the highest; `dpi` itself for a continuous range.
    static int resolutionAtLeast(const QList<int> &resolutions, int dpi);

signals:
    void opened(const ScannerSession::Capabilities &capabilities, const QVError &error);
    void overviewFinished(const QImage &image, ScannerDevice::Status status, const QString &message);
    void pageScanned(const QString &path, qint64 bytes, int page);
    // `pages` written in all; `status` Page when the scan ended normally (the feeder running empty after at least
    // one page counts as normal).
    void scanFinished(ScannerDevice::Status status, const QString &message, int pages);
    void statusChanged(const QString &text);

private:
    // Runs `work` on the device's thread.
    void post(std::function<void()> work);
    // Device thread only.
    bool applySettings(const Settings &settings, int resolution, QVError *error);
    void closeDevice();

    QString m_deviceName;
    QThread m_thread;
    QObject *m_worker = nullptr;             // lives on m_thread
    std::unique_ptr<ScannerDevice> m_device; // device thread only, except under m_deviceLock for stop()
    QMutex m_deviceLock;
    std::atomic_bool m_stopRequested{false};
    bool m_open = false;
    bool m_busy = false;
    PageHook m_afterPage;
    OpenHook m_afterOpen;
};

Q_DECLARE_METATYPE(ScannerSession::Capabilities)
