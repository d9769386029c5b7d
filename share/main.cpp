// OrdaloShareExtension: packs shared files and web addresses, with a note, into an import package and hands
// it to Ordalo. Exit status: 0 handed over (or written, with --no-open), 1 cancelled, 2 the package could not
// be written (nothing is handed over), 3 Ordalo could not be reached.

#include "kit/Log.h"
#include "kit/LookupTranslator.h"
#include "kit/NativePath.h"
#include "kit/QVFileManager.h"
#include "share/ImportPackage.h"
#include "share/OrdaloOpener.h"
#include "share/ShareDialog.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QTextStream>

#include <cstring>
#include <memory>

int main(int argc, char **argv)
{
    // The sheet needs a display; a run without it must not.
    bool withDialog = true;
    // The options are scanned by hand because the parser needs an application object, and which
    // kind of object to make depends on this flag; any occurrence turns the sheet off.
    for (int i = 1; i < argc; ++i)
        withDialog = withDialog && std::strcmp(argv[i], "--no-dialog") != 0;
    std::unique_ptr<QCoreApplication> app;
    if (withDialog)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    LookupTranslator::installForApplication();
    QCoreApplication::setApplicationName(QStringLiteral("OrdaloShareExtension"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORDALO_SHORT_VERSION));
    qv::setBundleIdentifier(QStringLiteral(ORDALO_BUNDLE_ID ".ShareExtension"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Send files and web addresses to Ordalo."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption noteOption(QStringLiteral("note"), QStringLiteral("The note of the new documents."),
                                        QStringLiteral("text"));
    const QCommandLineOption noDialogOption(QStringLiteral("no-dialog"),
                                            QStringLiteral("Post at once, without the sheet."));
    const QCommandLineOption noOpenOption(QStringLiteral("no-open"),
                                          QStringLiteral("Write the package, do not hand it to Ordalo."));
    const QCommandLineOption printPathOption(QStringLiteral("print-path"), QStringLiteral("Print the package's path."));
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"), QStringLiteral("Write the sheet's picture and quit."), QStringLiteral("png"));
    parser.addOptions({noteOption, noDialogOption, noOpenOption, printPathOption, screenshotOption});
    parser.addPositionalArgument(QStringLiteral("items"), QStringLiteral("Files and web addresses."),
                                 QStringLiteral("[items...]"));
    // Ends the process itself for --help, --version and unknown options.
    parser.process(*app);

    QTextStream err(stderr);
    ImportPackage package;
    package.note = parser.value(noteOption);
    // A file name that is not UTF-8 goes into the package through a stand-in with a text name.
    const QStringList items = qv::textArguments(parser.positionalArguments(), argc, argv,
                                                qv::qvCreatePrivateTempFolder() + QStringLiteral("/names"));
    // The first argument that is not a readable address ends the run with 2, before the sheet
    // appears or anything is written to disk.
    for (const QString &argument : items) {
        QVError error;
        if (!package.addArgument(argument, &error)) {
            err << error.localizedDescription() << Qt::endl;
            return 2;
        }
    }

    if (withDialog) {
        // The sheet lists the arguments as given and starts with the --note text, which the user
        // may edit.
        ShareDialog dialog(items);
        dialog.setNote(package.note);
        // A screenshot skips exec: the sheet is laid out, painted and saved, and the exit status
        // says only whether the image was written.
        if (parser.isSet(screenshotOption)) {
            dialog.adjustSize();
            return dialog.grab().save(parser.value(screenshotOption)) ? 0 : 2;
        }
        if (dialog.exec() != QDialog::Accepted) {
            QVLogInfo(QStringLiteral("SHARED Cancelled"));
            return 1;
        }
        package.note = dialog.note();
    }

    QVError error;
    const QString path = package.write(&error);
    if (path.isNull()) {
        err << error.localizedDescription() << Qt::endl;
        // Without the sheet there may be no display, so the message goes only to standard error.
        if (withDialog)
            QMessageBox::critical(nullptr, QStringLiteral("Ordalo"), error.localizedDescription());
        return 2;
    }
    // --print-path is honoured before --no-open, so both together print the path and exit 0.
    if (parser.isSet(printPathOption))
        QTextStream(stdout) << path << Qt::endl;
    if (parser.isSet(noOpenOption))
        return 0;
    // Bus and Started both count as handed over; only Failed gives 3.
    if (OrdaloOpener::open(path) == OrdaloOpener::Outcome::Failed) {
        err << QStringLiteral("Ordalo cannot be reached to open %1").arg(path) << Qt::endl;
        return 3;
    }
    return 0;
}
