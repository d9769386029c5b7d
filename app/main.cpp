// Ordalo: the application program. Only wiring: the shell's classes live in the app library.

#include "app/QVAppDelegate.h"
#include "app/QVLibraryPlaceholderWindow.h"
#include "app/QVMainMenu.h"
#include "export/service/QVExport.h"
#include "model/ModelStartup.h"

#include "kit/QVFileManager.h"
#include "kit/QVLaunchEnvironment.h"
#include "kit/QVLog.h"
#include "print/SFPrintVersion.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

int main(int argc, char **argv)
{
    qv::ensureLaunchEnvironment(argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral(ORDALO_PRODUCT_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORDALO_SHORT_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(ORDALO_BUNDLE_ID));
    qv::setBundleIdentifier(QStringLiteral(ORDALO_BUNDLE_ID));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption quitAfterLaunch(QStringLiteral("quit-after-launch"),
                                             QStringLiteral("Start, open the library, and end the run."));
    parser.addOption(quitAfterLaunch);
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Libraries, import packages or files."));
    parser.process(app);

    // The user defaults and the log files (with the start banner) come first; then the version.
    QVAppDelegate::initialize();
    QVLogInfo(QStringLiteral("%1 %2 (%3), Pagewell %4")
                  .arg(QStringLiteral(ORDALO_PRODUCT_NAME), QStringLiteral(ORDALO_SHORT_VERSION),
                       QStringLiteral(ORDALO_BUILD_NUMBER), pagewellVersion()));
    qv::startModelSide();
    QVExport::registerService();
    QVLibraryPlaceholderWindow::installUnlessWindowExists();

    QVAppDelegate delegate;
    QVMainMenu::setDelegate(&delegate);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &QVAppDelegate::applicationWillTerminate);
    if (parser.isSet(quitAfterLaunch))
        QObject::connect(&delegate, &QVAppDelegate::launchFinished, &app,
                         [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); });
    delegate.applicationWillFinishLaunching();
    QTimer::singleShot(0, &delegate, &QVAppDelegate::applicationDidFinishLaunching);
    return app.exec();
}
