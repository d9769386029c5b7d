// ordalo-tool pagewell: lays the rows of a JSON file out as a table with Pagewell and saves the pages as PDF.

#include "ToolCommand.h"

#include "print/SFPagewellSaveOperation.h"
#include "print/SFPrintDocument.h"
#include "print/SFPrintDocumentSection.h"
#include "print/SFPrintDocumentView.h"
#include "print/SFPrintPaper.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const char *const kPagewellUsage =
    "pagewell --json FILE --columns ID,ID,... --save OUT.pdf [--paper NAME] [--landscape]";

// Repeats the column identifiers as a header row on every page.
class HeaderSection : public SFPrintDocumentSection {
public:
    // Page and document are ignored, so every page gets the same header, with each column
    // identifier mapped to itself.
    std::optional<QVariantMap> headersForPageIndex(SFPrintDocument *, qsizetype) override
    {
        QVariantMap header;
        for (const SFPrintColumn &column : columns())
            header.insert(column.identifier(), column.identifier());
        return header;
    }
};

// The rows: the top-level array, or the one top-level key that holds an array of objects.
std::optional<QList<QVariantMap>> rowsOf(const QJsonDocument &json)
{
    QJsonArray array;
    // A top-level array is taken as it is, even when empty; from an object, the first array value
    // in iteration order is used.
    if (json.isArray()) {
        array = json.array();
    } else {
        const QJsonObject object = json.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.value().isArray()) {
                array = it.value().toArray();
                break;
            }
        }
    }
    // No rows is an error only outside a top-level array: an object without arrays, an object
    // whose first array is empty, or a null document, whose object() is empty.
    if (array.isEmpty() && !json.isArray())
        return std::nullopt;
    QList<QVariantMap> rows;
    rows.reserve(array.size());
    // Elements are not checked to be objects; any other value becomes an empty row through
    // toObject().
    for (const auto &value : std::as_const(array))
        rows.append(value.toObject().toVariantMap());
    return rows;
}

int runPagewell(const QStringList &args)
{
    QString jsonPath, savePath, paperName;
    QStringList columnIds;
    bool landscape = false;
    // Every option but --landscape takes the next argument; anything else, or a value missing at
    // the end, prints the usage. --columns drops empty pieces, so "a,,b" gives two identifiers.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--json") && hasValue)
            jsonPath = args.at(++i);
        else if (arg == QLatin1String("--columns") && hasValue)
            columnIds = args.at(++i).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (arg == QLatin1String("--save") && hasValue)
            savePath = args.at(++i);
        else if (arg == QLatin1String("--paper") && hasValue)
            paperName = args.at(++i);
        else if (arg == QLatin1String("--landscape"))
            landscape = true;
        else
            return tool::usageError(QString::fromLatin1(kPagewellUsage));
    }
    if (jsonPath.isEmpty() || savePath.isEmpty() || columnIds.isEmpty())
        return tool::usageError(QString::fromLatin1(kPagewellUsage));

    QFile file(jsonPath);
    if (!file.open(QIODevice::ReadOnly)) {
        tool::err(QStringLiteral("pagewell: cannot read %1: %2").arg(jsonPath, file.errorString()));
        return 1;
    }
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &parseError);
    const std::optional<QList<QVariantMap>> rows = rowsOf(json);
    // A parse error leaves a null document, which rowsOf also rejects; both cases print the
    // parser's message.
    if (json.isNull() || !rows) {
        tool::err(QStringLiteral("pagewell: %1 holds no array of rows (%2)").arg(jsonPath, parseError.errorString()));
        return 1;
    }

    SFPrintPaper paper = SFPrintPaper::defaultPaper();
    if (!paperName.isEmpty()) {
        const std::optional<SFPrintPaper> named = SFPrintPaper::paperNamed(paperName);
        if (!named) {
            tool::err(QStringLiteral("pagewell: unknown paper \"%1\"").arg(paperName));
            return 1;
        }
        paper = *named;
    }

    auto section = std::make_shared<HeaderSection>();
    // Landscape uses the paper's landscape size; a name not known to paperNamed has already ended
    // the command with status 1.
    section->setPageSize(landscape ? paper.landscapeSize() : paper.size());
    QList<SFPrintColumn> columns;
    // Identifiers are trimmed, so " a, b" gives columns a and b.
    for (const QString &id : std::as_const(columnIds))
        columns.append(SFPrintColumn::columnWithIdentifier(id.trimmed()));
    section->setColumns(columns);
    section->setValues(*rows);

    std::shared_ptr<SFPrintDocument> document = SFPrintDocument::create();
    document->setSections({section});
    QEventLoop loop;
    QString error;
    bool finished = false;
    // The finished flag matters when the completion runs inside writeToURL: quit() before exec()
    // would not stop a loop started afterwards, so exec is skipped, and the command would
    // otherwise hang.
    document->writeToURL(QUrl::fromLocalFile(QFileInfo(savePath).absoluteFilePath()), [&](SFPrintOperation &operation) {
        finished = true;
        // An empty error means success; a cancelled operation is reported as "cancelled" whatever
        // errorString holds.
        error = operation.isCancelled() ? QStringLiteral("cancelled") : operation.errorString();
        loop.quit();
    });
    if (!finished)
        loop.exec();
    if (!error.isEmpty()) {
        tool::err(QStringLiteral("pagewell: %1").arg(error));
        return 1;
    }
    // The size is read back from the section and the page count from the document's view after the
    // write; both are printed as one compact JSON line with the absolute file path.
    const QSizeF size = section->pageSize();
    const QJsonObject result{
        {QStringLiteral("file"), QFileInfo(savePath).absoluteFilePath()},
        {QStringLiteral("rows"), rows->size()},
        {QStringLiteral("pages"), document->documentView()->pages().size()},
        {QStringLiteral("paper"), paper.name()},
        {QStringLiteral("width"), size.width()},
        {QStringLiteral("height"), size.height()},
    };
    tool::out(QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)));
    return 0;
}
} // namespace

ORDALO_TOOL_COMMAND("pagewell", "pagewell --json FILE --columns ID,ID,... --save OUT.pdf [--paper NAME] [--landscape]",
                    ToolApp::Widgets, runPagewell);
