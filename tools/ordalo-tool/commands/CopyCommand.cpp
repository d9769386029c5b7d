// copy: puts documents of a library on a pasteboard as copy (or, with --drag, as a drag out of the document list)
// does, and writes each format of that pasteboard into a folder, one file per format (named after the format,
// "/" written as "_"; the program's own formats are their type strings); with --drag the documents' PDFs land in
// DIR/files and the URI list names them.
//   copy PACKAGE UID... --dump DIR [--drag]
#include "PasteboardToolSupport.h"

#include "import/QVPasteboardHelper.h"

#include <QDir>
#include <QFile>
#include <QMimeData>

namespace {
const QString kCopyUsage = QStringLiteral("copy PACKAGE UID... --dump DIR [--drag]");

int runCopy(QStringList args)
{
    const bool drag = args.removeAll(QStringLiteral("--drag")) > 0;
    const qsizetype dumpAt = args.indexOf(QStringLiteral("--dump"));
    if (dumpAt < 0 || dumpAt + 1 >= args.size())
        return tool::usageError(kCopyUsage);
    const QString dir = QFileInfo(args[dumpAt + 1]).absoluteFilePath();
    args.remove(dumpAt, 2);
    if (args.size() < 2)
        return tool::usageError(kCopyUsage);
    const QString package = args.takeFirst();
    return tool::withLibrary(package, [&](QVOrdaloLibrary &library) {
        QList<DocumentEntity *> documents;
        for (const QString &uid : std::as_const(args)) {
            const auto found = qv::fetchWithMOC<DocumentEntity>(*library.moc(),
                                                                QVPredicate::parse(QStringLiteral("uid == %@"), {uid}));
            if (!found || found->isEmpty()) {
                tool::err(QStringLiteral("No document %1").arg(uid));
                return 1;
            }
            documents.append(found->constFirst());
        }
        if (!QDir().mkpath(dir)) {
            tool::err(QStringLiteral("Cannot make %1").arg(dir));
            return 1;
        }
        QMimeData mime;
        if (drag)
            QVPasteboardHelper::fillDragPasteboard(mime, documents, QDir(dir).filePath(QStringLiteral("files")));
        else
            QVPasteboardHelper::fillPasteboard(mime, documents);
        for (const QString &format : mime.formats()) {
            QString name = format;
            name.replace(QLatin1Char('/'), QLatin1Char('_'));
            QFile file(QDir(dir).filePath(name));
            if (!file.open(QIODevice::WriteOnly) || file.write(mime.data(format)) != mime.data(format).size()) {
                tool::err(QStringLiteral("Cannot write %1").arg(file.fileName()));
                return 1;
            }
            pasteboardtool::printLine({{QStringLiteral("format"), format}, {QStringLiteral("file"), file.fileName()}});
        }
        return 0;
    });
}
} // namespace

ORDALO_TOOL_COMMAND("copy", "copy PACKAGE UID... --dump DIR [--drag]", ToolApp::Gui, runCopy);
