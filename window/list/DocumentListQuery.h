#pragma once
// The one query of the document list: the node's predicate AND the search predicate AND the filter bar's, in
// that order, sorted by one key (ties by the store's order). The same request serves the window's list, the
// developer tool and the benchmark; it runs on any thread through a context of that thread.

#include "platform/predicate/QVPredicate.h"
#include "platform/store/QVFetchRequest.h"
#include "platform/store/QVManagedObjectID.h"

#include <optional>

class QVManagedObjectContext;

namespace DocumentListQuery {

// Nil without any part; one part as it is; two or three as their AND in the order node, search, filter. A
// search text the parser turns into nothing adds nothing.
std::optional<QVPredicate> listPredicate(const std::optional<QVPredicate> &node, const QString &searchText,
                                         const std::optional<QVPredicate> &filter);
// The amount in the library's currency (the gross converted with its exchange rate), a key fetchIDs has the store
// read from the stored gross and converted amount. Documents without it (another currency without an exchange
// rate, or no gross) sort before every converted amount (after them, descending), among themselves by currency and
// then by their own gross.
inline const QString kConvertedAmount = QStringLiteral("amountNormalized");

// The sort descriptor of a field: contact, category and currency compare localised, every other key by value.
QVSortDescriptor sortDescriptor(const QString &field, bool ascending);
// The sort descriptor of a field of the list's sort menu (sortFields): the sort by amount orders amounts of every
// currency by their value in the library's currency.
QVSortDescriptor listSortDescriptor(const QString &field, bool ascending);
// With `libraryCurrency`, a sort by kConvertedAmount is read by the store in that currency; without it, in that of
// the library fetchIDs finds.
QVFetchRequest fetchRequest(const std::optional<QVPredicate> &predicate, const QVSortDescriptor &sort,
                            const QString &libraryCurrency = {});
// The row ids of the request in the context; nullopt when the fetch failed (logged). A sort by kConvertedAmount
// is read in the store in the currency of the context's library (in memory without one).
std::optional<QList<QVManagedObjectID>> fetchIDs(QVManagedObjectContext &context, const QVFetchRequest &request);

// The nine sort fields in menu order.
const QStringList &sortFields();

} // namespace DocumentListQuery
