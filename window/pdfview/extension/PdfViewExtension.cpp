// The PDF preview joins the program: the document list's right-hand pane shows it while one document is
// selected, and a picture taken with --screenshot waits until every shown page is rendered.
#include "window/pdfview/QVPDFDetailViewController.h"
#include "window/pdfview/QVPDFView.h"

#include "window/list/QVDocumentListArrayController.h"

#include "app/ProgramExtensions.h"
#include "app/Screenshot.h"

#include "gui/widgets/QVClassRegistry.h"

#include <QApplication>

namespace {
ORDALO_PROGRAM_EXTENSION({QStringLiteral("PDF preview"), [](QCommandLineParser &) {},
                          [](const QCommandLineParser &) {
                              QVClassRegistry::registerViewController<QVPDFDetailViewController>();
                              QVDocumentListArrayController::setDefaultPaneMaker(
                                  QVDocumentListArrayController::Pane::Detail, [] {
                                      return std::unique_ptr<QVViewController>(qv::make<QVPDFDetailViewController>());
                                  });
                          },
                          [](const QCommandLineParser &, QVOrdaloLibrary *) {
                              Screenshot::addReadyCheck([] {
                                  for (QWidget *widget : QApplication::allWidgets())
                                      if (auto *view = qobject_cast<QVPDFView *>(widget);
                                          view && view->isVisible() && !view->isIdle())
                                          return false;
                                  return true;
                              });
                          }});
} // namespace
