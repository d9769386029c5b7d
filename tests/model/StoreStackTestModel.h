#pragma once
// A small model for the store-stack tests: a base entity with one subentity and a sender.

#include "platform/store/QVManagedObjectModel.h"

#include <memory>

namespace stacktest {
inline std::shared_ptr<QVManagedObjectModel> model(bool retypedTitle = false)
{
    QVEntityDescription base(QStringLiteral("Item"));
    base.addAttribute(QStringLiteral("title"), retypedTitle ? QVAttributeType::Integer64 : QVAttributeType::String)
        .addAttribute(QStringLiteral("archived"), QVAttributeType::Boolean);
    QVEntityDescription special(QStringLiteral("SpecialItem"), QStringLiteral("Item"));
    special.addAttribute(QStringLiteral("level"), QVAttributeType::Integer32);
    return QVManagedObjectModel::make({base, special});
}
} // namespace stacktest
