// The document list joins the program: its view controllers become known to the class registry under the names
// the sidebar's tree controller makes them by ("QVDocumentListViewController", "QVDocumentTableViewController",
// "QVPlaceholderViewController"), and `--view-mode list|table` sets the user default "ViewMode" (0 or 1, as the
// view menu does) before the window shows its first node. A picture taken with --screenshot waits until every
// list's query has answered.
#include "window/list/QVDocumentListViewController.h"
#include "window/list/QVDocumentTableViewController.h"
#include "window/list/QVPlaceholderViewController.h"

#include "app/ProgramExtensions.h"
#include "app/Screenshot.h"

#include "platform/defaults/QVUserDefaults.h"

#include "gui/widgets/QVClassRegistry.h"

#include <QApplication>
#include <cstdio>

namespace {
const QCommandLineOption kViewModeOption(QStringLiteral("view-mode"),
                                         QStringLiteral("Show the documents as a list or as a table (list|table)."),
                                         QStringLiteral("mode"));

ORDALO_PROGRAM_EXTENSION({QStringLiteral("document list"),
                          [](QCommandLineParser &parser) { parser.addOption(kViewModeOption); },
                          [](const QCommandLineParser &parser) {
                              QVClassRegistry::registerViewController<QVDocumentListViewController>();
                              QVClassRegistry::registerViewController<QVDocumentTableViewController>();
                              QVClassRegistry::registerViewController<QVPlaceholderViewController>();
                              if (!parser.isSet(kViewModeOption))
                                  return;
                              const QString mode = parser.value(kViewModeOption);
                              if (mode != QLatin1String("list") && mode != QLatin1String("table")) {
                                  std::fprintf(stderr, "Ordalo: --view-mode takes list or table, not %s\n",
                                               qPrintable(mode));
                                  return;
                              }
                              QVUserDefaults::standardUserDefaults().setInteger(mode == QLatin1String("table") ? 1 : 0,
                                                                                QStringLiteral("ViewMode"));
                          },
                          [](const QCommandLineParser &, QVOrdaloLibrary *) {
                              Screenshot::addLaunchCheck([] {
                                  for (QWidget *widget : QApplication::allWidgets())
                                      if (auto *list = qobject_cast<QVDocumentListViewController *>(
                                              QVViewController::controllerOfView(widget));
                                          list && list->model() && list->model()->isQuerying())
                                          return false;
                                  return true;
                              });
                          }});
} // namespace
