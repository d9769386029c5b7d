#pragma once
// What the scan-button integration needs to know of the scanner application of the document scanners: whether
// it is installed or running, its preference domain, and this program's own place. The application itself
// exists only on the desktop it was made for, so the reader installed by default answers that nothing of it is
// here; tests install a reader of their own. The scanners themselves are reached through SANE.

#include <QString>
#include <QVariantMap>
#include <optional>

class ScanSnapEnvironment {
public:
    virtual ~ScanSnapEnvironment() = default;

    // Whether the desktop knows an application of this bundle identifier.
    virtual bool isApplicationKnown(const QString & /*bundleIdentifier*/) const { return false; }
    virtual bool isFolder(const QString & /*path*/) const { return false; }
    virtual bool isRunning(const QString & /*bundleIdentifier*/) const { return false; }
    // The application's preference domain; nullopt when there is none.
    virtual std::optional<QVariantMap> preferences(const QString & /*domain*/) const { return std::nullopt; }
    // The path under which the scanner application lists this program as a scan target.
    virtual QString ownBundlePath() const;
    // Brings the first running instance with all its windows to the front; false when none runs.
    virtual bool activateRunning(const QString & /*bundleIdentifier*/) { return false; }
    // Starts the application from the place the desktop gives for the identifier; false when it has none.
    virtual bool launch(const QString & /*bundleIdentifier*/) { return false; }
};
