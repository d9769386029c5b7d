// The library settings window in the program: every library shows its settings in it, and
// `--settings-pane NAME` opens it on that pane once launched (the pane is remembered as "LastSetting", as the
// window itself does), so that `--screenshot` shoots it. The reminders pane reinstalls and tests the program's
// reminders.
#include "window/settings/QVSettingsReminders.h"
#include "window/settings/QVSettingsViewController.h"
#include "window/settings/QVSettingsWindowController.h"

#include "app/ProgramExtensions.h"
#include "app/QVGlobal.h"

#include "model/QVOrdaloLibrary.h"

#include "platform/defaults/QVUserDefaults.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {
// The help text lists every pane name the settings controller knows, so `--help` follows that
// list; the option takes one value, shown as "name".
const QCommandLineOption
    kSettingsPaneOption(QStringLiteral("settings-pane"),
                        QStringLiteral("Open the library settings on this pane once launched (%1).")
                            .arg(QVSettingsViewController::defaultPaneNames().join(QStringLiteral(", "))),
                        QStringLiteral("name"));

// Prints the message on standard error after the product name and ends the event loop with exit
// code 2.
void fail(const QString &message)
{
    std::fprintf(stderr, "%s: %s\n", ORDALO_PRODUCT_NAME, qPrintable(message));
    QCoreApplication::exit(2);
}

ORDALO_PROGRAM_EXTENSION({QStringLiteral("settings"),
                          [](QCommandLineParser &parser) { parser.addOption(kSettingsPaneOption); },
                          [](const QCommandLineParser &) {
                              // Runs at startup whether or not the option is given, so every run
                              // has the settings window and the reminders pane's two actions.
                              QVSettingsWindowController::install();
                              QVSettingsReminders::setReminderActions(
                                  [] { QVGlobal::sharedObject()->installReminders(); },
                                  [](const QDateTime &date) { QVGlobal::sharedObject()->addReminderWithDate(date); });
                          },
                          [](const QCommandLineParser &parser, QVOrdaloLibrary *library) {
                              if (!parser.isSet(kSettingsPaneOption))
                                  return;
                              const QString pane = parser.value(kSettingsPaneOption);
                              // The name is checked before the library, e.g. "--settings-pane
                              // nope" prints "no settings pane nope" and exits with 2.
                              if (!QVSettingsViewController::defaultPaneNames().contains(pane)) {
                                  fail(QStringLiteral("no settings pane %1").arg(pane));
                                  return;
                              }
                              if (!library) {
                                  fail(QStringLiteral("no library is open for its settings"));
                                  return;
                              }
                              // The window opens on the pane stored under this key, so storing it
                              // here chooses the pane.
                              QVUserDefaults::standardUserDefaults().setObjectForKey(
                                  pane, QVSettingsViewController::kLastSettingKey);
                              // Deferred to the event loop with the library as context, so the
                              // window shows once launch is done, and not at all if the library is
                              // destroyed first.
                              QTimer::singleShot(0, library, [library] { library->doShowSettings(); });
                          }});
} // namespace
