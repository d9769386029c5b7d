// export-sheet LIB.ordalo [--export TARGET] --screenshot OUT.png: the export sheet of the library's documents,
// drawn offscreen; with --export, the documents exported into the folder TARGET as the sheet's switches say, and
// the message the export ends with drawn instead.
// report-sheet LIB.ordalo [--title TEXT] [--sum] [--sign] [--landscape] --screenshot OUT.png: the report sheet of
// every document that is neither busy nor in the trash, drawn once its preview is laid out. The options given
// are written to the library's report settings, as the sheet itself does.
#include "ToolCommand.h"

#include "gui/sheets/QVExportController.h"
#include "gui/sheets/QVReportController.h"

#include "export/service/QVExport.h"

#include "gui/widgets/DialogPresenter.h"
#include "gui/widgets/QVWindow.h"

#include "model/LibraryPresenter.h"
#include "model/QVOrdaloLibrary.h"

#include "print/SFPrintDocument.h"
#include "print/SFPrintDocumentView.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPixmap>
#include <QTimer>

namespace {
const QString kSheetExportUsage = QStringLiteral("export-sheet LIB.ordalo [--export TARGET] --screenshot OUT.png");

// Keeps the alerts instead of showing them: the picture is taken of the dialog made from the last one.
class KeptAlerts : public LibraryPresenter {
public:
    // Records the alert and answers with an empty string, so the export never waits for a user.
    QString runModal(const Alert &alert) override
    {
        alerts.append(alert);
        return {};
    }
    // Kept in the order received; only the last one is drawn.
    QList<Alert> alerts;
};
const QString kSheetReportUsage =
    QStringLiteral("report-sheet LIB.ordalo [--title TEXT] [--sum] [--sign] [--landscape] --screenshot OUT.png");

int runExportSheet(const QStringList &args)
{
    QString library, target, screenshot;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--export") && i + 1 < args.size())
            target = args[++i];
        else if (args[i] == QLatin1String("--screenshot") && i + 1 < args.size())
            screenshot = args[++i];
        else if (args[i].startsWith(QLatin1String("--")) || !library.isEmpty())
            return tool::usageError(kSheetExportUsage);
        else
            library = args[i];
    }
    if (library.isEmpty() || screenshot.isEmpty())
        return tool::usageError(kSheetExportUsage);
    // The lambda's parameter library hides the path string of the same name. Inside the lambda it
    // is the opened library.
    return tool::withLibrary(library, [&](QVOrdaloLibrary &library) {
        if (!target.isEmpty()) {
            KeptAlerts kept;
            // While the export runs, every alert goes to kept. The presenter is reset to null
            // before kept goes out of scope, so no pointer to it is left current.
            LibraryPresenter::setCurrent(&kept);
            QVExport exporter;
            exporter.setLibrary(&library);
            // The options are read from the user defaults, so whatever switches are stored there
            // decide the export.
            exporter.exportForPositions(library.exportDocuments(), target, ExportOptions::fromUserDefaults());
            exporter.setLibrary(nullptr);
            LibraryPresenter::setCurrent(nullptr);
            // With no alert there is nothing to draw, so the status is 1.
            if (kept.alerts.isEmpty()) {
                tool::err(QStringLiteral("The export ended without a message"));
                return 1;
            }
            // The dialog is made from the last alert and shown so it can be grabbed. The
            // unique_ptr deletes it when the lambda returns.
            std::unique_ptr<QDialog> dialog(DialogPresenter::makeDialog(kept.alerts.last()));
            dialog->show();
            return tool::writePicture(dialog.get(), screenshot);
        }
        QVExportController controller;
        controller.configure();
        controller.setLibrary(&library);
        controller.setDocuments(library.exportDocuments().size(), LibraryOutputService::Scope::Library);
        QVWindow *sheet = controller.window();
        // At least 720 by 560: a size hint of 600 by 700, for example, becomes 720 by 700.
        sheet->resize(sheet->sizeHint().expandedTo(QSize(720, 560)));
        sheet->show();
        const int status = tool::writePicture(sheet, args[2]);
        // The library is detached only after the picture has been written.
        controller.setLibrary(nullptr);
        return status;
    });
}

int runReportSheet(const QStringList &args)
{
    QString library, screenshot;
    // The optionals record whether an option was given. Only given options are written, so absent
    // ones leave the library's report settings as they are.
    std::optional<QString> title;
    std::optional<bool> sum, sign, landscape;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--title") && i + 1 < args.size())
            title = args[++i];
        else if (arg == QLatin1String("--screenshot") && i + 1 < args.size())
            screenshot = args[++i];
        else if (arg == QLatin1String("--sum"))
            sum = true;
        else if (arg == QLatin1String("--sign"))
            sign = true;
        else if (arg == QLatin1String("--landscape"))
            landscape = true;
        else if (arg.startsWith(QLatin1String("--")) || !library.isEmpty())
            return tool::usageError(kSheetReportUsage);
        else
            library = arg;
    }
    if (library.isEmpty() || screenshot.isEmpty())
        return tool::usageError(kSheetReportUsage);
    return tool::withLibrary(library, [&](QVOrdaloLibrary &lib) {
        QVReportController controller;
        controller.configure();
        controller.attach(&lib);
        QVWindow *sheet = controller.window();
        // A fixed size, so every picture is drawn at the same dimensions.
        sheet->resize(1100, 760);
        if (title)
            controller.setTitleString(*title);
        if (sum)
            controller.setShowSum(*sum);
        if (sign)
            controller.setShowSign(*sign);
        if (landscape)
            controller.setShowLandscape(*landscape);
        // Every document from exportDocuments() goes to the report preview.
        controller.setDocuments(lib.exportDocuments());
        sheet->show();
        const std::shared_ptr<SFPrintDocument> document = controller.printDocument();
        // There is no timeout. The loop runs until completedChanged reports true, and
        // notifications carrying false are ignored.
        if (!document->isCompleted()) {
            QEventLoop loop;
            QObject::connect(document.get(), &SFPrintDocument::completedChanged, &loop, [&](bool done) {
                if (done)
                    loop.quit();
            });
            loop.exec();
        }
        sheet->show();
        const int status = tool::writePicture(sheet, screenshot);
        // Detached after the picture and before the callback returns.
        controller.attach(nullptr);
        return status;
    });
}
} // namespace

// Registered as a Widgets command, because it draws windows and dialogs.
ORDALO_TOOL_COMMAND("export-sheet", "export-sheet LIB.ordalo [--export TARGET] --screenshot OUT.png", ToolApp::Widgets,
                    runExportSheet);
ORDALO_TOOL_COMMAND("report-sheet",
                    "report-sheet LIB.ordalo [--title TEXT] [--sum] [--sign] [--landscape] --screenshot OUT.png",
                    ToolApp::Widgets, runReportSheet);
