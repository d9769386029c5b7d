// export LIB.ordalo --all [outputs] [--zip] OUT: runs the export of every document that is neither busy nor in the
// trash, without a window, and prints what went missing and the documents that no sum in the library's currency
// counts (another currency without an exchange rate). Outputs: --csv --json --xlsx [--grouped] --pdf [--joined]
// [--formatted] --datev --originals; without any, the user defaults' switches decide. --locale de_DE formats
// amounts and dates as in that locale.
// export-fixture LIB.ordalo [--count N]: a library of N documents (senders, categories, tags, rates, currencies)
// with one-page vector PDFs, made through the model from document objects.
#include "ToolCommand.h"

#include "export/service/ExportSettings.h"
#include "export/service/QVExport.h"

#include "model/DocumentEntity.h"
#include "model/DocumentObject.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

namespace {

// Printed for an unknown flag, for a third bare argument, and when --all, the library or OUT is
// missing.
const QString kExportUsage =
    QStringLiteral("export LIB.ordalo --all [--csv] [--json] [--xlsx] [--grouped] [--pdf] [--joined] "
                   "[--formatted] [--datev] [--originals] [--zip] [--locale NAME] OUT");
const QString kFixtureUsage = QStringLiteral("export-fixture LIB.ordalo [--count N]");

// Parses the flags into one ExportOptions value, then opens the library and hands its export
// documents, the options and the library's export settings to QVExport::run.
int runExport(const QStringList &args)
{
    ExportOptions options;
    bool any = false, all = false;
    QString library, out, locale;
    // Starts from the ExportOptions defaults with xls, pdf and pdfFormatted switched off, so only
    // the flags given turn them on.
    ExportOptions chosen;
    chosen.xls = chosen.pdf = chosen.pdfFormatted = false;
    // Only the output flags (--csv, --json, --xlsx, --pdf, --formatted, --datev) set any.
    // --formatted also turns on pdf. --grouped, --joined and --zip only adjust other choices. The
    // first bare argument is the library and the second is OUT; "--locale" as the last argument
    // falls through to the usage error.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--locale") && i + 1 < args.size())
            locale = args[++i];
        else if (arg == QLatin1String("--all"))
            all = true;
        else if (arg == QLatin1String("--csv"))
            any = chosen.csv = true;
        else if (arg == QLatin1String("--json"))
            any = chosen.json = true;
        else if (arg == QLatin1String("--xlsx"))
            any = chosen.xls = true;
        else if (arg == QLatin1String("--grouped"))
            chosen.xlsGrouped = true;
        else if (arg == QLatin1String("--pdf"))
            any = chosen.pdf = true;
        else if (arg == QLatin1String("--joined"))
            chosen.pdfMode = 1;
        else if (arg == QLatin1String("--formatted"))
            any = chosen.pdf = chosen.pdfFormatted = true;
        else if (arg == QLatin1String("--datev"))
            any = chosen.datev = true;
        else if (arg == QLatin1String("--originals"))
            chosen.original = true;
        else if (arg == QLatin1String("--zip"))
            chosen.zip = true;
        else if (!arg.startsWith(QLatin1String("--")) && library.isEmpty())
            library = arg;
        else if (!arg.startsWith(QLatin1String("--")) && out.isEmpty())
            out = arg;
        else
            return tool::usageError(kExportUsage);
    }
    if (!all || library.isEmpty() || out.isEmpty())
        return tool::usageError(kExportUsage);
    // With any output flag or --originals, exactly the chosen options are used. Otherwise the user
    // defaults decide, and --zip is still added; for example, "export L.ordalo --all --zip out"
    // takes its outputs from the defaults and zips them.
    if (any || chosen.original) {
        options = chosen;
    } else {
        options = ExportOptions::fromUserDefaults();
        options.zip = options.zip || chosen.zip;
    }
    // Sets the process-wide default locale before the export runs, so the export's amount and date
    // formatting follows it.
    if (!locale.isEmpty())
        QLocale::setDefault(QLocale(locale));
    // Resolved against the current folder, so the export and the printed messages use an absolute
    // path.
    const QString target = QDir::current().absoluteFilePath(out);
    return tool::withLibrary(library, [&](QVOrdaloLibrary &lib) {
        const QList<DocumentEntity *> documents = lib.exportDocuments(QVOrdaloLibrary::Values::Later);
        // A library without settings exports with default ExportSettings.
        const ExportSettings settings =
            lib.settings() ? ExportSettings::fromLibrarySettings(*lib.settings()) : ExportSettings();
        const ExportResult result = QVExport::run(documents, target, options, settings);
        // An aborted run reports only the folder failure and returns 1; nothing else of the result
        // is printed.
        if (result.aborted) {
            tool::err(QVExport::kFolderFailed);
            return 1;
        }
        // A failed zip is reported but does not stop the report; the final status still comes from
        // result.ok().
        if (result.zipFailed)
            tool::err(QVExport::kZipFailed);
        for (const QString &line : result.failures)
            tool::err(QStringLiteral("missing: %1").arg(line));
        // What was written: a document whose file is missing is not counted.
        if (result.incompleteDocuments > 0)
            tool::out(QStringLiteral("exported %1 of %2 documents to %3")
                          .arg(documents.size() - result.incompleteDocuments)
                          .arg(documents.size())
                          .arg(target));
        else
            tool::out(QStringLiteral("exported %1 documents to %2").arg(documents.size()).arg(target));
        // These go to standard output, next to the summary, rather than to the error stream.
        for (const QString &name : result.notInSums)
            tool::out(QStringLiteral("not in the sums, no exchange rate: %1").arg(name));
        // Returns 2, not 1, when the export ran but its result is not ok, which keeps it apart
        // from the failures above.
        return result.ok() ? 0 : 2;
    });
}

// One vector page of text, as an invoice of the sender.
QByteArray invoicePDF(const QString &sender, const QString &reference, const QString &gross)
{
    // The inner block destroys the painter, the writer and the buffer before the data is returned;
    // ending the painter finishes the PDF, so returning inside the block would give incomplete
    // bytes.
    QByteArray data;
    {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one unit is one point, and with zero margins (0,0) is the page
        // corner. An A4 page is then about 595 by 842, so the rectangle from x 60 to 535 fits
        // inside it.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        QFont font(QStringLiteral("Helvetica"));
        font.setPointSizeF(14);
        painter.setFont(font);
        painter.drawText(QPointF(72, 100), sender);
        painter.drawText(QPointF(72, 130), QStringLiteral("Rechnung %1").arg(reference));
        painter.drawText(QPointF(72, 160), QStringLiteral("Gesamtbetrag %1 EUR").arg(gross));
        painter.drawRect(QRectF(60, 60, 475, 140));
    }
    return data;
}

// Builds the document objects in memory first, with their PDFs in a temporary folder, then inserts
// all of them into the library and saves once.
int runFixture(const QStringList &args)
{
    if (args.isEmpty())
        return tool::usageError(kFixtureUsage);
    const QString &path = args[0];
    // toInt gives 0 for text that is not a number, and the loop below runs no times for 0 or a
    // negative count, so no documents are added.
    int count = 12;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--count") && i + 1 < args.size())
            count = args[++i].toInt();
        else
            return tool::usageError(kFixtureUsage);
    }
    // An existing path is opened as it is, and the new documents are added to what it holds; only
    // a missing path gets a new package.
    if (!QFileInfo::exists(path) && !QVOrdaloLibrary::createDocumentAtURL(QUrl::fromLocalFile(path))) {
        tool::err(QStringLiteral("cannot create %1").arg(path));
        return 1;
    }
    struct Row {
        const char *sender, *category, *tag, *gross, *tax, *rate, *currency;
        bool credit;
    };
    // The six rows are used in turn by n modulo 6, so the default count of 12 uses each row twice.
    // The last row has texts that begin with "=" and "-" and a category containing "../".
    const Row rows[] = {
        {"ACME GmbH", "Office", "work", "119.00", "19.00", "19", "EUR", false},
        {"Müller", "Rent", "home", "1234.50", "197.10", "19", "EUR", false},
        {"Café Zürich", "Travel", "travel", "107.00", "7.00", "7", "EUR", false},
        {"Client AG", "Sales", "work", "595.00", "95.00", "19", "EUR", true},
        {"Lufthansa", "Q1 [2024]", "travel", "899.00", nullptr, nullptr, "USD", false},
        {"=HYPERLINK(\"x\")", "../../x", "-minus", "12.30", "1.96", "19", "EUR", false},
    };
    QTemporaryDir assets;
    QList<QVariantMap> objects;
    for (int n = 0; n < count; ++n) {
        const Row &row = rows[n % std::size(rows)];
        // Zero-padded to five digits: n = 41 gives "RE-00042".
        const QString reference = QStringLiteral("RE-%1").arg(n + 1, 5, 10, QLatin1Char('0'));
        const QString sender = QString::fromUtf8(row.sender);
        // One page per kind of document, so that a large library is made quickly; each document stores its own
        // copy.
        const QString file = QStringLiteral("%1.pdf").arg(n % std::size(rows));
        QFile pdf(QDir(assets.path()).filePath(file));
        // The file is written only when it does not exist yet; a failed open or write returns 1
        // without a message.
        if (!pdf.exists() && (!pdf.open(QIODevice::WriteOnly) ||
                              pdf.write(invoicePDF(sender, reference, QString::fromLatin1(row.gross))) < 0))
            return 1;
        pdf.close();
        QVariantMap original{{QStringLiteral("gross"), QString::fromLatin1(row.gross)},
                             {QStringLiteral("currency"), QString::fromLatin1(row.currency)}};
        // A row without tax gets neither tax nor taxDetails; otherwise taxDetails holds one
        // percent and value pair.
        if (row.tax) {
            original.insert(QStringLiteral("tax"), QString::fromLatin1(row.tax));
            original.insert(QStringLiteral("taxDetails"),
                            QVariantList{QVariantMap{{QStringLiteral("percent"), QString::fromLatin1(row.rate)},
                                                     {QStringLiteral("value"), QString::fromLatin1(row.tax)}}});
        }
        QVariantMap object{
            {QStringLiteral("title"), QStringLiteral("Invoice %1").arg(n + 1)},
            {QStringLiteral("reference"), reference},
            {QStringLiteral("notes"), n % 3 == 0 ? QStringLiteral("paid; \"cash\"\nsecond line") : QString()},
            {QStringLiteral("isCredit"), row.credit},
            {QStringLiteral("isConfirmed"), true},
            {QStringLiteral("date"),
             QDate(2024, 1 + n % 12, 1 + n % 28).startOfDay().toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("provider"), QVariantMap{{QStringLiteral("title"), sender}}},
            {QStringLiteral("category"), QVariantMap{{QStringLiteral("title"), QString::fromUtf8(row.category)}}},
            {QStringLiteral("tags"), QVariantList{QVariantMap{{QStringLiteral("title"), QString::fromUtf8(row.tag)}}}},
            {QStringLiteral("amountsOriginal"), original},
            {QStringLiteral("asset"), QVariantMap{{QStringLiteral("url"), file},
                                                  {QStringLiteral("uti"), QStringLiteral("com.adobe.pdf")},
                                                  {QStringLiteral("ext"), QStringLiteral("pdf")}}},
        };
        // Only non-EUR rows get converted amounts, with fixed text values: 899.00 × 0.9 = 809.10
        // for the USD row.
        if (QString::fromLatin1(row.currency) != QLatin1String("EUR"))
            object.insert(QStringLiteral("amounts"),
                          QVariantMap{{QStringLiteral("exchangeRate"), QStringLiteral("0.9")},
                                      {QStringLiteral("gross"), QStringLiteral("809.10")}});
        objects.append(object);
    }
    return tool::withLibrary(path, [&](QVOrdaloLibrary &library) {
        // The asset URLs such as "3.pdf" are relative, so they resolve against the temporary
        // assets folder, which still exists at this point.
        for (const QVariantMap &object : objects)
            DocumentObject::insertFromJSONObject(*library.moc(), object, assets.path());
        QVError error;
        // One save after all inserts; a failure returns 1 and the success message is not printed.
        if (!library.moc()->save(&error)) {
            tool::err(error.localizedDescription());
            return 1;
        }
        tool::out(QStringLiteral("%1 documents added to %2").arg(objects.size()).arg(path));
        return 0;
    });
}

} // namespace

// Both commands in this file are registered with ToolApp::Gui, while the other commands in this
// document use ToolApp::Core.
ORDALO_TOOL_COMMAND("export",
                    "export LIB.ordalo --all [--csv] [--json] [--xlsx] [--grouped] [--pdf] [--joined] [--formatted] "
                    "[--datev] [--originals] [--zip] [--locale NAME] OUT",
                    ToolApp::Gui, runExport);
ORDALO_TOOL_COMMAND("export-fixture", "export-fixture LIB.ordalo [--count N]", ToolApp::Gui, runFixture);
