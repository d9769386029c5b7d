// The dashboard joins the program: the document list puts it into its right-hand pane while several or no
// documents are selected. A picture taken with --screenshot waits until a dashboard on screen has drawn its sums.
#include "window/dashboard/DashboardViewController.h"

#include "window/list/QVDocumentListArrayController.h"

#include "app/ProgramExtensions.h"
#include "app/Screenshot.h"

#include "gui/widgets/QVClassRegistry.h"

#include <QApplication>

namespace {
ORDALO_PROGRAM_EXTENSION({QStringLiteral("dashboard"),
                          {},
                          [](const QCommandLineParser &) {
                              QVClassRegistry::registerViewController<DashboardViewController>();
                              QVDocumentListArrayController::setDefaultPaneMaker(
                                  QVDocumentListArrayController::Pane::Dashboard, [] {
                                      return std::unique_ptr<QVViewController>(qv::make<DashboardViewController>());
                                  });
                          },
                          [](const QCommandLineParser &, QVOrdaloLibrary *) {
                              Screenshot::addReadyCheck([] {
                                  for (QWidget *widget : QApplication::allWidgets())
                                      if (auto *dashboard = qobject_cast<DashboardViewController *>(
                                              QVViewController::controllerOfView(widget));
                                          dashboard && widget->isVisible() && !dashboard->isSettled())
                                          return false;
                                  return true;
                              });
                          }});
} // namespace
