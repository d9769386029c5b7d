// report LIB.ordalo [--title TEXT] [--landscape] [--sum] [--sign] [--attach [--formatted]] --save OUT.pdf: lays
// out the report of every document that is neither busy nor in the trash, with the library's report columns,
// and saves it (with the documents' pages after it when asked) without a window. Flags that are not given keep
// the library's report settings; nothing is written to the library.
#include "ToolCommand.h"

#include "gui/sheets/ReportLayout.h"
#include "gui/sheets/ReportOutput.h"

#include "export/service/ExportColumnCatalogue.h"
#include "export/service/ExportSettings.h"

#include "model/DocumentFiles.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVOrdaloSettings.h"

#include "print/SFPrintDocument.h"
#include "print/SFPrintDocumentView.h"

#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Printed for any unknown flag, a second library path, or a missing library or --save.
const QString kReportUsage = QStringLiteral(
    "report LIB.ordalo [--title TEXT] [--landscape] [--sum] [--sign] [--attach [--formatted]] --save OUT.pdf");

// Lays out and saves one report from an opened library and prints a JSON summary. The layout flags
// can only switch features on; settings left unset keep the library's choices.
int runReport(const QStringList &args)
{
    QString library, save;
    std::optional<QString> title;
    bool landscape = false, sum = false, sign = false, attach = false, formatted = false;
    // The single argument that is not a flag is the library; a second one is rejected. --formatted
    // also sets attach, so it implies --attach.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // title stays an optional, so an explicit empty --title still replaces the library's title
        // through value_or.
        if (arg == QLatin1String("--title") && i + 1 < args.size())
            title = args[++i];
        else if (arg == QLatin1String("--save") && i + 1 < args.size())
            save = args[++i];
        else if (arg == QLatin1String("--landscape"))
            landscape = true;
        else if (arg == QLatin1String("--sum"))
            sum = true;
        else if (arg == QLatin1String("--sign"))
            sign = true;
        else if (arg == QLatin1String("--attach"))
            attach = true;
        else if (arg == QLatin1String("--formatted"))
            attach = formatted = true;
        else if (arg.startsWith(QLatin1String("--")) || !library.isEmpty())
            return tool::usageError(kReportUsage);
        else
            library = arg;
    }
    if (library.isEmpty() || save.isEmpty())
        return tool::usageError(kReportUsage);
    // Resolved against the current directory here, so the printed file path is absolute.
    const QString target = QDir::current().absoluteFilePath(save);
    return tool::withLibrary(library, [&](QVOrdaloLibrary &lib) {
        const QList<DocumentEntity *> documents = lib.exportDocuments();
        DocumentFiles::uniquePromisedFileNames(documents, true);
        // A library without settings falls back to default export settings and report options.
        const ExportSettings settings =
            lib.settings() ? ExportSettings::fromLibrarySettings(*lib.settings()) : ExportSettings();
        ReportOptions options = lib.settings() ? ReportOptions::fromLibrarySettings(*lib.settings()) : ReportOptions();
        ReportLayout layout;
        // The library's chosen report columns, combined with the catalogue built for its tax rates
        // and currency.
        layout.columns = ExportColumnCatalogue::merged(
            options.columns, ExportColumnCatalogue::catalogue(settings.taxRates, settings.currency));
        layout.title = title.value_or(options.title);
        // Each flag is or-ed with the library setting. Leaving out --landscape keeps a library
        // that prints in landscape in landscape.
        layout.landscape = landscape || options.showLandscape;
        layout.rows = ReportRows::rows(documents, sign || options.showSign, sum || options.showSum, settings.taxRates,
                                       layout.columns);
        const std::shared_ptr<SFPrintDocument> document = layout.makeDocument();
        std::optional<ReportAttachment> attachment;
        if (attach)
            attachment = ReportAttachment::capture(documents, formatted, settings);

        QEventLoop loop;
        ReportOutput::Result result;
        bool finished = false;
        // save may call back before it returns. finished is checked so that loop.exec runs only
        // while the result is still pending; otherwise the loop would wait for a quit that already
        // happened.
        ReportOutput::save(document, target, attachment, [&](const ReportOutput::Result &done) {
            result = done;
            finished = true;
            loop.quit();
        });
        if (!finished)
            loop.exec();
        if (!result.ok) {
            // A cancelled save is reported as "cancelled" instead of the error text. Both cases
            // exit 1.
            tool::err(QStringLiteral("report: %1").arg(result.cancelled ? QStringLiteral("cancelled") : result.error));
            return 1;
        }
        // reportPages counts only the report's own pages, not the attached document pages.
        tool::out(QString::fromUtf8(
            QJsonDocument(QJsonObject{
                              {QStringLiteral("file"), target},
                              {QStringLiteral("documents"), documents.size()},
                              {QStringLiteral("reportPages"), document->documentView()->pages().size()},
                          })
                .toJson(QJsonDocument::Compact)));
        return 0;
    });
}
} // namespace

ORDALO_TOOL_COMMAND(
    "report", "report LIB.ordalo [--title TEXT] [--landscape] [--sum] [--sign] [--attach [--formatted]] --save OUT.pdf",
    ToolApp::Widgets, runReport);
