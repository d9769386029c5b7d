/*
 * Turns a sidebar uid into a ListNode. Fixed uids map to fixed predicates, and "journal/<year>" or
 * "journal/<year>/<period>" map to a date range. Any other uid is looked up as a contact, category
 * or tag in the context. On failure the result is nullopt, with the reason in *why when it is
 * given. Most predicates are ANDed with the live predicate, but the inbox spells out its own
 * archived test and the trash matches only archived documents.
 */
#include "window/list/ListNodeResolver.h"

#include "model/CategoryEntity.h"
#include "model/PeriodPredicate.h"
#include "model/QVManagedObjectContextKit.h"
#include "model/SenderEntity.h"
#include "model/TagEntity.h"

#include "platform/store/QVManagedObjectContext.h"

namespace ListNodeResolver {

namespace {
QVPredicate pred(const QString &format, const QVariantList &arguments = {})
{
    return *QVPredicate::parse(format, arguments);
}

QVPredicate live(const QString &format, const QVariantList &arguments = {})
{
    // The live predicate comes first in the AND, followed by the node's own condition.
    return QVPredicate::andPredicate({ListNode::livePredicate(), pred(format, arguments)});
}
} // namespace

std::optional<ListNode> nodeForUID(QVManagedObjectContext &context, const QString &uid, int monthsPerPeriod,
                                   QString *why)
{
    ListNode node;
    node.uid = uid;
    if (uid == QLatin1String("all")) {
        node.predicate = ListNode::livePredicate();
    } else if (uid == QLatin1String("filter/inbox")) {
        node.predicate = pred(QStringLiteral("(archived == nil OR archived == false) AND (confirmed == nil OR "
                                             "confirmed == false)"));
    } else if (uid == QLatin1String("filter/notpaid")) {
        node.predicate = live(QStringLiteral("paymentDate == nil"));
    } else if (uid == QLatin1String("filter/starred")) {
        node.predicate = live(QStringLiteral("inbox == TRUE"));
        node.kind = ListNode::Kind::Star;
    } else if (uid == QLatin1String("filter/empty")) {
        node.predicate = live(QStringLiteral("documentFile == nil"));
    } else if (uid == QLatin1String("journal/trash")) {
        node.predicate = pred(QStringLiteral("archived == true"));
        node.kind = ListNode::Kind::Trash;
    } else if (uid.startsWith(QLatin1String("journal/"))) {
        const QStringList parts = uid.split(u'/');
        bool yearOk = false;
        // periodOk starts true only for two parts; with three parts the period's own parse sets
        // it.
        bool periodOk = parts.size() == 2;
        const int year = parts.value(1).toInt(&yearOk);
        const int period = parts.size() == 3 ? parts.at(2).toInt(&periodOk) : 0;
        // Example: with 3 months per period, "journal/2023/2" covers 3 months starting at month
        // (2-1)*3+1 = 4. Period 5 gives (5-1)*3 = 12, which is not below 12, so it is rejected.
        const int months = qBound(1, monthsPerPeriod, 12);
        // This rejects a year that is not a number, more than three parts, a bad period and a
        // period starting beyond the year.
        if (!yearOk || !periodOk || parts.size() > 3 ||
            (parts.size() == 3 && (period < 1 || (period - 1) * months >= 12))) {
            if (why)
                *why = QStringLiteral("no journal node %1").arg(uid);
            return std::nullopt;
        }
        node.predicate = QVPredicate::andPredicate(
            {ListNode::livePredicate(), parts.size() == 2
                                            ? qv::predicateWithYear(year)
                                            : qv::predicateWithYear(year, (period - 1) * months + 1, months)});
        node.kind = ListNode::Kind::Journal;
    } else {
        // A contact, category or tag by its uid.
        struct Group {
            QString entity;
            ListNode::Kind kind;
            QString format;
        };
        // The groups are tried in order: contact, then category, then tag. The first entity kind
        // holding that uid wins.
        const Group groups[] = {
            {SenderEntity::entityName(), ListNode::Kind::Sender, QStringLiteral("sender == %@")},
            {CategoryEntity::entityName(), ListNode::Kind::Category, QStringLiteral("category == %@")},
            {TagEntity::entityName(), ListNode::Kind::Tag, QStringLiteral("%@ IN tags")},
        };
        for (const Group &group : groups) {
            const auto found = qv::fetch(context, group.entity, pred(QStringLiteral("uid == %@"), {uid}));
            // A failed fetch and an empty one both move on to the next kind.
            if (!found || found->isEmpty())
                continue;
            QVManagedObject *entity = found->first();
            node.kind = group.kind;
            node.objectID = entity->objectID();
            // The node's documents are those referring to the found entity itself, and it must
            // also be live.
            node.predicate = live(group.format, {QVariant::fromValue(entity->objectRef())});
            return node;
        }
        // No kind holds the uid, so there is no node.
        if (why)
            *why = QStringLiteral("no node %1").arg(uid);
        return std::nullopt;
    }
    return node;
}

} // namespace ListNodeResolver
