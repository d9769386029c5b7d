// scanner-window --device NAME [--overview] --screenshot OUT.png: the scan window of one scanner, drawn offscreen
// once the scanner is open (and, with --overview, once the overview is in).
// scanner-controller [--device NAME] --screenshot OUT.png: the scanner browser once the watcher has looked, with
// the named scanner selected and opened.
// Use SANE_CONFIG_DIR to reach SANE's "test" backend, e.g. test:0.

#include "ToolCommand.h"

#include "gui/scanner/QVScannerController.h"
#include "gui/scanner/QVScannerHelper.h"
#include "gui/scanner/QVScannerWindowController.h"
#include "gui/scanner/ScannerView.h"
#include "platform/scan/ScannerBrowser.h"

#include "gui/widgets/QVWindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QTableView>
#include <QTimer>

namespace {

// Printed by tool::usageError when an argument is unknown, a value flag has no word after it, or
// --device or --screenshot is missing.
const QString kScannerWindowUsage = QStringLiteral("scanner-window --device NAME [--overview] --screenshot OUT.png");

// Waits in the main loop for the signal, at most a minute.
template <class Signal> bool waitFor(ScannerView *view, Signal signal)
{
    // The nested loop ends on whichever comes first: the awaited signal, didEncounterError, or the
    // one-minute timer. Only the awaited signal sets arrived, so an error and a timeout both
    // return false.
    QEventLoop loop;
    bool arrived = false;
    // The lambda captures arrived and loop by reference, which holds because both live until
    // exec() returns. Since loop is the connection context, the connection goes away with loop
    // when the function returns.
    QObject::connect(view, signal, &loop, [&] {
        arrived = true;
        loop.quit();
    });
    QObject::connect(view, &ScannerView::didEncounterError, &loop, &QEventLoop::quit);
    // 60000 ms. The timer also has loop as its context, so it cannot fire into a loop that is
    // already gone.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return arrived;
}

int runScannerWindow(const QStringList &args)
{
    QString device, screenshot;
    bool overview = false;
    // A value flag takes the next word as its value, so "--device test:0" sets device and skips
    // past "test:0". A trailing --device with nothing after it, or any other word, leads to the
    // usage error.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--device") && i + 1 < args.size())
            device = args[++i];
        else if (args[i] == QLatin1String("--screenshot") && i + 1 < args.size())
            screenshot = args[++i];
        else if (args[i] == QLatin1String("--overview"))
            overview = true;
        else
            return tool::usageError(kScannerWindowUsage);
    }
    if (device.isEmpty() || screenshot.isEmpty())
        return tool::usageError(kScannerWindowUsage);

    // The scanner as the watcher would report it, for the maker and model in the title.
    ScannerDeviceInfo info;
    info.name = device;
    // listDevicesAsync reports the device list to the callback, and this loop blocks until then.
    // The error argument is ignored: if the listing fails or no name matches, info keeps only the
    // name set above and the window opens with that.
    QEventLoop looking;
    ScannerBrowser::listDevicesAsync(&looking, [&](const QList<ScannerDeviceInfo> &devices, const QVError &) {
        for (const ScannerDeviceInfo &found : devices) {
            // If several devices have the same name, the last match wins.
            if (found.name == device)
                info = found;
        }
        looking.quit();
    });
    looking.exec();
    // The URL callback does nothing, so any URL the controller passes to it is dropped.
    QVScannerWindowController controller(info, [](const QUrl &) {});
    ScannerView *view = controller.scannerView();
    // Nothing has been shown yet, so returning 1 here leaves no window open.
    if (!view) {
        tool::err(QStringLiteral("scanner-window: the window layout has no scanner view"));
        return 1;
    }
    controller.showWindow();
    // On an error or timeout the status text is printed, but control still reaches writePicture,
    // so the picture shows the window in that state.
    if (!waitFor(view, &ScannerView::scannerReady))
        tool::err(QStringLiteral("scanner-window: %1").arg(view->statusText()));
    else if (overview) {
        view->startOverviewScan();
        // This is a poll, not a signal wait: WaitForMoreEvents sleeps until some event arrives,
        // and there is no time limit.
        while (view->isMakingOverview())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return tool::writePicture(controller.window(), screenshot);
}

const QString kControllerUsage = QStringLiteral("scanner-controller [--device NAME] --screenshot OUT.png");

int runScannerController(const QStringList &args)
{
    QString device, screenshot;
    // The arguments are read in pairs, a flag followed by its value. The condition i + 1 < size
    // stops before a lone last word, which the parity check below then rejects.
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--device"))
            device = args[i + 1];
        else if (args[i] == QLatin1String("--screenshot"))
            screenshot = args[i + 1];
        else
            return tool::usageError(kControllerUsage);
    }
    // For example, "--device test:0 --screenshot" is three words. The loop reads only the first
    // pair, and the odd count makes this a usage error.
    if (screenshot.isEmpty() || args.size() % 2 != 0)
        return tool::usageError(kControllerUsage);
    QVScannerController controller;
    controller.configureScannerController();
    controller.showWindow();
    // The watcher's first look.
    QEventLoop looking;
    // The signal and the timer are connected before the check, so a change that arrives during
    // exec() is not missed. The wait ends at the first scannersChanged or after 30 s, and is
    // skipped when scanners are already listed.
    QObject::connect(QVScannerHelper::sharedObject(), &QVScannerHelper::scannersChanged, &looking, &QEventLoop::quit);
    QTimer::singleShot(30000, &looking, &QEventLoop::quit);
    if (controller.scanners().isEmpty())
        looking.exec();
    // Lets the window take in the current list before a row is selected.
    QApplication::processEvents();
    if (!device.isEmpty()) {
        auto *table = controller.window()->findChild<QTableView *>(QStringLiteral("mScannersTableView"));
        const QList<ScannerDeviceInfo> scanners = controller.scanners();
        // The index of a matching device in controller.scanners() is used as the table row to
        // select.
        for (int row = 0; row < scanners.size(); ++row) {
            if (scanners[row].name == device)
                table->selectRow(row);
        }
        controller.openCloseSession();
        // As in scanner-window, a failed wait prints the status, and the picture is still written.
        if (!waitFor(controller.scannerView(), &ScannerView::scannerReady))
            tool::err(QStringLiteral("scanner-controller: %1").arg(controller.scannerView()->statusText()));
    }
    return tool::writePicture(controller.window(), screenshot);
}

} // namespace

ORDALO_TOOL_COMMAND("scanner-controller", "scanner-controller [--device NAME] --screenshot OUT.png", ToolApp::Widgets,
                    runScannerController);
ORDALO_TOOL_COMMAND("scanner-window", "scanner-window --device NAME [--overview] --screenshot OUT.png",
                    ToolApp::Widgets, runScannerWindow);
