#pragma once
// Finds the scanners SANE can reach. Looking can take seconds (network backends), so it runs off the main thread;
// the asynchronous form hands the answer back on the context object's thread.

#include "kit/QVError.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

struct ScannerDeviceInfo {
    QString name; // what ScannerDevice::open takes, e.g. "test:0"
    QString vendor;
    QString model;
    QString type; // "flatbed scanner", "virtual device", …

    // "Vendor Model", or the name when both are missing.
    QString displayName() const;
    bool operator==(const ScannerDeviceInfo &other) const = default;
};

class ScannerBrowser {
public:
    // Ends every look in progress at once (they answer with an error): a program that quits need not wait for
    // backends that take seconds to find nothing. From any thread.
    static void cancelListings();

    using Completion = std::function<void(const QList<ScannerDeviceInfo> &devices, const QVError &error)>;
    // Looks on a worker thread and calls `completion` on the main thread, unless `context` (a main-thread object)
    // is gone by then.
    static void listDevicesAsync(QObject *context, Completion completion);
};
