#include "window/inspector/QVInfoSettings.h"

#include "window/inspector/InspectedDocuments.h"

#include "model/QVOrdaloLibrary.h"

#include "platform/defaults/QVUserDefaults.h"

#include <QEvent>
#include <QPushButton>

void QVInfoSettings::viewDidLoad()
{
    InfoPane::viewDidLoad();
    if (auto *button = outlet<QPushButton>("settingsButton")) {
        connect(button, &QAbstractButton::clicked, this, [this] { doOpenSettings(); });
        // Flat, the button shows no sign of the focus in the style: a Tab into it seemed to go nowhere. It is drawn
        // as a button while it has the focus.
        button->installEventFilter(this);
    }
}

bool QVInfoSettings::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        if (auto *button = qobject_cast<QPushButton *>(watched))
            button->setFlat(event->type() == QEvent::FocusOut);
    return InfoPane::eventFilter(watched, event);
}

void QVInfoSettings::doOpenSettings(QObject *)
{
    QVUserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("QVSettingsFields"),
                                                           QStringLiteral("LastSetting"));
    QVOrdaloLibrary *owner = documents() ? documents()->library() : library();
    if (owner)
        owner->doShowSettings();
}
