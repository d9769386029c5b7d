/*
 * Drives the scanner browser window. The constructor makes sure the layout can create a
 * ScannerView. windowDidLoad builds a one-column model for the scanner table and connects the
 * open/close button, the scan view's signals and the error sheet. configureScannerController fills
 * the table from the shared scanner helper and follows its change signal. scannersChanged keeps
 * m_scanners, the table rows and the view's scanner name in step, and updateOpenButton recomputes
 * the button after each change of selection, list or connection.
 */
#include "gui/scanner/QVScannerController.h"

#include "gui/scanner/QVScannerHelper.h"
#include "gui/scanner/ScannerView.h"

#include "gui/widgets/QVClassRegistry.h"

#include "values/OpenControlTitle.h"
#include "values/QVValueTransformer.h"

#include "model/LibraryPresenter.h"

#include "kit/Log.h"
#include "kit/QVFileManager.h"

#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QUuid>

namespace {
// The scanner's device name on its row; the row shows its maker and model.
constexpr int kNameRole = Qt::UserRole + 1;
} // namespace

QVScannerController::QVScannerController(QObject *parent) : QVWindowController(parent)
{
    // The widget is registered only once, however many controllers are made, so that the window's
    // layout can create its ScannerView.
    if (!QVClassRegistry::hasWidget(QStringLiteral("ScannerView")))
        QVClassRegistry::registerWidget<ScannerView>();
}

QVScannerController::~QVScannerController() = default;

ScannerView *QVScannerController::scannerView()
{
    return window()->findChild<ScannerView *>(QStringLiteral("scannerView"));
}

void QVScannerController::windowDidLoad()
{
    auto *table = window()->findChild<QTableView *>(QStringLiteral("mScannersTableView"));
    auto *button = window()->findChild<QPushButton *>(QStringLiteral("openCloseButton"));
    ScannerView *view = scannerView();
    // Without the table, the button or the scan view nothing is wired and m_model stays null, so
    // scannersChanged later returns at once.
    if (!table || !button || !view)
        return;
    m_model = new QStandardItemModel(0, 1, this);
    m_model->setHorizontalHeaderLabels({tr("Name")});
    table->setModel(m_model);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QVScannerController::updateOpenButton);
    connect(button, &QPushButton::clicked, this, &QVScannerController::openCloseSession);
    // The browser's own button opens and closes the scanner's connection ("Close" while open): the scan view's
    // button that closes the window would be a second Close beside it. The window still closes with Ctrl+W.
    if (auto *closeWindow = view->findChild<QPushButton *>(QStringLiteral("closeButton")))
        closeWindow->hide();
    // Scanned files reach the completion callback only when one has been set.
    connect(view, &ScannerView::didScanToURL, this, [this](const QUrl &url) {
        if (m_completion)
            m_completion(url);
    });
    connect(view, &ScannerView::scannerReady, this, &QVScannerController::updateOpenButton);
    // Files wait in the private temporary folder; each scan is named by a new identifier.
    view->setDownloadsFolder(qv::qvCreatePrivateTempFolder());
    const auto name = [] {
        return QStringLiteral("Document-%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    };
    // A fresh name is set before the first scan and again after each scan ends, so no two scans
    // share a file name.
    view->setDocumentName(name());
    connect(view, &ScannerView::scanDidEnd, view, [view, name] { view->setDocumentName(name()); });
    connect(view, &ScannerView::didEncounterError, this, [this](const QVError &error) {
        QVLogError(QStringLiteral("Error %1").arg(error.toString()));
        LibraryPresenter::Alert alert = LibraryPresenter::alertWithError(error);
        alert.window = window();
        // The sheet's answer is ignored; the error has already been logged above.
        LibraryPresenter::askAsSheet(alert, [](const QString &) {});
    });
    updateOpenButton();
}

void QVScannerController::configureScannerController()
{
    // window() is called only for its side effect of loading the window, so that windowDidLoad has
    // built the model before the list is filled.
    window();
    m_scanners.clear();
    QVScannerHelper *helper = QVScannerHelper::sharedObject();
    // UniqueConnection keeps repeated configure calls from connecting the same slot twice.
    connect(helper, &QVScannerHelper::scannersChanged, this, &QVScannerController::scannersChanged,
            Qt::UniqueConnection);
    scannersChanged();
}

void QVScannerController::scannersChanged()
{
    if (!m_model)
        return;
    // The selected name is read before the model is cleared, so the same scanner is selected again
    // if it is still listed.
    const QString selected = selectedScanner().name;
    m_scanners = QVScannerHelper::sharedObject()->scanners();
    m_model->removeRows(0, m_model->rowCount());
    auto *table = window()->findChild<QTableView *>(QStringLiteral("mScannersTableView"));
    for (const ScannerDeviceInfo &device : std::as_const(m_scanners)) {
        auto *item = new QStandardItem(QVScannerHelper::sharedObject()->titleOf(device));
        item->setData(device.name, kNameRole);
        item->setToolTip(QStringLiteral("%1 (%2)").arg(device.name, device.type));
        m_model->appendRow(item);
        if (device.name == selected)
            table->selectRow(m_model->rowCount() - 1);
    }
    // The open scanner went away: its connection ends.
    ScannerView *view = scannerView();
    const QString open = view ? view->scannerName() : QString();
    // An empty open name is skipped, since nothing is connected then.
    if (!open.isEmpty() && std::none_of(m_scanners.begin(), m_scanners.end(),
                                        [&](const ScannerDeviceInfo &device) { return device.name == open; }))
        view->setScannerName({});
    updateOpenButton();
}

ScannerDeviceInfo QVScannerController::selectedScanner()
{
    auto *table = window()->findChild<QTableView *>(QStringLiteral("mScannersTableView"));
    if (!table || !table->selectionModel())
        return {};
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {};
    // Rows are matched back to devices by the name stored under kNameRole, not by row number, so
    // the match stays right after the list is rebuilt.
    const QString name = rows.first().data(kNameRole).toString();
    for (const ScannerDeviceInfo &device : std::as_const(m_scanners)) {
        if (device.name == name)
            return device;
    }
    return {};
}

void QVScannerController::openCloseSession()
{
    ScannerView *view = scannerView();
    const ScannerDeviceInfo selected = selectedScanner();
    if (!view)
        return;
    // The connection ends when a scanner is set and is open, or nothing is selected, or the
    // selection is that same scanner. Example: with "A" set but not yet open and "B" selected, the
    // test fails and the branch below connects "B" instead.
    if (!view->scannerName().isEmpty() &&
        (view->isOpen() || selected.name.isEmpty() || view->scannerName() == selected.name)) {
        view->setScannerName({});
    } else if (!selected.name.isEmpty()) {
        view->setScannerName(selected.name);
        view->setScannerTitle(QVScannerHelper::sharedObject()->titleOf(selected));
    }
    updateOpenButton();
}

void QVScannerController::updateOpenButton()
{
    auto *button = window()->findChild<QPushButton *>(QStringLiteral("openCloseButton"));
    ScannerView *view = scannerView();
    if (!button || !view)
        return;
    // The button counts as open as soon as a scanner name is set, whether or not the connection
    // has actually opened.
    const bool open = !view->scannerName().isEmpty();
    button->setText(QVValueTransformer::shared<OpenControlTitle>().transformedValue(open).toString());
    // The button is enabled while a scanner is set, so that it can close it, or while a row is
    // selected, so that it can open it.
    button->setEnabled(open || !selectedScanner().name.isEmpty());
}
