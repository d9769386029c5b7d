// Ordalo: the application program. Only wiring: the shell's classes live in the app library, and the features
// above it (the window folders) join through ProgramExtensions.

#include "app/ApplicationBus.h"
#include "app/CrashReportOffer.h"
#include "app/LibraryPlaceholderWindow.h"
#include "app/LibraryProgressWindow.h"
#include "app/LocalHandOver.h"
#include "app/MainMenu.h"
#include "app/ProgramExtensions.h"
#include "app/ProgramServices.h"
#include "app/QVAppDelegate.h"
#include "app/QVCrashReporting.h"
#include "app/Screenshot.h"
#include "gui/scanner/QVScannerHelper.h"
#include "gui/sheets/QVReport.h"
#include "gui/sheets/QVReportController.h"
#include "gui/widgets/IndicatorStyle.h"
#include "model/QVOrdaloLibrary.h"
#include "platform/html/QVProcessHTML.h"
#include "platform/queue/QVMainQueue.h"
#include "scripting/ScriptingCommandLine.h"
#include "scripting/ScriptingService.h"

#include "kit/Log.h"
#include "kit/LookupTranslator.h"
#include "kit/NativePath.h"
#include "kit/QVFileManager.h"
#include "print/PrintVersion.h"
#include "print/SFPrintDocument.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>

namespace {
const QCommandLineOption kExportSheetOption(QStringLiteral("export-sheet"),
                                            QStringLiteral("Open the export sheet of the library once launched."));
const QCommandLineOption kReportSheetOption(QStringLiteral("report-sheet"),
                                            QStringLiteral("Open the report sheet of the library once launched."));

const QCommandLineOption kQuitAfterLaunchOption(QStringLiteral("quit-after-launch"),
                                                QStringLiteral("Start, open the library, and end the run."));
const QCommandLineOption kLibraryOption(QStringLiteral("library"),
                                        QStringLiteral("Open this library instead of the last one."),
                                        QStringLiteral("path"));
const QCommandLineOption
    kScreenshotOption(QStringLiteral("screenshot"),
                      QStringLiteral("Once launched, write the front window's picture (PNG) and end the run."),
                      QStringLiteral("file"));
// The desktop entry's actions ("import-clipboard" offers the clipboard to the import).
const QCommandLineOption kActionOption(
    QStringLiteral("action"),
    QStringLiteral("Run an action once launched: %1.").arg(ApplicationBus::actionNames().join(QStringLiteral(", "))),
    QStringLiteral("name"));

void addOptions(QCommandLineParser &parser)
{
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({kQuitAfterLaunchOption, kLibraryOption, kScreenshotOption, kActionOption});
    ScriptingCommandLine::addOptions(parser);
    ProgramExtensions::addOptions(parser);
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Libraries, import packages or files."));
}

bool asksForHelpOrVersion(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView arg(argv[i]);
        if (arg == "--")
            return false;
        if (arg == "-h" || arg == "-?" || arg == "--help" || arg == "--help-all" || arg == "-v" || arg == "--version")
            return true;
    }
    return false;
}

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral(ORDALO_PRODUCT_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORDALO_SHORT_VERSION));
}

void fail(int status, const QString &message)
{
    std::fprintf(stderr, "%s: %s\n", ORDALO_PRODUCT_NAME, qPrintable(message));
    QCoreApplication::exit(status);
}

// The export and report sheets, opened on the library's documents; a window folder adds its options the same way.
ORDALO_PROGRAM_EXTENSION({QStringLiteral("sheets"),
                          [](QCommandLineParser &parser) {
                              parser.addOptions({kExportSheetOption, kReportSheetOption});
                          },
                          {},
                          [](const QCommandLineParser &parser, QVOrdaloLibrary *library) {
                              const bool exportSheet = parser.isSet(kExportSheetOption);
                              const bool reportSheet = parser.isSet(kReportSheetOption);
                              if (!exportSheet && !reportSheet)
                                  return;
                              if (!library) {
                                  fail(2, QStringLiteral("no library is open for the sheet"));
                                  return;
                              }
                              if (reportSheet) {
                                  Screenshot::addReadyCheck([library = QPointer<QVOrdaloLibrary>(library)] {
                                      auto *report = library ? qobject_cast<QVReport *>(
                                                                   library->service(LibraryServices::Role::Report))
                                                             : nullptr;
                                      return !report || report->reportController()->printDocument()->isCompleted();
                                  });
                              }
                              // Queued: the export sheet runs a loop of its own until it ends.
                              QTimer::singleShot(0, library, [library, exportSheet] {
                                  if (exportSheet)
                                      library->doExport();
                                  else
                                      library->doReport();
                              });
                          }});
// The files named on the command line, as absolute paths the program can open. A name that is not UTF-8 reads as
// replacement characters once Qt has decoded it, and no file has that name: such a file is imported through a
// stand-in with a text name, kept for two days (a running program may import it a little later).
QStringList fileArguments(const QStringList &given, int argc, char **argv)
{
    const QString standIns = qv::standInFolder();
    qv::removeOldStandIns(standIns, 2);
    QStringList files;
    for (const QString &file : qv::textArguments(given, argc, argv, standIns))
        files.append(QFileInfo(file).absoluteFilePath());
    return files;
}

// The library named by --library, as a path the program can open: one whose bytes are not UTF-8 through a stand-in
// link that keeps them (Qt's decoded text names no folder, and a library made there would be another one).
QString libraryArgument(const QString &given, int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray raw(argv[i]);
        const QByteArray value = raw == "--library" && i + 1 < argc ? QByteArray(argv[i + 1])
                                 : raw.startsWith("--library=")     ? raw.mid(10)
                                                                    : QByteArray();
        if (!value.isEmpty() && !qv::isTextPath(value)) {
            QString why;
            const QString standIn = qv::textPathForFolder(value, qv::standInFolder(), &why);
            if (standIn.isNull())
                QVLogError(QStringLiteral("Cannot open %1: %2").arg(given, why));
            return standIn.isNull() ? given : standIn;
        }
    }
    return given;
}

} // namespace

int main(int argc, char **argv)
{
    ScriptingCommandLine::prepareApplication(argc, argv);
    // The web engine of the dashboard starts with its first page (HTML and web imports print in a process of their
    // own); what it needs of the application comes before that exists: as root its sandbox is turned off, or the
    // engine ends the program.
    QVProcessHTML::prepareApplication();
    if (asksForHelpOrVersion(argc, argv)) {
        // Answered before the GUI application exists, so it needs no display.
        QCoreApplication app(argc, argv);
        nameApplication();
        QCommandLineParser parser;
        addOptions(parser);
        parser.process(app);
        return 0;
    }
    QApplication app(argc, argv);
    // The strings table of the user's language also serves the texts that reach Qt's translation.
    LookupTranslator::installForApplication();
    // Before the first window: check boxes drawn with an outline that stays visible on a dark desktop.
    IndicatorStyle::install();
    nameApplication();
    QGuiApplication::setDesktopFileName(QStringLiteral(ORDALO_BUNDLE_ID));
    qv::setBundleIdentifier(QStringLiteral(ORDALO_BUNDLE_ID));
    // The name the program signs what it writes with (the export envelope's "creator").
    qv::setBundleName(QStringLiteral(ORDALO_PRODUCT_NAME));

    QCommandLineParser parser;
    addOptions(parser);
    parser.process(app);

    QString libraryPath;
    if (parser.isSet(kLibraryOption)) {
        libraryPath = QFileInfo(libraryArgument(parser.value(kLibraryOption), argc, argv)).absoluteFilePath();
        if (!QFileInfo(libraryPath).isDir()) {
            std::fprintf(stderr, "%s: no library at %s\n", ORDALO_PRODUCT_NAME, qPrintable(libraryPath));
            return 2;
        }
    }

    const QString action = parser.value(kActionOption);
    if (parser.isSet(kActionOption) && !ApplicationBus::actionNames().contains(action)) {
        std::fprintf(stderr, "%s: no action %s\n", ORDALO_PRODUCT_NAME, qPrintable(action));
        return 2;
    }

    // One program per session: a second start hands its files (or the wish to be seen) to the running one. A
    // picture run and a scripting command stay apart from the user's program (the scripting command reaches it
    // through its own interface).
    const bool scriptingRun = ScriptingCommandLine::isRequested(parser);
    const bool apart = parser.isSet(kScreenshotOption) || scriptingRun;
    ApplicationBus bus;
    const QStringList files = fileArguments(parser.positionalArguments(), argc, argv);
    const ApplicationBus::Claim claim = apart ? ApplicationBus::Claim::NoBus : bus.claim();
    const QStringList handed = libraryPath.isEmpty() ? files : QStringList{libraryPath} + files;
    if (claim == ApplicationBus::Claim::Taken) {
        QString error;
        if (action.isEmpty() ? ApplicationBus::handOver(handed, &error)
                             : (handed.isEmpty() || ApplicationBus::handOver(handed, &error)) &&
                                   ApplicationBus::handOverAction(action, &error))
            return 0;
        std::fprintf(stderr, "%s: the running %s did not answer: %s\n", ORDALO_PRODUCT_NAME, ORDALO_PRODUCT_NAME,
                     qPrintable(error));
        return 1;
    }
    // Without a bus a program of the user may run all the same: it takes the files through its private socket. Run
    // alone, this start would open the library a second time beside it, and the files would never reach it.
    if (claim == ApplicationBus::Claim::NoBus && !apart) {
        QString error;
        switch (LocalHandOver::handOver(handed, action, &error)) {
        case LocalHandOver::Result::Handed:
            return 0;
        case LocalHandOver::Result::Failed:
            std::fprintf(stderr, "%s: the running %s did not take %s: %s\n", ORDALO_PRODUCT_NAME, ORDALO_PRODUCT_NAME,
                         handed.isEmpty() ? "the request" : qPrintable(handed.join(QStringLiteral(", "))),
                         qPrintable(error));
            return 1;
        case LocalHandOver::Result::NoneRunning:
            break;
        }
    }

    // The user defaults and the log files (with the start banner) come first; then the version.
    QVAppDelegate::initialize();
    QVLogInfo(QStringLiteral("%1 %2 (%3), Pagewell %4")
                  .arg(QStringLiteral(ORDALO_PRODUCT_NAME), QStringLiteral(ORDALO_SHORT_VERSION),
                       QStringLiteral(ORDALO_BUILD_NUMBER), pagewellVersion()));
    ProgramServices::install(parser);
    // `--export` and `--import` run the scripting command (headless on --library) and end the run.
    if (scriptingRun)
        return ScriptingCommandLine::run(parser, libraryPath);
    LibraryPlaceholderWindow::installUnlessWindowExists();
    LibraryProgressWindow::install();
    // A quick start and end asks nothing about an earlier crash; a picture run shoots the question.
    if (!parser.isSet(kQuitAfterLaunchOption))
        CrashReportOffer::install();

    QVAppDelegate delegate;
    // Other programs of the user script the running program over the session bus (when the user allows it).
    ScriptingService scripting;
    if (claim == ApplicationBus::Claim::Owned)
        scripting.registerOn(QDBusConnection::sessionBus(), ScriptingService::defaultServiceName());
    if (!libraryPath.isEmpty())
        delegate.setLibraryPath(libraryPath);
    MainMenu::setDelegate(&delegate);
    if (claim == ApplicationBus::Claim::NoBus && !parser.isSet(kScreenshotOption))
        QVLogInfo(QStringLiteral("No session bus: running alone"));
    QObject::connect(&bus, &ApplicationBus::activateRequested, &delegate, &QVAppDelegate::activate);
    QObject::connect(&bus, &ApplicationBus::openRequested, &delegate, &QVAppDelegate::openFiles);
    QObject::connect(&bus, &ApplicationBus::actionRequested, &delegate, &QVAppDelegate::activateAction);
    // A later start without a bus hands its files over here, whether this program owns the bus name or not.
    LocalHandOver localHandOver;
    if (!apart) {
        QString why;
        if (!localHandOver.listen(&why))
            QVLogWarn(QStringLiteral("No hand-over for starts without a session bus: %1").arg(why));
    }
    QObject::connect(&localHandOver, &LocalHandOver::activateRequested, &delegate, &QVAppDelegate::activate);
    QObject::connect(&localHandOver, &LocalHandOver::openRequested, &delegate, &QVAppDelegate::openFiles);
    QObject::connect(&localHandOver, &LocalHandOver::actionRequested, &delegate, &QVAppDelegate::activateAction);
    if (!files.isEmpty())
        delegate.openFiles(files);
    // The scanner watcher follows the scanners from launch to quit.
    QVScannerHelper *scanners = QVScannerHelper::sharedObject();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, scanners, &QVScannerHelper::stopTrackingScanner);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &QVAppDelegate::applicationWillTerminate);

    Screenshot screenshot(parser.value(kScreenshotOption));
    QObject::connect(&delegate, &QVAppDelegate::launchFinished, &app, [&] {
        ProgramExtensions::launched(parser, delegate.documentController()->currentLibrary());
        if (!action.isEmpty())
            delegate.activateAction(action);
        if (parser.isSet(kScreenshotOption))
            screenshot.start();
        else if (parser.isSet(kQuitAfterLaunchOption))
            screenshot.quitWhenReady();
    });
    // The question about an earlier crash holds the launch until it is answered: it is what a picture shows.
    if (parser.isSet(kScreenshotOption) && QVCrashReporting::didCrashLastTime())
        screenshot.start();
    delegate.applicationWillFinishLaunching();
    QTimer::singleShot(0, &delegate, &QVAppDelegate::applicationDidFinishLaunching);
    const int status = app.exec();
    // The application object waits for the shared pool as it goes; work there may still hop to the main thread.
    QVMainQueue::serveUntil([] { return QThreadPool::globalInstance()->waitForDone(10); });
    return status;
}
