#include "model/ModelStartup.h"

#include "model/DocumentTagLookup.h"
#include "model/LibraryExchangeRates.h"
#include "model/ManagedObjectContextKit.h"
#include "model/OrdaloModel.h"
#include "model/QVCoreData.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"

#include "values/QVTagsTransformer.h"
#include "values/templates/QVToken.h"

#include "recognition/FoundElementArchive.h"

#include "platform/store/QVManagedObjectContext.h"
#include "platform/types/QVTypeIdentifier.h"

#include "kit/Assert.h"

#include <memory>
#include <mutex>

namespace {

// The lookup of the open library's main context. Only the main thread may use that context, so other threads
// get none; the lookup is made again when another library's context is current.
TagLookup *mainContextTagLookup()
{
    if (!qv::isMainThread())
        return nullptr;
    static std::unique_ptr<DocumentTagLookup> s_lookup;
    QVOrdaloLibrary *library = QVLibraryController::sharedController()->currentLibrary();
    QVManagedObjectContext *moc = library ? library->moc() : nullptr;
    if (!moc)
        return nullptr;
    if (!s_lookup || s_lookup->context() != moc)
        s_lookup = std::make_unique<DocumentTagLookup>(moc);
    return s_lookup.get();
}

} // namespace

namespace qv {

void startModelSide()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        QVTypeIdentifier::installFileTypeRegistry();
        OrdaloModel::registerEntityClasses();
        OrdaloModel::install();
        QVManagedObjectContext::setSaveHandler(
            [](QVManagedObjectContext &context) { return qv::saveAndHandleError(context); });
        qv::registerFoundElementArchiveClasses();
        QVToken::registerArchiveClasses();
        EntityLibrary::setLookup(QVOrdaloLibrary::findLibraryOfContext);
        QVTagsTransformer::setLookupProvider(mainContextTagLookup);
        LibraryExchangeRates::registerService();
    });
}

} // namespace qv
