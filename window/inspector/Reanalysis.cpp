#include "window/inspector/Reanalysis.h"

#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/DocumentInfo.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVOrdaloLibrary.h"

#include "kit/QVLocalize.h"

bool Reanalysis::start(DocumentEntity &document, bool forceOCR)
{
    auto *library = dynamic_cast<QVOrdaloLibrary *>(document.library());
    LibraryImportService *import = library ? library->importService() : nullptr;
    QVManagedObjectContext *context = document.managedObjectContext();
    if (!import || !context)
        return false;
    DocumentFiles::resetForRescan(document);
    if (forceOCR) {
        // The operation reads the flag from the info and drops it once used.
        DocumentInfo::setInfoObjectForKey(document, true, QStringLiteral("forceOCR"));
        document.setValue(QStringLiteral("statusMessage"), qv::localize(QStringLiteral("Forced OCR")));
        document.setBusy(true);
    } else {
        document.setBusy(true);
        document.setValue(QStringLiteral("statusMessage"), qv::localize(QStringLiteral("Reanalyze")));
    }
    // A failed save is logged; the analysis is queued all the same and saves what it finds.
    qv::saveAndHandleError(*context);
    import->analyzePosition(document.objectID());
    return true;
}
