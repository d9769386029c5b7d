// The shell's own windows opened from the command line once launched (what `--screenshot` shoots): the support
// form and the update check's answer.

#include "app/MainMenu.h"
#include "app/ProgramExtensions.h"
#include "app/QVAppDelegate.h"
#include "app/QVUpdater.h"
#include "app/Screenshot.h"
#include "app/SupportForm.h"

#include <QTimer>

namespace {
// Registered with the parser below; both take effect only once the program is running.
const QCommandLineOption kSupportFormOption(QStringLiteral("support-form"),
                                            QStringLiteral("Open the support form once launched."));
const QCommandLineOption kCheckUpdatesOption(QStringLiteral("check-updates"),
                                             QStringLiteral("Check for updates once launched, as the menu does."));

ORDALO_PROGRAM_EXTENSION({QStringLiteral("shell"),
                          [](QCommandLineParser &parser) {
                              parser.addOptions({kSupportFormOption, kCheckUpdatesOption});
                          },
                          {},
                          [](const QCommandLineParser &parser, QVOrdaloLibrary *) {
                              if (parser.isSet(kSupportFormOption)) {
                                  // A zero delay postpones opening until the event loop runs, so
                                  // the form appears after launch has finished and the front
                                  // window exists.
                                  QTimer::singleShot(0, qApp,
                                                     [] { SupportForm::showForWindow(Screenshot::frontWindow()); });
                              }
                              QVAppDelegate *delegate = MainMenu::delegate();
                              // Without a delegate or an updater, the option is ignored without
                              // any message.
                              if (parser.isSet(kCheckUpdatesOption) && delegate && delegate->updater()) {
                                  // The flag is shared between the signal handler and the ready
                                  // check and must outlive this lambda, hence the shared pointer.
                                  auto answered = std::make_shared<bool>(false);
                                  // Connecting before checkForUpdates() means a checkFinished
                                  // emitted during that call still sets the flag.
                                  QObject::connect(delegate->updater(), &QVUpdater::checkFinished, qApp,
                                                   [answered] { *answered = true; });
                                  // The picture shows the answer, not the window before it.
                                  Screenshot::addReadyCheck([answered] { return *answered; });
                                  delegate->updater()->checkForUpdates();
                              }
                          }});
} // namespace
