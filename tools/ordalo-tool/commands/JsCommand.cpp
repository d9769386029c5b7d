// js SCRIPT | js --file FILE.js: evaluates the script in a developer JavaScript context and prints the result;
// console output goes to the log (stderr). A thrown exception is printed with its line, and the status is 1.
// js-console [--debug] [--message TEXT] [--run EXPR] --screenshot FILE.png: the console window as a script's
// output and a typed line show it, written as a picture.
#include "ToolCommand.h"

#include "gui/console/QVJavascriptLogger.h"
#include "gui/console/QVJavascriptWindowController.h"
#include "scripting/QVJavascript.h"

#include "platform/defaults/QVUserDefaults.h"

#include "gui/widgets/QVWindow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QUrl>

namespace {

int runJs(const QStringList &args)
{
    const QString usage = QStringLiteral("js SCRIPT | js --file FILE.js");
    if (args.isEmpty() || (args.value(0) == QLatin1String("--file") && args.size() != 2) ||
        (args.value(0) != QLatin1String("--file") && args.size() != 1))
        return tool::usageError(usage);
    QVJavascript javascript;
    const std::optional<QJSValue> result =
        args.value(0) == QLatin1String("--file")
            ? javascript.evalFromURL(QUrl::fromLocalFile(QFileInfo(args.value(1)).absoluteFilePath()))
            : javascript.eval(args.value(0), QStringLiteral("ordalo-tool"));
    if (!result) {
        tool::err(javascript.hasException()
                      ? QStringLiteral("JS Exception: %1").arg(javascript.lastExceptionDescription())
                      : QStringLiteral("Nothing to evaluate."));
        return 1;
    }
    tool::out(result->toString());
    return 0;
}

int runConsole(const QStringList &args)
{
    const QString usage = QStringLiteral("js-console [--debug] [--message TEXT] [--run EXPR] --screenshot FILE.png");
    QString screenshot, run;
    QStringList messages;
    bool debug = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--debug"))
            debug = true;
        else if (args[i] == QLatin1String("--message") && i + 1 < args.size())
            messages << args[++i];
        else if (args[i] == QLatin1String("--run") && i + 1 < args.size())
            run = args[++i];
        else if (args[i] == QLatin1String("--screenshot") && i + 1 < args.size())
            screenshot = args[++i];
        else
            return tool::usageError(usage);
    }
    if (screenshot.isEmpty())
        return tool::usageError(usage);
    // The switch is set for this run only, in the tool's own copy of the defaults (the tool writes none back), over
    // whatever the user's defaults hold.
    QVUserDefaults::standardUserDefaults().setBool(debug, QStringLiteral("Debug"));
    QVJavascriptLogger &logger = QVJavascriptLogger::sharedLogger();
    QVJavascript javascript;
    javascript.setDelegate(&logger);
    // The console as the program's menu opens it: there with Debug on, before any message.
    logger.showConsole(&javascript);
    // Each message goes in as a value, never as script text.
    for (const QString &message : std::as_const(messages)) {
        javascript.context().globalObject().setProperty(QStringLiteral("message"), message);
        javascript.eval(QStringLiteral("console.info(message)"));
    }
    QCoreApplication::processEvents();
    QVJavascriptWindowController *controller = logger.loggerWindowController();
    if (!controller) {
        tool::err(QStringLiteral("No console window: the user default Debug is off."));
        return 1;
    }
    if (!run.isEmpty()) {
        controller->input()->setText(run);
        controller->doRun();
    }
    QVWindow *window = controller->window();
    window->resize(560, 420);
    QCoreApplication::processEvents();
    if (!window->grab().save(screenshot)) {
        tool::err(QStringLiteral("Could not write %1").arg(screenshot));
        return 1;
    }
    tool::out(screenshot);
    return 0;
}

} // namespace

ORDALO_TOOL_COMMAND("js", "js SCRIPT | js --file FILE.js", ToolApp::Core, runJs);
ORDALO_TOOL_COMMAND("js-console", "js-console [--debug] [--message TEXT] [--run EXPR] --screenshot FILE.png",
                    ToolApp::Widgets, runConsole);
