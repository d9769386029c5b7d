// settings-window LIB.ordalo [--pane NAME] [--watch FOLDER] --screenshot OUT.png: the library settings window of the
// library on the pane of that class name (as "LastSetting" would choose it), drawn offscreen. --watch adds the folder
// as the watched-folders pane's add button does (and waits for its import) before the picture is taken.
#include "ToolCommand.h"

#include "window/settings/QVSettingsTrackedFolders.h"
#include "window/settings/QVSettingsViewController.h"
#include "window/settings/QVSettingsWindowController.h"

#include "import/QVImport.h"

#include "gui/widgets/QVWindow.h"

#include "model/QVOrdaloLibrary.h"

#include "platform/defaults/QVUserDefaults.h"

#include <QApplication>
#include <QElapsedTimer>

namespace {
const QString kSettingsWindowUsage =
    QStringLiteral("settings-window LIB.ordalo [--pane NAME] [--watch FOLDER] --screenshot OUT.png");

int runSettingsWindow(const QStringList &args)
{
    QString library, pane, screenshot;
    QStringList watched;
    // A value flag takes the next word as its value, and --watch may repeat, adding to the list
    // each time. The single bare word is the library. A second bare word, or any other word
    // starting with "--", is a usage error.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--pane") && i + 1 < args.size())
            pane = args[++i];
        else if (arg == QLatin1String("--watch") && i + 1 < args.size())
            watched.append(args[++i]);
        else if (arg == QLatin1String("--screenshot") && i + 1 < args.size())
            screenshot = args[++i];
        else if (arg.startsWith(QLatin1String("--")) || !library.isEmpty())
            return tool::usageError(kSettingsWindowUsage);
        else
            library = arg;
    }
    if (library.isEmpty() || screenshot.isEmpty())
        return tool::usageError(kSettingsWindowUsage);
    // An unknown pane gives status 2 together with the list of valid names, which separates it
    // from the failures below that return 1.
    if (!pane.isEmpty() && !QVSettingsViewController::defaultPaneNames().contains(pane)) {
        tool::err(QStringLiteral("no pane %1; the panes are %2")
                      .arg(pane, QVSettingsViewController::defaultPaneNames().join(QStringLiteral(", "))));
        return 2;
    }
    QVSettingsWindowController::registerClasses();
    // The watched folders import through the library's import service.
    QVImport::registerService();
    return tool::withLibrary(library, [&](QVOrdaloLibrary &lib) {
        // The pane is chosen by writing its name into the user defaults under the last-setting key
        // before the controller is built. This write stays in the defaults after the command ends.
        if (!pane.isEmpty())
            QVUserDefaults::standardUserDefaults().setObjectForKey(pane, QVSettingsViewController::kLastSettingKey);
        QVSettingsWindowController controller;
        controller.configure();
        controller.setLibrary(&lib);
        controller.showWindow();
        // Lets the window and its panes settle before any folder is added.
        QApplication::processEvents();
        if (!watched.isEmpty()) {
            // qobject_cast gives null when that pane is missing or of another class. The loop
            // below then reports that as a folder that cannot be watched.
            auto *folders = qobject_cast<QVSettingsTrackedFolders *>(
                controller.settingsViewController()->paneController(QStringLiteral("QVSettingsTrackedFolders")));
            // The import service is configured and started before the folders are added. Without a
            // service, the folders are still added.
            if (lib.importService()) {
                lib.importService()->configure();
                lib.importService()->kickOffImports();
            }
            for (const QString &folder : std::as_const(watched)) {
                // The first folder that cannot be added closes the window and ends with status 1,
                // and no picture is written.
                if (!folders || !folders->addFolder(folder)) {
                    tool::err(QStringLiteral("cannot watch %1").arg(folder));
                    controller.close();
                    return 1;
                }
            }
            QElapsedTimer waited;
            waited.start();
            // Waits at most 60 s, running events for up to 100 ms at a time. If the limit is
            // reached, the picture is taken while the import is still running.
            while (folders->isImporting() && waited.elapsed() < 60000)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
            folders->handleFolderUpdate();
            QApplication::processEvents();
        }
        QVWindow *window = controller.window();
        // grab() renders the window into a pixmap, and save() chooses the image format from the
        // file's suffix.
        const bool written = window->grab().save(screenshot);
        // The window is closed whether or not the save succeeded.
        controller.close();
        if (!written) {
            tool::err(QStringLiteral("cannot write %1").arg(screenshot));
            return 1;
        }
        tool::out(screenshot);
        return 0;
    });
}
} // namespace

ORDALO_TOOL_COMMAND("settings-window", "settings-window LIB.ordalo [--pane NAME] [--watch FOLDER] --screenshot OUT.png",
                    ToolApp::Widgets, runSettingsWindow);
