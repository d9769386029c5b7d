/*
 * Answers questions about the scanner application through one replaceable environment object, held
 * in a function-local shared pointer. Each check reads the application's preferences afresh.
 * ownEntry scans the "Application List" for an entry whose path-cleaned location equals this
 * program's bundle path. installScanSnapSupport only checks preconditions, and reports a refusal
 * as an error with kInstallErrorCode and a localised description.
 */
#include "gui/scanner/QVScanSnap.h"

#include "kit/QVLocalize.h"

#include <QDir>

namespace {

std::shared_ptr<ScanSnapEnvironment> &installed()
{
    // The default environment is made on first use and lives until it is replaced.
    static std::shared_ptr<ScanSnapEnvironment> s_environment = std::make_shared<ScanSnapEnvironment>();
    return s_environment;
}

const QString kApplicationList = QStringLiteral("Application List");
const QString kApplicationLocation = QStringLiteral("Application Location");
const QString kApplicationCommand = QStringLiteral("Application Command");

// The entry of the target list that names this program, if any.
std::optional<QVariantMap> ownEntry(const QVariantMap &preferences, const QString &ownPath)
{
    const QVariantList list = preferences.value(kApplicationList).toList();
    for (const QVariant &item : list) {
        const QVariantMap entry = item.toMap();
        const QString location = entry.value(kApplicationLocation).toString();
        // Both paths go through cleanPath, so "/A/./B/" and "/A/B" match. An entry without a
        // location never matches.
        if (!location.isEmpty() && QDir::cleanPath(location) == QDir::cleanPath(ownPath))
            return entry;
    }
    return std::nullopt;
}

bool fail(QVError *error, const QString &description)
{
    // The error is filled only when the caller passed somewhere to put it. The result is always
    // false, so callers can return it directly.
    if (error)
        *error = QVError::make(QVScanSnap::kInstallErrorCode, qv::localize(description));
    return false;
}

} // namespace

void QVScanSnap::setEnvironment(std::shared_ptr<ScanSnapEnvironment> environment)
{
    // A null environment is replaced by a new default one, so environment() always has an object
    // to dereference.
    installed() = environment ? std::move(environment) : std::make_shared<ScanSnapEnvironment>();
}

ScanSnapEnvironment &QVScanSnap::environment()
{
    return *installed();
}

bool QVScanSnap::isScanSnapManagerInstalled()
{
    return environment().isApplicationKnown(kBundleIdentifier) || environment().isFolder(kApplicationFolder);
}

bool QVScanSnap::installScanSnapSupport(QVError *error)
{
    // The running check comes first, so a running application is refused even when this program is
    // already listed.
    if (environment().isRunning(kBundleIdentifier))
        return fail(error, QStringLiteral("Please quit ScanSnap Manager app to continue installation."));
    // Missing preferences count as an empty list here, so an application that never saved any
    // allows the installation.
    const QVariantMap preferences = environment().preferences(kBundleIdentifier).value_or(QVariantMap());
    if (ownEntry(preferences, environment().ownBundlePath()))
        return fail(error, QStringLiteral("App is already installed."));
    return true;
}

bool QVScanSnap::isScanSnapOrdaloServiceInstalled()
{
    const std::optional<QVariantMap> preferences = environment().preferences(kBundleIdentifier);
    // Here missing preferences mean not installed, unlike installScanSnapSupport, which treats
    // them as an empty list.
    if (!preferences)
        return false;
    const std::optional<QVariantMap> entry = ownEntry(*preferences, environment().ownBundlePath());
    // Being listed is not enough: the entry must also carry an "Application Command" key.
    return entry && entry->contains(kApplicationCommand);
}

bool QVScanSnap::activateScanSnap()
{
    // An application that is already running is only brought forward; launch is tried only when
    // that fails.
    if (environment().activateRunning(kBundleIdentifier))
        return true;
    return environment().launch(kBundleIdentifier);
}
