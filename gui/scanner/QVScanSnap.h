#pragma once
// The scan-button integration of the ScanSnap document scanners: whether their scanner application, ScanSnap
// Manager, is installed, whether this program is registered in it as a target for the scan button, and
// bringing it to the front. Installing the support only checks the preconditions; it changes nothing in the
// scanner application's settings. Everything goes through the installed environment (ScanSnapEnvironment).

#include "gui/scanner/ScanSnapEnvironment.h"

#include "kit/QVError.h"

#include <memory>

class QVScanSnap {
public:
    static inline const QString kBundleIdentifier = QStringLiteral("jp.co.pfu.ScanSnap.V10L10");
    static inline const QString kApplicationFolder = QStringLiteral("/Applications/ScanSnap");
    // The error code of a refused installation.
    static constexpr int kInstallErrorCode = 999;

    // Installs the reader of the outside world; null puts the default one back.
    static void setEnvironment(std::shared_ptr<ScanSnapEnvironment> environment);
    static ScanSnapEnvironment &environment();

    // The desktop knows the application, or its folder exists.
    static bool isScanSnapManagerInstalled();
    // True when the support can be installed: the application does not run and does not list this program yet.
    // Nothing is written.
    static bool installScanSnapSupport(QVError *error = nullptr);
    // This program is listed among the scan targets with a command.
    static bool isScanSnapOrdaloServiceInstalled();
    // Brings the running application to the front, or starts it.
    static bool activateScanSnap();
};
