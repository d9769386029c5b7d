#pragma once
// The scanner view of the scan window: the open scanner's source, kind and resolution, an overview of the
// flatbed, and Scan, which writes every page as its own file into the downloads folder and reports each one.
// While a scan or an overview runs its button reads "Cancel" and stops it. The resolution is the user default
// "IK_ScanResolution", kept from one scan (and one launch) to the next. All device work runs off the main thread.

#include "gui/scanner/ScannerSession.h"

#include "kit/QVError.h"

#include <QUrl>
#include <QWidget>
#include <memory>

namespace Ui {
class ScannerView;
}

class ScannerView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kResolutionKey = QStringLiteral("IK_ScanResolution");

    explicit ScannerView(QWidget *parent = nullptr);
    ~ScannerView() override;

    // Opens the scanner of that name (closing the one before); empty: none.
    void setScannerName(const QString &name);
    QString scannerName() const;
    // The scanner as the user knows it (maker and model); the device name unless set.
    void setScannerTitle(const QString &title);
    // Closes the scanner's connection (a running scan is stopped); setScannerName opens it again.
    void closeScanner();
    ScannerSession *session() const { return m_session.get(); }

    void setDownloadsFolder(const QString &folder) { m_downloadsFolder = folder; }
    QString documentName() const { return m_documentName; }
    void setDocumentName(const QString &name) { m_documentName = name; }

    bool isOpen() const;
    bool isMakingOverview() const { return m_overview; }
    QString statusText() const;

    // The buttons' actions: each starts its work, or stops it while it runs.
    void startScan();
    void startOverviewScan();

signals:
    // One per page, on the main thread.
    void didScanToURL(const QUrl &url, qint64 bytes);
    // A scan or overview that ended with a fault (jam, cover open, empty feeder, a failing device); the pages
    // before it were reported already.
    void didEncounterError(const QVError &error);
    // The scanner is open and its controls are filled.
    void scannerReady();
    // A scan ended, in any way.
    void scanDidEnd(ScannerDevice::Status status, int pages);

private:
    void opened(const ScannerSession::Capabilities &capabilities, const QVError &error);
    void fillResolutions(const QList<int> &supported);
    void updateControls();
    void setStatus(const QString &text, bool fault = false);
    ScannerSession::Settings settings() const;
    void scanFinished(ScannerDevice::Status status, const QString &message, int pages);
    void overviewFinished(const QImage &image, ScannerDevice::Status status, const QString &message);
    void reportFault(const QString &message);

    std::unique_ptr<Ui::ScannerView> m_ui;
    std::unique_ptr<ScannerSession> m_session;
    QString m_downloadsFolder;
    QString m_documentName;
    QImage m_overviewImage;
    bool m_scanning = false;
    bool m_overview = false;
};
