// import-list: imports an import list (a property-list array of the invoicing application's invoice records) into
// a library as opening the file in the program does (checked whole first: a faulty list imports nothing), waits for
// every record, and prints one line per document the records made or listed again. A package that does not exist is
// created first.
//   import-list PACKAGE FILE
#include "PasteboardToolSupport.h"

#include "import/QVImportGrandTotal.h"

namespace {
int runImportList(const QStringList &args)
{
    if (args.size() != 2)
        return tool::usageError(QStringLiteral("import-list PACKAGE FILE"));
    QVError error;
    const auto records = QVImportGrandTotal::readImportList(args[1], &error);
    if (!records) {
        tool::err(error.localizedDescription());
        return 1;
    }
    return pasteboardtool::withImportingLibrary(args[0], true, [&](QVOrdaloLibrary &library, QVImport &service) {
        const QDateTime since = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch());
        // Checked whole first, as the program does: a faulty list imports nothing.
        QVError listError;
        if (!service.importList(args[1], &listError)) {
            tool::err(listError.localizedDescription());
            tool::err(listError.userInfo().value(QVImportGrandTotal::kErrorDetailsKey).toString());
            return 1;
        }
        pasteboardtool::drain(service);
        pasteboardtool::printLine({{QStringLiteral("records"), records->size()}});
        for (const DocumentEntity *document : pasteboardtool::batchDocuments(library, since))
            pasteboardtool::printLine(pasteboardtool::documentLine(*document));
        return 0;
    });
}
} // namespace

ORDALO_TOOL_COMMAND("import-list", "import-list PACKAGE FILE", ToolApp::Gui, runImportList);
