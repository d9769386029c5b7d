#include "window/list/DocumentListQuery.h"

#include "model/DocumentEntity.h"
#include "model/QVCoreData.h"
#include "model/QVDataSearchPredicate.h"

#include "platform/store/QVManagedObjectContext.h"

namespace DocumentListQuery {

std::optional<QVPredicate> listPredicate(const std::optional<QVPredicate> &node, const QString &searchText,
                                         const std::optional<QVPredicate> &filter)
{
    QList<QVPredicate> parts;
    if (node)
        parts.append(*node);
    if (!searchText.trimmed().isEmpty()) {
        if (const auto search = QVDataSearchPredicate().predicateFromSearchString(searchText))
            parts.append(*search);
    }
    if (filter)
        parts.append(*filter);
    if (parts.isEmpty())
        return std::nullopt;
    if (parts.size() == 1)
        return parts.first();
    return QVPredicate::andPredicate(parts);
}

QVSortDescriptor sortDescriptor(const QString &field, bool ascending)
{
    static const QStringList localized{QStringLiteral("sender.title"), QStringLiteral("currencyCode"),
                                       QStringLiteral("category.title")};
    return localized.contains(field) ? QVSortDescriptor::localized(field, ascending)
                                     : QVSortDescriptor::by(field, ascending);
}

QVFetchRequest fetchRequest(const std::optional<QVPredicate> &predicate, const QVSortDescriptor &sort)
{
    QVFetchRequest request(DocumentEntity::entityName(), predicate);
    request.sortDescriptors = {sort};
    // Amounts without one in the library's currency have no place among those with one: together, by currency
    // and their own gross.
    if (sort.key == kConvertedAmount)
        request.sortDescriptors += {QVSortDescriptor::localized(QStringLiteral("currencyCode"), sort.ascending),
                                    QVSortDescriptor::by(QStringLiteral("gross"), sort.ascending)};
    return request;
}

std::optional<QList<QVManagedObjectID>> fetchIDs(QVManagedObjectContext &context, const QVFetchRequest &request)
{
    QVError error;
    auto ids = context.fetchObjectIDs(request, &error);
    if (!ids)
        QVCoreData::handleError(error);
    return ids;
}

const QStringList &sortFields()
{
    static const QStringList fields{QStringLiteral("date"),         QStringLiteral("paymentDate"),
                                    QStringLiteral("gross"),        QStringLiteral("currencyCode"),
                                    QStringLiteral("sender.title"), QStringLiteral("category.title"),
                                    QStringLiteral("dateUpdated")};
    return fields;
}

} // namespace DocumentListQuery
