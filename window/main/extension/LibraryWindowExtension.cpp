// The library window joins the program: it replaces the placeholder window, and `--select NODE` selects a
// sidebar node (an identifier such as "filter/inbox" or "journal/2024") once the library is open. A picture
// taken with --screenshot waits until the window's sidebar has its first counted badges; --quit-after-launch waits
// for that and for the import queue to be empty (the analyses the open queued again).
#include "window/main/LibraryWindowInstaller.h"
#include "window/main/QVMainViewController.h"
#include "window/main/QVOrdaloWindowController.h"

#include "window/sidebar/QVTreeController.h"

#include "app/ProgramExtensions.h"
#include "app/Screenshot.h"

#include "import/QVImport.h"

#include "model/QVOrdaloLibrary.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"

#include <QPointer>
#include <cstdio>

namespace {
const QCommandLineOption kSelectOption(QStringLiteral("select"),
                                       QStringLiteral("Select this sidebar node of the library window once launched."),
                                       QStringLiteral("node"));

QVMainViewController *mainViewOf(QVOrdaloLibrary *library)
{
    if (!library)
        return nullptr;
    for (const auto &controller : library->windowControllers())
        if (auto *window = dynamic_cast<QVOrdaloWindowController *>(controller.get()))
            return window->mainViewController();
    return nullptr;
}

ORDALO_PROGRAM_EXTENSION({QStringLiteral("library window"),
                          [](QCommandLineParser &parser) { parser.addOption(kSelectOption); },
                          [](const QCommandLineParser &) { qv::installLibraryWindow(); },
                          [](const QCommandLineParser &parser, QVOrdaloLibrary *library) {
                              QPointer<QVMainViewController> main = mainViewOf(library);
                              QPointer<QVOrdaloLibrary> opened(library);
                              // The work the open started (imports resumed, stored files brought back and analysed)
                              // ends before a run that only launches does; a picture does not wait for it.
                              const bool waitForImports = parser.isSet(QStringLiteral("quit-after-launch"));
                              if (main)
                                  Screenshot::addLaunchCheck([main, opened, waitForImports] {
                                      auto *import = opened && waitForImports
                                                         ? qobject_cast<QVImport *>(opened->importService())
                                                         : nullptr;
                                      return !main || (main->appliedBadgeCount() > 0 && main->lanesIdle() &&
                                                       (!import || import->importQueue().operationCount() == 0));
                                  });
                              if (!parser.isSet(kSelectOption))
                                  return;
                              const QString uid = parser.value(kSelectOption);
                              if (!main) {
                                  std::fprintf(stderr, "Ordalo: no library window to select %s in\n", qPrintable(uid));
                                  return;
                              }
                              main->refreshDocumentsForUID(uid);
                              const auto selected = main->treeController()->selectedNode();
                              if (!selected || selected->uid() != uid)
                                  std::fprintf(stderr, "Ordalo: the sidebar has no node %s\n", qPrintable(uid));
                          }});
} // namespace
