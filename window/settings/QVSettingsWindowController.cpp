/*
 * Sets up the library settings window. registerClasses makes the window, its content controller,
 * the seven panes, the two token fields and the template transformers known by name. install also
 * sets the factory every library uses to make its settings window. When the window loads, the
 * content controller's view is laid into the settings container and close shortcuts are added.
 * showWindow lets the content rechoose the remembered pane only when the window was hidden, and a
 * null represented object closes the window.
 */
#include "window/settings/QVSettingsWindowController.h"

#include "window/settings/QVSettingsBanking.h"
#include "window/settings/QVSettingsFields.h"
#include "window/settings/QVSettingsImport.h"
#include "window/settings/QVSettingsReminders.h"
#include "window/settings/QVSettingsTrackedFolders.h"
#include "window/settings/QVSettingsUpdates.h"
#include "window/settings/QVSettingsViewController.h"
#include "window/settings/QVTemplateTokenTransformer.h"
#include "window/settings/QVTokenSettingsReadOnlyField.h"
#include "window/settings/SettingsExportPane.h"

#include "gui/widgets/QVClassRegistry.h"
#include "gui/widgets/QVWindow.h"

#include "model/QVLibrary.h"
#include "model/QVOrdaloLibrary.h"

#include <QAction>
#include <QKeySequence>
#include <QVBoxLayout>

QVSettingsWindowController::QVSettingsWindowController(QObject *parent) : QVWindowController(parent) {}

QVSettingsWindowController::~QVSettingsWindowController()
{
    // The content's view lives inside the window, which goes with this controller's base.
    if (QVWindow *window = windowIfLoaded())
        window->hide();
    // The content controller is released here explicitly, before the base class's destructor runs.
    m_settingsViewController.reset();
}

void QVSettingsWindowController::registerClasses()
{
    QVClassRegistry::registerWidget<QVTokenSettingsField>();
    QVClassRegistry::registerWidget<QVTokenSettingsReadOnlyField>();
    QVClassRegistry::registerViewController<QVSettingsViewController>();
    QVClassRegistry::registerViewController<QVSettingsImport>();
    QVClassRegistry::registerViewController<QVSettingsFields>();
    QVClassRegistry::registerViewController<QVSettingsTrackedFolders>();
    // The export pane keeps the class name its templates' defaults are known by.
    QVClassRegistry::registerViewController(QStringLiteral("QVSettingsExport"),
                                            [] { return std::unique_ptr<QVViewController>(new SettingsExportPane()); });
    QVClassRegistry::registerViewController<QVSettingsReminders>();
    QVClassRegistry::registerViewController<QVSettingsBanking>();
    QVClassRegistry::registerViewController<QVSettingsUpdates>();
    QVClassRegistry::registerWindowController<QVSettingsWindowController>();
    QVTemplateTokenTransformer::registerTransformers();
}

void QVSettingsWindowController::install()
{
    registerClasses();
    LibraryWindowHooks::setSettingsWindowFactory([](QVLibrary *library) {
        auto controller = std::make_unique<QVSettingsWindowController>();
        // The controller is configured before it gets its library; qobject_cast yields null for a
        // library of another class.
        controller->configure();
        controller->setLibrary(qobject_cast<QVOrdaloLibrary *>(library));
        // release hands ownership to the returned base-class pointer without deleting the
        // controller.
        return std::unique_ptr<LibraryWindowController>(controller.release());
    });
}

void QVSettingsWindowController::windowDidLoad()
{
    // windowDidLoad runs once the window exists, so shown is used without a null check.
    QVWindow *shown = windowIfLoaded();
    m_settingsViewController = std::make_unique<QVSettingsViewController>();
    m_settingsViewController->configure();
    QWidget *container = shown->findChild<QWidget *>(QStringLiteral("settingsContainer"));
    // Without a child named settingsContainer, the content fills the window's central widget.
    if (!container)
        container = shown->centralWidget();
    auto *layout = new QVBoxLayout(container);
    // Zero margins let the content's view reach the container's edges.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_settingsViewController->view());
    // Escape and the desktop's Close (Ctrl+W) close the window, as they close the desktop's other settings windows;
    // it has no menu bar of its own to carry them (a field's edit is committed first, as on any close).
    auto *closeAction = new QAction(shown);
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
    // Ctrl+W is added only when the platform's Close bindings lack it, so the same sequence is
    // never set twice.
    if (const QKeySequence ctrlW(Qt::ControlModifier | Qt::Key_W); !keys.contains(ctrlW))
        keys.append(ctrlW);
    // Prepending makes Escape the action's primary shortcut.
    keys.prepend(QKeySequence(Qt::Key_Escape));
    closeAction->setShortcuts(keys);
    // WindowShortcut lets the keys fire from any widget in this window, not only from a focused
    // one.
    closeAction->setShortcutContext(Qt::WindowShortcut);
    connect(closeAction, &QAction::triggered, shown, &QWidget::close);
    shown->addAction(closeAction);
}

void QVSettingsWindowController::setRepresentedObject(QObject *object)
{
    // The library closes: the window goes with it.
    if (!object)
        close();
}

void QVSettingsWindowController::showWindow()
{
    QVWindow *shown = window();
    // The visibility test comes before the base shows the window; afterwards the window would
    // always be visible and the pane would never be rechosen.
    if (!shown->isVisible())
        m_settingsViewController->viewWillAppear();
    QVWindowController::showWindow();
}

void QVSettingsWindowController::close()
{
    // Closing before the window has loaded does nothing.
    if (QVWindow *shown = windowIfLoaded())
        shown->close();
}
