#include "window/main/LibraryWindowInstaller.h"

#include "window/main/QVOrdaloWindowController.h"

#include "window/controls/WindowControls.h"
#include "window/list/QVDocumentListViewController.h"
#include "window/list/QVDocumentTableViewController.h"
#include "window/list/QVFilterViewController.h"
#include "window/list/QVPlaceholderViewController.h"
#include "window/sidebar/ListNodeResolver.h"
#include "window/sidebar/QVSettingsPopoverViewController.h"
#include "window/sidebar/TreeIcons.h"

#include "gui/widgets/DesktopKeys.h"
#include "gui/widgets/DialogPresenter.h"
#include "gui/widgets/QVClassRegistry.h"

#include "model/LibraryPresenter.h"
#include "model/QVOrdaloLibrary.h"

void qv::installLibraryWindow()
{
    TreeIcons::ensureTheme();
    // Shift+F10 for the row menu, and Undo from a field that has nothing of its own to undo.
    DesktopKeys::install();
    qv::registerWindowControls();
    qv::registerSidebarClasses();
    // The document list, its table mode and the empty library's placeholder, made by name by the sidebar.
    QVClassRegistry::registerViewController<QVDocumentListViewController>();
    QVClassRegistry::registerViewController<QVDocumentTableViewController>();
    QVClassRegistry::registerViewController<QVPlaceholderViewController>();
    // The sidebar hands the list its tree node. Read as the node it stands for, the node shown again after the
    // sidebar is rebuilt (a contact or category made from the inspector) is the same node: the list keeps its
    // selection, search text and filters instead of starting over from no node.
    QVDocumentListViewController::setNodeReader([](const QVariant &object) -> std::optional<ListNode> {
        if (object.metaType() != QMetaType::fromType<QVTreeObjectPtr>())
            return std::nullopt;
        return ListNodeResolver::listNode(object.value<QVTreeObjectPtr>());
    });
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
