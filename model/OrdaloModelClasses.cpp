// The entity classes the store makes objects of, apart from the model's descriptions (OrdaloModel.cpp): the repair
// helper, which makes stores but no objects, links the descriptions without the classes and all they need.
#include "model/OrdaloModel.h"

#include "model/QVCoreData.h"

#include "model/BankEntity.h"
#include "model/BaseEntity.h"
#include "model/CategoryEntity.h"
#include "model/ContactEntity.h"
#include "model/DocumentEntity.h"
#include "model/DocumentTypeEntity.h"
#include "model/FileEntity.h"
#include "model/FileReferenceEntity.h"
#include "model/FileStorageEntity.h"
#include "model/PaymentEntity.h"
#include "model/SenderEntity.h"
#include "model/SourceEntity.h"
#include "model/TagEntity.h"
#include "model/TaxRateEntity.h"
#include "model/TaxValueEntity.h"
#include "model/TransactionEntity.h"
#include "model/WorkspaceEntity.h"
#include "model/WorkspaceRelatedEntity.h"

#include "platform/store/QVManagedObjectContext.h"

#include <mutex>

namespace {
// Binds the entity's name to a factory that makes a new, default-constructed object of the class
// each time the store needs one of that entity.
template <class Entity> void registerClass()
{
    QVManagedObjectContext::registerEntityClass(Entity::entityName(), [] { return new Entity; });
}
} // namespace

void OrdaloModel::registerEntityClasses()
{
    // std::call_once runs the list only once per process: a later call, or one made at the same
    // moment from another thread, returns only after that first run has finished.
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        registerClass<BaseEntity>();
        registerClass<WorkspaceEntity>();
        registerClass<WorkspaceRelatedEntity>();
        registerClass<DocumentEntity>();
        registerClass<SenderEntity>();
        registerClass<CategoryEntity>();
        registerClass<TagEntity>();
        registerClass<FileEntity>();
        registerClass<FileStorageEntity>();
        registerClass<FileReferenceEntity>();
        registerClass<TaxValueEntity>();
        registerClass<TaxRateEntity>();
        registerClass<BankEntity>();
        registerClass<SourceEntity>();
        registerClass<ContactEntity>();
        registerClass<PaymentEntity>();
        registerClass<TransactionEntity>();
        registerClass<DocumentTypeEntity>();
    });
}

// The classes are registered before the model is handed out, so a store opened with this model
// makes objects of the entity classes and not plain objects; storeModel() alone gives the same
// model without them.
std::shared_ptr<const QVManagedObjectModel> OrdaloModel::sharedModel()
{
    registerEntityClasses();
    return storeModel();
}

// Goes through sharedModel(), so the entity classes are registered by the time any library store
// takes this model.
void OrdaloModel::install()
{
    QVCoreData::setApplicationModel(sharedModel());
}
