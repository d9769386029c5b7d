#pragma once
// One opened scanner: choose its source (flatbed, document feeder, transparency units), resolution and mode, and
// scan pages into images. Every call blocks while the device works, so use it off the main thread, from one
// thread at a time; only cancel() may come from another thread. The device lives in a helper process of its
// own: a backend that hangs or crashes fails the call in progress and every later one, nothing else.

#include "kit/QVError.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>

namespace sanebackend {
class Session;
}

class ScannerDevice {
public:
    // The parts of a scanner that take the paper or film; the numbers are the menu tags of the scanner window.
    enum class FunctionalUnit { Flatbed = 0, PositiveTransparency = 1, NegativeTransparency = 2, DocumentFeeder = 3 };
    enum class Mode { Lineart, Gray, Color };

    // How a scan step ended. Jammed and OutOfDocuments carry the device's own message.
    enum class Status { Page, OutOfDocuments, Jammed, CoverOpen, Cancelled, Failed };

    struct ScanResult {
        Status status = Status::Failed;
        QImage image;    // the page, for Status::Page
        QString message; // SANE's text for every other status
    };

    // Opens the device named by ScannerBrowser ("test:0"); null and an error when it cannot be opened.
    static std::unique_ptr<ScannerDevice> open(const QString &name, QVError *error = nullptr);
    ~ScannerDevice();
    ScannerDevice(const ScannerDevice &) = delete;
    ScannerDevice &operator=(const ScannerDevice &) = delete;

    const QString &name() const { return m_name; }

    // The units this scanner offers, in the device's order; a scanner without a source choice has a flatbed.
    QList<FunctionalUnit> functionalUnits() const;
    FunctionalUnit selectedFunctionalUnit() const;
    bool selectFunctionalUnit(FunctionalUnit unit, QVError *error = nullptr);
    static QString functionalUnitTitle(FunctionalUnit unit);

    // The device's own source names ("Flatbed", "Automatic Document Feeder", …) and a direct choice among them.
    QStringList sourceNames() const;
    bool selectSource(const QString &sourceName, QVError *error = nullptr);

    // Sets the nearest resolution the device supports at or above `dpi` (else its highest); answers the one set,
    // or 0 with an error.
    int setResolution(int dpi, QVError *error = nullptr);
    int resolution() const;
    QList<int> supportedResolutions() const; // empty for a continuous range
    bool setMode(Mode mode, QVError *error = nullptr);
    bool setBitDepth(int depth, QVError *error = nullptr);

    // Any other option by its SANE name: a bool, number or text as the option expects.
    bool setOption(const QString &name, const QVariant &value, QVError *error = nullptr);
    QVariant option(const QString &name) const;

    // Scans one page. With the feeder, call again for the next page until OutOfDocuments; finish with endScan().
    ScanResult scanPage();
    // Ends a scan batch (the feeder's or an interrupted one); a cancel() not yet taken up is dropped with it.
    void endScan();
    // Scans every page of the selected unit: one from the flatbed, all from the feeder. Each page goes to
    // `page`; the answer is the last step, OutOfDocuments when the feeder ran empty.
    ScanResult scanPages(const std::function<void(const QImage &page)> &page);
    // Stops a running scan from any thread; it then ends with Status::Cancelled.
    void cancel();

private:
    ScannerDevice(QString name, std::unique_ptr<sanebackend::Session> session);
    int optionIndex(const QString &name) const;
    void reloadOptions();
    ScanResult failure(int saneStatus, const QString &text) const;

    QString m_name;
    std::unique_ptr<sanebackend::Session> m_session;
    std::atomic_bool m_cancelled{false};
    bool m_scanning = false;
};
