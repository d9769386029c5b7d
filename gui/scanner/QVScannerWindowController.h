#pragma once
// The scan window of one scanner: its scanner view scans into the application's temporary folder under the name
// "New Receipt Scan", and each scanned file goes to the completion callback (an empty URL when a scan gave no
// file). The window stays open for further scans; view errors are logged and shown in the view.

#include "gui/widgets/QVWindow.h"
#include "gui/widgets/QVWindowController.h"

#include "platform/scan/ScannerBrowser.h"

#include <QUrl>
#include <functional>

class ScannerView;

class QVScannerWindowController : public QVWindowController {
    Q_OBJECT
public:
    using Completion = std::function<void(const QUrl &url)>;

    QVScannerWindowController(const ScannerDeviceInfo &device, Completion completion, QObject *parent = nullptr);
    ~QVScannerWindowController() override;

    const ScannerDeviceInfo &device() const { return m_device; }
    // The scanner's name in the window title; its maker and model unless set.
    void setDeviceTitle(const QString &title) { m_deviceTitle = title; }
    // The scanner view of the window (loads the window).
    ScannerView *scannerView();

    // Sets up the scanner view, then shows the window.
    void showWindow();
    // The scanner went away: its connection is closed and the window says so.
    void deviceWasRemoved();

    // The view's reports.
    void scannerDeviceViewDidScanToURL(const QUrl &url, qint64 bytes);
    void scannerDeviceViewDidEncounterError(const QVError &error);

protected:
    void windowDidLoad() override;

private:
    ScannerDeviceInfo m_device;
    QString m_deviceTitle;
    Completion m_completion;
    bool m_prepared = false;
};
