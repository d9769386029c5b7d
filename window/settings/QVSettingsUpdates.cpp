/*
 * Runs when the updates pane's view loads: it binds the pane's controls with no library settings
 * and writes the product name, short version and build number into the label named versionLabel.
 */
#include "window/settings/QVSettingsUpdates.h"

#include "window/settings/SettingsControls.h"

#include "kit/QVLocalize.h"

#include <QLabel>

void QVSettingsUpdates::viewDidLoad()
{
    SettingsControls::bind(view(), nullptr);
    if (auto *version = view()->findChild<QLabel *>(QStringLiteral("versionLabel")))
        version->setText(qv::localize(QStringLiteral("This is %1 %2 (%3)."))
                             .arg(QStringLiteral(ORDALO_PRODUCT_NAME), QStringLiteral(ORDALO_SHORT_VERSION),
                                  QStringLiteral(ORDALO_BUILD_NUMBER)));
}
