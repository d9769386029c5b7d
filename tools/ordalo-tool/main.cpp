// ordalo-tool: developer driver that runs the libraries on real files without a window.

#include "ToolCommand.h"
#include "export/service/QVExport.h"
#include "kit/LookupTranslator.h"
#include "kit/NativePath.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"
#include "model/ModelStartup.h"
#include "platform/defaults/QVUserDefaults.h"
#if ORDALO_TOOL_GUI_COMMANDS
#include "app/QVAppDelegate.h"
#include "gui/widgets/IndicatorStyle.h"
#include "gui/widgets/WidgetPalette.h"
#endif

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <memory>

int main(int argc, char **argv)
{
    if (argc < 2) {
        QList<ToolCommand> commands = ToolCommandRegistry::instance().commands();
        std::sort(commands.begin(), commands.end(),
                  [](const ToolCommand &a, const ToolCommand &b) { return a.name < b.name; });
        tool::err(QStringLiteral("usage: ordalo-tool COMMAND [ARGS...]\ncommands:"));
        for (const ToolCommand &command : commands)
            tool::err(QStringLiteral("  ") + command.usage);
        return 2;
    }
    const QString name = QString::fromLocal8Bit(argv[1]);
    const ToolCommand *command = ToolCommandRegistry::instance().find(name);
    if (!command) {
        tool::err(QStringLiteral("ordalo-tool: unknown command \"%1\"").arg(name));
        return 2;
    }

    // Headless by default: the driver must run in CI and over ssh without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    std::unique_ptr<QCoreApplication> app;
    switch (command->app) {
    case ToolApp::Core:
        app = std::make_unique<QCoreApplication>(argc, argv);
        break;
    case ToolApp::Gui:
        app = std::make_unique<QGuiApplication>(argc, argv);
        break;
    case ToolApp::Widgets:
        app = std::make_unique<QApplication>(argc, argv);
#if ORDALO_TOOL_GUI_COMMANDS
        // As the program draws them: check boxes with an outline that stays visible on a dark desktop.
        IndicatorStyle::install();
        // Every window command in the dark desktop palette, to look at it as a dark desktop shows it.
        if (qEnvironmentVariableIntValue("ORDALO_TOOL_DARK") == 1)
            QApplication::setPalette(qv::darkDesktopPalette());
#endif
        break;
    }
    // The tests run the tool under a German locale with English texts, which they compare.
    if (const QString language = qEnvironmentVariable("ORDALO_TOOL_LANGUAGE"); !language.isEmpty())
        qv::setLocalizationLanguage(language);
    // The program's windows as the program shows them, in the user's language.
    LookupTranslator::installForApplication();
    QCoreApplication::setApplicationName(QStringLiteral(ORDALO_PRODUCT_NAME));
    QCoreApplication::setOrganizationDomain(QStringLiteral("morvask.com"));
    qv::setBundleIdentifier(QStringLiteral(ORDALO_BUNDLE_ID));
    // The name the program signs what it writes with (the export envelope's "creator").
    qv::setBundleName(QStringLiteral(ORDALO_PRODUCT_NAME));
    // A developer run leaves the user's settings as they were: opening a library would make it the one the
    // program's next start opens, a window command would keep its size. Only the command that sets them writes.
    if (name != QLatin1String("defaults"))
        QVUserDefaults::standardUserDefaults().setWritesChanges(false);
    qv::startModelSide();
    QVExport::registerService();
#if ORDALO_TOOL_GUI_COMMANDS
    // The program's registered defaults, as the program reads them: unregistered, the settings window showed every
    // Fields switch off that the program shows on.
    QVUserDefaults::standardUserDefaults().registerDefaults(
        QVAppDelegate::registeredDefaults(QCoreApplication::applicationVersion()));
#endif

    // A name that is not UTF-8 keeps its bytes (escaped), as the program's file arguments do: decoded it could
    // never be opened again.
    QStringList args;
    for (int i = 2; i < argc; ++i) {
        const QByteArray raw(argv[i]);
        QString arg = qv::pathFromNative(raw);
        // A library package by such a name is reached through a stand-in link that keeps its bytes; where none is,
        // nothing is made: Qt would make it at the name decoded, beside the one meant.
        if (!qv::isTextPath(raw) && raw.endsWith(".ordalo") && !qv::isFileAtNative(raw)) {
            QString why;
            arg = qv::textPathForFolder(raw, qv::standInFolder(), &why);
            if (arg.isNull()) {
                tool::err(qv::localize(QStringLiteral("The library %1 cannot be opened: %2"))
                              .arg(QString::fromLocal8Bit(raw), why));
                return 1;
            }
        }
        args.append(arg);
    }
    const int status = command->run(args);
    // What a command left in the private temporary folder (scanned pages, a print's PDF) goes with it, as the
    // program's own goes when it quits.
    qv::qvDestroyPrivateTempFolder();
    return status;
}
