#pragma once
// The application's one scanner watcher. From launch to quit it follows the scanners SANE can reach (SANE sends
// no events, so it looks again every few seconds, off the main thread), keeps every "Import from Scanner…"
// menu item up to date, and opens one scan window per scanner, whose scanned files go to the open library's
// import service. It also seeds the scan defaults once, never overwriting what the user chose.

#include "platform/scan/ScannerBrowser.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <functional>

class QAction;
class QVScannerWindowController;

class QVScannerHelper : public QObject {
    Q_OBJECT
public:
    // The objectName of the menu items this watcher keeps up to date.
    static inline const QString kMenuAction = QStringLiteral("doImportFromScanner");
    // How long the watcher waits between two looks.
    static constexpr int kPollIntervalMs = 5000;

    // The one instance, made and configured on first use (main thread).
    static QVScannerHelper *sharedObject();
    // The instance when it was made already, else null: for callers that must not start the watching.
    static QVScannerHelper *existingObject();
    // The user defaults of the scan view, seeded when missing: resolution, document name, format and two modes.
    static QVariantMap seededDefaults();

    // Seeds the defaults, then starts tracking.
    void configure();
    void startTrackingScanner();
    // Stops looking and forgets the scanners (the application calls it when it quits).
    void stopTrackingScanner();

    // The known scanners, sorted by name.
    QList<ScannerDeviceInfo> scanners() const { return m_scanners; }
    // A scanner's title in menus and windows: its maker and model, and its device name when another known scanner
    // has the same maker and model (two of one kind would otherwise look alike).
    QString titleOf(const ScannerDeviceInfo &device) const;

    // A look's answer: devices added and gone are applied, then the menus are rebuilt.
    void deviceBrowserDidFind(const QList<ScannerDeviceInfo> &devices);
    void didAddDevice(const ScannerDeviceInfo &device);
    void didRemoveDevice(const ScannerDeviceInfo &device);

    // Rebuilds every menu item named kMenuAction in the application's windows.
    void updateScannerMenu();
    void updateMenuItem(QAction *item) const;

    // The menu command: the sender's scanner (its data), else any known one; see the window reuse.
    void doImportFromScanner(QAction *sender = nullptr);
    // The open scan window of the scanner, if any.
    QVScannerWindowController *windowControllerForDevice(const QString &name) const;

    // Hands a scanned file to the open library's import service on the main queue; an empty or non-file URL
    // gives the alert "Scanner returned no data.".
    static void importScannedFile(const QUrl &url);

    // For tests and the developer tool: how devices are looked for (default: ScannerBrowser::listDevicesAsync)
    // and what a scanned file is handed to (default: importScannedFile).
    using Lister = std::function<void(QObject *context, ScannerBrowser::Completion completion)>;
    void setLister(Lister lister) { m_lister = std::move(lister); }
    void setImporter(std::function<void(const QUrl &url)> importer) { m_importer = std::move(importer); }

signals:
    void scannersChanged();

private:
    explicit QVScannerHelper(QObject *parent = nullptr);
    void look();

    QList<ScannerDeviceInfo> m_scanners;
    QList<QPointer<QVScannerWindowController>> m_windows;
    QTimer m_pollTimer;
    Lister m_lister;
    std::function<void(const QUrl &url)> m_importer;
    bool m_tracking = false;
    bool m_looking = false;
    // Counts the starts of tracking, so that a look begun before a stop is not taken for a current one.
    quint64 m_generation = 0;
};
