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

#include "widgets/QVClassRegistry.h"
#include "widgets/QVWindow.h"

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
        controller->configure();
        controller->setLibrary(qobject_cast<QVOrdaloLibrary *>(library));
        return std::unique_ptr<LibraryWindowController>(controller.release());
    });
}

void QVSettingsWindowController::windowDidLoad()
{
    QVWindow *shown = windowIfLoaded();
    m_settingsViewController = std::make_unique<QVSettingsViewController>();
    m_settingsViewController->configure();
    QWidget *container = shown->findChild<QWidget *>(QStringLiteral("settingsContainer"));
    if (!container)
        container = shown->centralWidget();
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_settingsViewController->view());
    // Escape closes the window, as it closes the desktop's other settings windows (a field's edit is committed
    // first, as on any close).
    auto *escape = new QAction(shown);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    escape->setShortcutContext(Qt::WindowShortcut);
    connect(escape, &QAction::triggered, shown, &QWidget::close);
    shown->addAction(escape);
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
    if (!shown->isVisible())
        m_settingsViewController->viewWillAppear();
    QVWindowController::showWindow();
}

void QVSettingsWindowController::close()
{
    if (QVWindow *shown = windowIfLoaded())
        shown->close();
}
