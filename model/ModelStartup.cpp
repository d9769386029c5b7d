#include "model/ModelStartup.h"

#include "model/QVCoreData.h"
#include "model/QVDocumentTagLookup.h"
#include "model/QVLibraryController.h"
#include "model/QVLibraryExchangeRates.h"
#include "model/QVManagedObjectContextKit.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVOrdaloModel.h"

#include "export/QVToken.h"
#include "window/values/QVTagsTransformer.h"

#include "recognition/QVFoundElementArchive.h"

#include "platform/store/QVManagedObjectContext.h"
#include "platform/types/QVTypeIdentifier.h"

#include "kit/QVAssert.h"

#include <memory>
#include <mutex>

namespace {

// The lookup of the open library's main context. Only the main thread may use that context, so other threads
// get none; the lookup is made again when another library's context is current.
QVTagLookup *mainContextTagLookup()
{
    if (!qv::isMainThread())
        return nullptr;
    static std::unique_ptr<QVDocumentTagLookup> s_lookup;
    QVOrdaloLibrary *library = QVLibraryController::sharedController()->currentLibrary();
    QVManagedObjectContext *moc = library ? library->moc() : nullptr;
    if (!moc)
        return nullptr;
    if (!s_lookup || s_lookup->context() != moc)
        s_lookup = std::make_unique<QVDocumentTagLookup>(moc);
    return s_lookup.get();
}

} // namespace

namespace qv {

void startModelSide()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        QVTypeIdentifier::installFileTypeRegistry();
        QVOrdaloModel::registerEntityClasses();
        QVOrdaloModel::install();
        QVManagedObjectContext::setSaveHandler(
            [](QVManagedObjectContext &context) { return qv::saveAndHandleError(context); });
        qv::registerFoundElementArchiveClasses();
        QVToken::registerArchiveClasses();
        QVEntityLibrary::setLookup(QVOrdaloLibrary::findLibraryOfContext);
        QVTagsTransformer::setLookupProvider(mainContextTagLookup);
        QVLibraryExchangeRates::registerService();
    });
}

} // namespace qv
