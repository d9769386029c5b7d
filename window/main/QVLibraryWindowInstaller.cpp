/*
 * Prepares the library window before any library opens: the tree icon theme, the window control
 * and sidebar registrations, a dialog presenter when none is set, and a factory that builds,
 * configures and attaches one QVOrdaloWindowController for each library.
 */
#include "window/main/QVLibraryWindowInstaller.h"

#include "window/main/QVOrdaloWindowController.h"

#include "window/controls/QVWindowControls.h"
#include "window/sidebar/QVSettingsPopoverViewController.h"
#include "window/sidebar/QVTreeIcons.h"

#include "kit/widgets/QVDialogPresenter.h"

#include "model/QVLibraryPresenter.h"
#include "model/QVOrdaloLibrary.h"

void qv::installLibraryWindow()
{
    QVTreeIcons::ensureTheme();
    qv::registerWindowControls();
    qv::registerSidebarClasses();
    // A presenter set earlier is kept; the function-static one outlives every window.
    if (!QVLibraryPresenter::current()) {
        static QVDialogPresenter s_presenter;
        QVLibraryPresenter::setCurrent(&s_presenter);
    }
    QVLibraryWindowHooks::setWindowFactory([](QVLibrary *library, const QString &layoutName) {
        Q_UNUSED(layoutName)
        auto controller = std::make_unique<QVOrdaloWindowController>();
        controller->configure();
        controller->setLibrary(qobject_cast<QVOrdaloLibrary *>(library));
        return std::unique_ptr<QVLibraryWindowController>(controller.release());
    });
}
