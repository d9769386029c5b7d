// The dashboard joins the program: the document list puts it into its right-hand pane while several or no
// documents are selected. A picture taken with --screenshot waits until a dashboard on screen has drawn its sums.
#include "window/dashboard/QVDashboardViewController.h"

#include "window/list/QVDocumentListArrayController.h"

#include "app/QVProgramExtensions.h"
#include "app/QVScreenshot.h"

#include "kit/widgets/QVClassRegistry.h"

#include <QApplication>

namespace {
ORDALO_PROGRAM_EXTENSION({QStringLiteral("dashboard"),
                          {},
                          [](const QCommandLineParser &) {
                              QVClassRegistry::registerViewController<QVDashboardViewController>();
                              QVDocumentListArrayController::setDefaultPaneMaker(
                                  QVDocumentListArrayController::Pane::Dashboard, [] {
                                      return std::unique_ptr<QVViewController>(qv::make<QVDashboardViewController>());
                                  });
                          },
                          [](const QCommandLineParser &, QVOrdaloLibrary *) {
                              QVScreenshot::addReadyCheck([] {
                                  for (QWidget *widget : QApplication::allWidgets())
                                      if (auto *dashboard = qobject_cast<QVDashboardViewController *>(
                                              QVViewController::controllerOfView(widget));
                                          dashboard && widget->isVisible() && !dashboard->isSettled())
                                          return false;
                                  return true;
                              });
                          }});
} // namespace
