#include "window/main/LibraryWindowInstaller.h"

#include "window/main/QVOrdaloWindowController.h"

#include "window/controls/WindowControls.h"
#include "window/list/QVDocumentListViewController.h"
#include "window/list/QVDocumentTableViewController.h"
#include "window/list/QVFilterViewController.h"
#include "window/list/QVPlaceholderViewController.h"
#include "window/sidebar/QVSettingsPopoverViewController.h"
#include "window/sidebar/TreeIcons.h"

#include "gui/widgets/DialogPresenter.h"
#include "gui/widgets/QVClassRegistry.h"

#include "model/LibraryPresenter.h"
#include "model/QVOrdaloLibrary.h"

void qv::installLibraryWindow()
{
    TreeIcons::ensureTheme();
    qv::registerWindowControls();
    qv::registerSidebarClasses();
    // The document list, its table mode and the empty library's placeholder, made by name by the sidebar.
    QVClassRegistry::registerViewController<QVDocumentListViewController>();
    QVClassRegistry::registerViewController<QVDocumentTableViewController>();
    QVClassRegistry::registerViewController<QVPlaceholderViewController>();
    if (!LibraryPresenter::current()) {
        static DialogPresenter s_presenter;
        LibraryPresenter::setCurrent(&s_presenter);
    }
    LibraryWindowHooks::setWindowFactory([](QVLibrary *library, const QString &layoutName) {
        Q_UNUSED(layoutName)
        auto controller = std::make_unique<QVOrdaloWindowController>();
        controller->configure();
        controller->setLibrary(qobject_cast<QVOrdaloLibrary *>(library));
        return std::unique_ptr<LibraryWindowController>(controller.release());
    });
}
