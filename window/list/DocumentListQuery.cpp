#include "window/list/DocumentListQuery.h"

#include "model/DocumentEntity.h"
#include "model/EntityLibrary.h"
#include "model/QVCoreData.h"
#include "model/QVDataSearchPredicate.h"

#include "platform/store/QVManagedObjectContext.h"

#include "kit/Coercion.h"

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

QVSortDescriptor listSortDescriptor(const QString &field, bool ascending)
{
    return sortDescriptor(field == QLatin1String("gross") ? kConvertedAmount : field, ascending);
}

QVFetchRequest fetchRequest(const std::optional<QVPredicate> &predicate, const QVSortDescriptor &sort,
                            const QString &libraryCurrency)
{
    QVFetchRequest request(DocumentEntity::entityName(), predicate);
    request.sortDescriptors = {sort};
    // Amounts without one in the library's currency have no place among those with one: together, by currency
    // and their own gross.
    if (sort.key == kConvertedAmount) {
        if (!libraryCurrency.isEmpty() && !sort.storedAs)
            request.sortDescriptors.first().storedAs = DocumentEntity::amountNormalizedInStore(libraryCurrency);
        // Currency codes are ISO codes, upper-case ASCII: compared as they are, in the order the locale gives them,
        // without a collation called on every tie of the thousands of documents without a converted amount.
        request.sortDescriptors += {QVSortDescriptor::by(QStringLiteral("currencyCode"), sort.ascending),
                                    QVSortDescriptor::by(QStringLiteral("gross"), sort.ascending)};
    }
    return request;
}

std::optional<QList<QVManagedObjectID>> fetchIDs(QVManagedObjectContext &context, const QVFetchRequest &request)
{
    // The converted amount is read by the store itself (the gross in the library's currency, else the stored
    // amount) in the currency of the context's library: sorted in memory, 100,000 documents were each made as an
    // object first.
    QVFetchRequest resolved = request;
    for (QVSortDescriptor &sort : resolved.sortDescriptors)
        if (sort.key == kConvertedAmount && !sort.storedAs)
            if (const EntityLibrary *library = EntityLibrary::libraryOfContext(&context)) {
                const QString code = qv::toStringNotEmpty(library->settingForKey(QStringLiteral("QVDefaultCurrency")));
                if (!code.isNull())
                    sort.storedAs = DocumentEntity::amountNormalizedInStore(code);
            }
    QVError error;
    auto ids = context.fetchObjectIDs(resolved, &error);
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
