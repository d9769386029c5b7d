#pragma once
// The scanner browser: the scanners the watcher knows in a table; Open connects the selected one (Close ends the
// connection), and the scanner view beside it chooses the unit, makes an overview and scans, with its progress
// and status. Each scanned file goes to the completion callback; a device error is shown as a sheet on the
// window. The program itself scans through the scan window of the menu item; this window is a component of its
// own, shown by the developer tool.

#include "gui/widgets/QVWindow.h"
#include "gui/widgets/QVWindowController.h"

#include "platform/scan/ScannerBrowser.h"

#include <QUrl>
#include <functional>

class QStandardItemModel;
class QTableView;
class QPushButton;
class ScannerView;

class QVScannerController : public QVWindowController {
    Q_OBJECT
public:
    using Completion = std::function<void(const QUrl &url)>;

    explicit QVScannerController(QObject *parent = nullptr);
    ~QVScannerController() override;

    // Fills the table from the scanner watcher and follows it; the unit menu starts empty and disabled.
    void configureScannerController();

    void setCompletionBlock(Completion completion) { m_completion = std::move(completion); }
    QList<ScannerDeviceInfo> scanners() const { return m_scanners; }
    // The selected row's scanner; an empty name when none is selected.
    ScannerDeviceInfo selectedScanner();
    // Opens the selected scanner's connection, or closes it when it is open.
    void openCloseSession();
    ScannerView *scannerView();

protected:
    void windowDidLoad() override;

private:
    void scannersChanged();
    void updateOpenButton();

    QList<ScannerDeviceInfo> m_scanners;
    QStandardItemModel *m_model = nullptr;
    Completion m_completion;
};
