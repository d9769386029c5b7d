/*
 * Controls the scan window of one scanner. The constructor makes sure the window layout can build
 * a ScannerView, windowDidLoad connects the view's result and error signals to this controller,
 * and showWindow sets up the view once before showing it. Each scanned URL goes to the completion
 * given at construction: local files unchanged, anything else as an empty URL. deviceWasRemoved
 * asks the view to close its scanner.
 */
#include "gui/scanner/QVScannerWindowController.h"

#include "gui/scanner/ScannerView.h"

#include "gui/widgets/QVClassRegistry.h"
#include "gui/widgets/QVWindow.h"

#include "kit/Assert.h"
#include "kit/Log.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"

QVScannerWindowController::QVScannerWindowController(const ScannerDeviceInfo &device, Completion completion,
                                                     QObject *parent)
    : QVWindowController(parent), m_device(device), m_completion(std::move(completion))
{
    // The window layout names the view by its class.
    if (!QVClassRegistry::hasWidget(QStringLiteral("ScannerView")))
        QVClassRegistry::registerWidget<ScannerView>();
}

QVScannerWindowController::~QVScannerWindowController() = default;

ScannerView *QVScannerWindowController::scannerView()
{
    // Finds the child named "scannerView"; null when the layout has none, and every caller checks
    // for that.
    return window()->findChild<ScannerView *>(QStringLiteral("scannerView"));
}

void QVScannerWindowController::windowDidLoad()
{
    ScannerView *view = scannerView();
    if (!view)
        return;
    connect(view, &ScannerView::didScanToURL, this, &QVScannerWindowController::scannerDeviceViewDidScanToURL);
    connect(view, &ScannerView::didEncounterError, this,
            &QVScannerWindowController::scannerDeviceViewDidEncounterError);
}

void QVScannerWindowController::showWindow()
{
    QVAssert(!m_device.name.isEmpty());
    const QString title = m_deviceTitle.isEmpty() ? m_device.displayName() : m_deviceTitle;
    ScannerView *view = scannerView();
    // m_prepared limits the view setup to the first show, so showing the same window again keeps
    // its folder and names.
    if (view && !m_prepared) {
        m_prepared = true;
        // The scanned files wait in the process's private temporary folder until the import has copied them.
        view->setDownloadsFolder(qv::qvCreatePrivateTempFolder());
        view->setDocumentName(qv::localize(QStringLiteral("New Receipt Scan")));
        view->setScannerName(m_device.name);
        view->setScannerTitle(title);
    }
    // The title is set on every show, from the given title or else the device's display name.
    window()->setWindowTitle(qv::localize(QStringLiteral("Import from %1")).arg(title));
    QVWindowController::showWindow();
}

void QVScannerWindowController::deviceWasRemoved()
{
    if (ScannerView *view = scannerView())
        view->closeScanner();
}

void QVScannerWindowController::scannerDeviceViewDidScanToURL(const QUrl &url, qint64 bytes)
{
    QVLogInfo(QStringLiteral("Scan did succeed %1 %2").arg(url.toString()).arg(bytes));
    if (m_completion)
        m_completion(url.isLocalFile() ? url : QUrl());
}

void QVScannerWindowController::scannerDeviceViewDidEncounterError(const QVError &error)
{
    QVLogError(QStringLiteral("Error %1").arg(error.toString()));
}
