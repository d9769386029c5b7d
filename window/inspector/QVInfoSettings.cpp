#include "window/inspector/QVInfoSettings.h"

#include "window/inspector/InspectedDocuments.h"

#include "model/QVOrdaloLibrary.h"

#include "platform/defaults/QVUserDefaults.h"

#include <QAbstractButton>

void QVInfoSettings::viewDidLoad()
{
    InfoPane::viewDidLoad();
    if (auto *button = outlet<QAbstractButton>("settingsButton"))
        connect(button, &QAbstractButton::clicked, this, [this] { doOpenSettings(); });
}

void QVInfoSettings::doOpenSettings(QObject *)
{
    QVUserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("QVSettingsFields"),
                                                           QStringLiteral("LastSetting"));
    QVOrdaloLibrary *owner = documents() ? documents()->library() : library();
    if (owner)
        owner->doShowSettings();
}
