// paste: hands a pasteboard to a library as paste and drop do, waits for the import, and prints whether it was
// handled and one line per document the paste made or listed again. The pasteboard comes from a folder written by
// `copy --dump` (file names are the formats, "_" standing for "/"), from one file given with its type (a type string
// such as com.moneymoney-app.pasteboard, or a MIME format), or from URI-list entries given one by one.
//   paste PACKAGE --from-dump DIR | paste PACKAGE --type TYPE FILE | paste PACKAGE --uri-list ENTRY...
// A package that does not exist is created first.
#include "PasteboardToolSupport.h"

#include "import/QVPasteboardHelper.h"

#include <QDir>
#include <QFile>
#include <QMimeData>

namespace {
const QString kPasteUsage = QStringLiteral(
    "paste PACKAGE --from-dump DIR | paste PACKAGE --type TYPE FILE | paste PACKAGE --uri-list ENTRY...");

bool readInto(QMimeData &mime, const QString &format, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        tool::err(QStringLiteral("Cannot read %1").arg(path));
        return false;
    }
    mime.setData(format, file.readAll());
    return true;
}

int runPaste(const QStringList &args)
{
    if (args.size() < 3)
        return tool::usageError(kPasteUsage);
    QMimeData mime;
    const QString &mode = args[1];
    if (mode == QLatin1String("--from-dump") && args.size() == 3) {
        const QDir dir(args[2]);
        for (const QString &name : dir.entryList(QDir::Files)) {
            // "text_plain" was "text/plain"; the program's own formats are written under their own names.
            QString format = name;
            if (const qsizetype at = format.indexOf(QLatin1Char('_')); at > 0)
                format.replace(at, 1, QLatin1Char('/'));
            if (!readInto(mime, format, dir.filePath(name)))
                return 1;
        }
    } else if (mode == QLatin1String("--type") && args.size() == 4) {
        const QString format =
            args[2].contains(QLatin1Char('/')) ? args[2] : QVPasteboardHelper::mimeFormatForType(args[2]);
        if (!readInto(mime, format, args[3]))
            return 1;
    } else if (mode == QLatin1String("--uri-list")) {
        QByteArray list;
        for (const QString &entry : args.mid(2))
            list += entry.toUtf8() + "\r\n";
        mime.setData(QVPasteboardHelper::kURIListFormat, list);
    } else {
        return tool::usageError(kPasteUsage);
    }
    return pasteboardtool::withImportingLibrary(args[0], true, [&](QVOrdaloLibrary &library, QVImport &service) {
        const QDateTime since = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch());
        const bool handled = QVPasteboardHelper::handlePasteboard(mime, &library);
        pasteboardtool::drain(service);
        pasteboardtool::printLine({{QStringLiteral("handled"), handled}});
        for (const DocumentEntity *document : pasteboardtool::batchDocuments(library, since))
            pasteboardtool::printLine(pasteboardtool::documentLine(*document));
        return handled ? 0 : 1;
    });
}
} // namespace

ORDALO_TOOL_COMMAND(
    "paste", "paste PACKAGE --from-dump DIR | paste PACKAGE --type TYPE FILE | paste PACKAGE --uri-list ENTRY...",
    ToolApp::Gui, runPaste);
