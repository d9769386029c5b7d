// The inspector joins the program: it and its panes become known to the class registry by name, and it is the
// document list's detail pane. Until the document detail with the PDF preview is known by its class name, the
// inspector alone fills the pane; once it is, the detail is made there instead and holds the inspector itself.
#include "window/inspector/QVInfoViewController.h"

#include "window/list/QVDocumentListArrayController.h"

#include "app/ProgramExtensions.h"

#include "gui/widgets/QVClassRegistry.h"

namespace {
const QString kDetail = QStringLiteral("QVPDFDetailViewController");

ORDALO_PROGRAM_EXTENSION({QStringLiteral("inspector"),
                          {},
                          [](const QCommandLineParser &) {
                              QVInfoViewController::registerClasses();
                              QVDocumentListArrayController::setDefaultPaneMaker(
                                  QVDocumentListArrayController::Pane::Detail, [] {
                                      if (QVClassRegistry::hasViewController(kDetail))
                                          return QVClassRegistry::makeViewController(kDetail);
                                      return QVClassRegistry::makeViewController(
                                          QStringLiteral("QVInfoViewController"));
                                  });
                          },
                          {}});
} // namespace
