/*
 * Keeps one shared watcher that polls for the devices SANE can reach, keeps a sorted list of the
 * scanners among them, and rebuilds the import menu items from that list. Control runs in a loop:
 * startTrackingScanner calls look, the lister's completion applies the found devices through
 * deviceBrowserDidFind (removals first, then additions) and restarts the single-shot poll timer,
 * and the timer calls look again. m_tracking, m_looking and m_generation together allow one look
 * at a time and make a completion that arrives after a stop or a restart do nothing. Menu commands
 * open one scan window per scanner, and its scanned files reach m_importer, which is
 * importScannedFile by default.
 */
#include "gui/scanner/QVScannerHelper.h"

#include "gui/scanner/QVScannerWindowController.h"

#include "gui/widgets/QVWindow.h"

#include "model/LibraryPresenter.h"
#include "model/LibraryServices.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"
#include "platform/defaults/QVUserDefaults.h"

#include "kit/Assert.h"
#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>

#include <algorithm>
#include <optional>

namespace {

// Held through a QPointer, so it reads null again once the instance is destroyed with the
// application object.
QPointer<QVScannerHelper> s_shared;

// Wraps the text in an error of kind Ordinary and hands the resulting alert to
// LibraryPresenter::ask; every user-facing failure in this file goes through here.
void showError(const QString &description)
{
    LibraryPresenter::ask(LibraryPresenter::alertWithError(QVError::make(QVError::Ordinary, description)));
}

// SANE lists cameras too; only scanners belong in the menu.
bool isScanner(const ScannerDeviceInfo &device)
{
    // Matches "camera" anywhere in the type, ignoring case, so a type such as "Still Camera" is
    // left out; an empty type counts as a scanner.
    return !device.type.contains(QLatin1String("camera"), Qt::CaseInsensitive);
}

} // namespace

// The instance is configured right after it is made, so the defaults are seeded and the first look
// has started before any caller gets the pointer.
QVScannerHelper *QVScannerHelper::sharedObject()
{
    if (!s_shared) {
        s_shared = new QVScannerHelper(QCoreApplication::instance());
        s_shared->configure();
    }
    return s_shared;
}

// Counts the known scanners that share the device's display name, the device itself included when
// it is known. For example, two known scanners with the display name D and the device names a and
// b are titled "D (a)" and "D (b)", while a single D stays "D".
QString QVScannerHelper::titleOf(const ScannerDeviceInfo &device) const
{
    const auto same = std::count_if(m_scanners.begin(), m_scanners.end(), [&](const ScannerDeviceInfo &other) {
        return other.displayName() == device.displayName();
    });
    return same > 1 ? QStringLiteral("%1 (%2)").arg(device.displayName(), device.name) : device.displayName();
}

// Never creates an instance: this is null until the first sharedObject call.
QVScannerHelper *QVScannerHelper::existingObject()
{
    return s_shared;
}

// The timer is single-shot and only a finished look restarts it, so looks never overlap and the
// 5000 ms gap runs from the end of one look to the start of the next. The default lister and
// importer set here can be replaced later through setLister and setImporter.
QVScannerHelper::QVScannerHelper(QObject *parent) : QObject(parent)
{
    m_pollTimer.setSingleShot(true);
    m_pollTimer.setInterval(kPollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &QVScannerHelper::look);
    m_lister = &ScannerBrowser::listDevicesAsync;
    m_importer = &QVScannerHelper::importScannedFile;
}

// A fresh map on each call; configure writes each entry only where the user defaults hold no valid
// value.
QVariantMap QVScannerHelper::seededDefaults()
{
    return {{QStringLiteral("IK_ScanResolution"), 300},
            {QStringLiteral("IK-documentName"), qv::localize(QStringLiteral("New Document"))},
            {QStringLiteral("IK_FileFormatTag"), 2},
            {QStringLiteral("IK_UseCustomScanSize"), 0},
            {QStringLiteral("IK_DetectSeparateItemsScanMode"), 0}};
}

void QVScannerHelper::configure()
{
    QVUserDefaults &defaults = QVUserDefaults::standardUserDefaults();
    const QVariantMap seeds = seededDefaults();
    bool seeded = false;
    // Only missing keys are written, so a value the user changed survives every launch;
    // synchronize runs only when at least one key was added.
    for (auto it = seeds.begin(); it != seeds.end(); ++it) {
        if (!defaults.objectForKey(it.key()).isValid()) {
            defaults.setObjectForKey(it.value(), it.key());
            seeded = true;
        }
    }
    if (seeded)
        defaults.synchronize();
    startTrackingScanner();
}

void QVScannerHelper::startTrackingScanner()
{
    // Clearing the list and bumping m_generation makes the completion of any look begun earlier be
    // ignored. Resetting m_looking lets the new look start at once even while that earlier look is
    // still out. The menu shows the generic item until the first answer arrives.
    m_scanners.clear();
    m_tracking = true;
    m_looking = false;
    ++m_generation;
    updateScannerMenu();
    look();
}

void QVScannerHelper::stopTrackingScanner()
{
    // With m_tracking false, look returns early and any pending completion returns before it
    // touches state.
    m_tracking = false;
    m_pollTimer.stop();
    // A look in progress would keep the program from ending for as long as the backends take.
    if (m_looking)
        ScannerBrowser::cancelListings();
    m_looking = false;
    // With the list empty, the menu rebuild below puts every item back to the generic title with
    // no data.
    m_scanners.clear();
    updateScannerMenu();
}

void QVScannerHelper::look()
{
    if (!m_tracking || m_looking)
        return;
    m_looking = true;
    // The completion captures the generation current at the time of the call. After a stop or a
    // restart it returns without clearing m_looking or restarting the timer, because those now
    // belong to the newer state.
    m_lister(this, [this, generation = m_generation](const QList<ScannerDeviceInfo> &devices, const QVError &error) {
        if (!m_tracking || generation != m_generation)
            return;
        m_looking = false;
        // A failed look changes nothing: a scanner is only dropped when a look no longer finds it.
        if (error.isValid())
            QVLogWarn(QStringLiteral("Scanner search did fail %1").arg(error.toString()));
        else
            deviceBrowserDidFind(devices);
        // The timer is restarted after a failure too, so a failed look is retried after the
        // interval.
        m_pollTimer.start();
    });
}

void QVScannerHelper::deviceBrowserDidFind(const QList<ScannerDeviceInfo> &devices)
{
    // The loop runs over a copy because didRemoveDevice removes entries from m_scanners. Devices
    // match by name only. Each found device then passes through didAddDevice, which drops
    // non-scanners and ignores unchanged entries, so a look that finds the same set emits no
    // signal.
    const QList<ScannerDeviceInfo> known = m_scanners;
    for (const ScannerDeviceInfo &device : known) {
        const bool stillThere = std::any_of(devices.begin(), devices.end(),
                                            [&](const ScannerDeviceInfo &found) { return found.name == device.name; });
        if (!stillThere)
            didRemoveDevice(device);
    }
    for (const ScannerDeviceInfo &device : devices)
        didAddDevice(device);
}

void QVScannerHelper::didAddDevice(const ScannerDeviceInfo &device)
{
    if (!isScanner(device))
        return;
    const auto known = std::find_if(m_scanners.begin(), m_scanners.end(),
                                    [&](const ScannerDeviceInfo &scanner) { return scanner.name == device.name; });
    // A known name with changed details replaces its entry in place. Identical details return
    // before the sort, so there is no menu rebuild and no signal.
    if (known != m_scanners.end()) {
        if (*known == device)
            return;
        *known = device;
    } else {
        m_scanners.append(device);
    }
    // The list is sorted by display name in locale order, with ties broken by device name, so the
    // order stays the same across looks. For example, two "D" scanners named a and b always list a
    // first.
    std::sort(m_scanners.begin(), m_scanners.end(), [](const ScannerDeviceInfo &a, const ScannerDeviceInfo &b) {
        const int order = a.displayName().localeAwareCompare(b.displayName());
        return order != 0 ? order < 0 : a.name < b.name;
    });
    updateScannerMenu();
    emit scannersChanged();
}

void QVScannerHelper::didRemoveDevice(const ScannerDeviceInfo &device)
{
    // removeIf returns how many entries went. Zero means the device was never in the list, for
    // instance a non-scanner or one already removed, and then nothing happens. An open window of
    // the device is told before the menus are rebuilt.
    const qsizetype removed =
        m_scanners.removeIf([&](const ScannerDeviceInfo &scanner) { return scanner.name == device.name; });
    if (removed == 0)
        return;
    if (QVScannerWindowController *controller = windowControllerForDevice(device.name))
        controller->deviceWasRemoved();
    updateScannerMenu();
    emit scannersChanged();
}

void QVScannerHelper::updateScannerMenu()
{
    QList<QAction *> items;
    bool hasMainMenu = false;
    // Every top-level widget is searched for actions named kMenuAction, since each window may
    // carry its own menu bar.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        items += window->findChildren<QAction *>(kMenuAction);
        auto *mainWindow = qobject_cast<QMainWindow *>(window);
        hasMainMenu = hasMainMenu || (mainWindow && mainWindow->menuWidget());
    }
    // Windows without a menu bar (a scan window alone, the developer tool's) have no item to miss.
    if (items.isEmpty() && hasMainMenu) {
        qv::assertionFailed(QStringLiteral("Menu not found %1").arg(kMenuAction), __FILE__, __LINE__,
                            static_cast<const char *>(__func__), "scannerMenu");
    }
    for (QAction *item : std::as_const(items))
        updateMenuItem(item);
}

void QVScannerHelper::updateMenuItem(QAction *item) const
{
    // A submenu left by an earlier rebuild is detached and then deleted through the event loop
    // rather than at once.
    if (QMenu *old = item->menu()) {
        item->setMenu(nullptr);
        old->deleteLater();
    }
    // Text and data are reset first, so no scanners leaves the generic title with empty data. One
    // scanner puts its device name into the item's data, which doImportFromScanner reads. Two or
    // more build a submenu with one entry per scanner, each entry carrying its scanner's name.
    item->setText(qv::localize(QStringLiteral("Import from Scanner…")));
    item->setData({});
    if (m_scanners.size() == 1) {
        item->setText(qv::localize(QStringLiteral("Import from %1…")).arg(titleOf(m_scanners.first())));
        item->setData(m_scanners.first().name);
    } else if (m_scanners.size() > 1) {
        // The submenu goes with the menu that holds the item.
        auto *submenu = new QMenu(qobject_cast<QWidget *>(item->parent()));
        submenu->setObjectName(QStringLiteral("scannerMenu"));
        for (const ScannerDeviceInfo &device : m_scanners) {
            QAction *entry = submenu->addAction(titleOf(device));
            entry->setData(device.name);
            // The handler reaches the helper through sharedObject and reads its scanner from the
            // entry's data when the entry is triggered.
            connect(entry, &QAction::triggered, this, [entry] { sharedObject()->doImportFromScanner(entry); });
        }
        item->setMenu(submenu);
    }
}

QVScannerWindowController *QVScannerHelper::windowControllerForDevice(const QString &name) const
{
    // A controller that is deleted (its QPointer is null) or whose window is not loaded is
    // skipped, so a closed window is never reused.
    for (const QPointer<QVScannerWindowController> &controller : m_windows) {
        if (controller && controller->windowIfLoaded() && controller->device().name == name)
            return controller;
    }
    return nullptr;
}

void QVScannerHelper::doImportFromScanner(QAction *sender)
{
    std::optional<ScannerDeviceInfo> device;
    // An empty wanted name (no sender, or an item whose data is empty) takes the first scanner in
    // sorted order. Otherwise only an exact name match counts, so a scanner gone since the menu
    // was built gives the error below.
    const QString wanted = sender ? sender->data().toString() : QString();
    for (const ScannerDeviceInfo &scanner : std::as_const(m_scanners)) {
        if (wanted.isEmpty() || scanner.name == wanted) {
            device = scanner;
            break;
        }
    }
    if (!device) {
        showError(qv::localize(QStringLiteral("No scanner currently available.")));
        return;
    }
    // A scanner that already has an open window gets that window raised instead of a second one.
    if (QVScannerWindowController *open = windowControllerForDevice(device->name)) {
        QVWindow *window = open->window();
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    // The callback calls m_importer at scan time, so an importer set after the window opened still
    // applies.
    auto *controller = new QVScannerWindowController(
        *device, [this](const QUrl &url) { m_importer(url); }, this);
    // Entries left null by deleted controllers are pruned before the new controller is stored.
    m_windows.removeAll(nullptr);
    m_windows.append(controller);
    QVWindow *window = controller->window();
    window->setRepresentedObject(QVariant::fromValue<QObject *>(controller));
    // Closing the window ends its scanner's connection, so other programs can use the scanner again.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // When the window is deleted on close, its controller follows, which turns its m_windows entry
    // null.
    connect(window, &QObject::destroyed, controller, &QObject::deleteLater);
    controller->setDeviceTitle(titleOf(*device));
    controller->showWindow();
}

void QVScannerHelper::importScannedFile(const QUrl &url)
{
    // This check runs on the calling thread. A non-file URL or an empty path, which is what the
    // scan window sends for a scan with no local file, gives the alert.
    if (!url.isLocalFile() || url.toLocalFile().isEmpty()) {
        showError(qv::localize(QStringLiteral("Scanner returned no data.")));
        return;
    }
    const QString path = url.toLocalFile();
    // The work is queued to the application object, so the library lookup and the import run later
    // on the application object's thread, against the library that is current at that moment.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [path] {
            QVOrdaloLibrary *library = QVLibraryController::sharedController()->currentLibrary();
            LibraryImportService *service = library ? library->importService() : nullptr;
            if (!service) {
                // The page stays where it is; the user is told where, instead of losing it.
                showError(
                    qv::localize(QStringLiteral("No library is open to import the scanned page %1 into.")).arg(path));
                return;
            }
            service->importFiles(QStringList{path});
        },
        Qt::QueuedConnection);
}
