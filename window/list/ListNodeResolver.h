#pragma once
// The nodes of the sidebar that can be named without building the sidebar: "all", the fixed filters (not
// "filter/recent", whose date the sidebar works out), the trash, a journal year or period ("journal/2024",
// "journal/2024/3" with months per period) and a contact, category or tag by its uid. For the developer tool
// and the program's command line.

#include "window/list/ListNode.h"

#include <optional>

class QVManagedObjectContext;

namespace ListNodeResolver {
// Nullopt for an identifier that names no such node; `why` gets the reason.
std::optional<ListNode> nodeForUID(QVManagedObjectContext &context, const QString &uid, int monthsPerPeriod = 1,
                                   QString *why = nullptr);
} // namespace ListNodeResolver
