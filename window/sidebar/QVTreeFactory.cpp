/*
 * Builds the sidebar's tree of nodes from a library's store and counts the badges those nodes
 * show. Options come from the user defaults and the library's settings. generateContent builds the
 * fixed filter nodes, the journal of years and periods, and the contact, category and tag groups,
 * each node holding a predicate, an optional badge predicate and a sorting. Badge counting runs in
 * three steps. badgeRequests reduces the tree to one request per distinct badge predicate.
 * countBadges answers those requests off the main thread, in parallel lanes, sharing grouped scans
 * between nodes. updateBadgeCounts and updateBadgesForNodes then cache the answers on the main
 * thread and write them onto the nodes.
 */
#include "window/sidebar/QVTreeFactory.h"

#include "window/sidebar/QVDragDestinationTreeObject.h"

#include "app/QVGlobal.h"

#include "model/BaseEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/PeriodPredicate.h"
#include "model/QVOrdaloLibrary.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/predicate/ObjectRef.h"
#include "platform/store/QVManagedObjectContext.h"

#include "kit/Assert.h"
#include "kit/Coercion.h"
#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

namespace {

QVPredicate parsed(const QString &format, const QVariantList &arguments = {})
{
    // A format that fails to parse trips the assertion; without assertions it becomes the false
    // predicate, so the node matches no document.
    auto predicate = QVPredicate::parse(format, arguments);
    QVAssert(predicate.has_value());
    return predicate ? *predicate : QVPredicate::falsePredicate();
}

QString title(const char *key)
{
    // The unassigned and undated nodes have keys for titles; their English text stands in for a missing entry.
    static const QHash<QString, QString> s_english{{QStringLiteral("no-provider"), QStringLiteral("No Contact")},
                                                   {QStringLiteral("no-category"), QStringLiteral("No Category")},
                                                   {QStringLiteral("no-tags"), QStringLiteral("No Tags")},
                                                   {QStringLiteral("no-date"), QStringLiteral("No Date")}};
    const QString text = QString::fromLatin1(key);
    const QString translated = qv::localizeWithPrefix(text, QStringLiteral("QVTreeFactory"));
    // A translation equal to the key means no entry exists. For example, an untranslated "no-tags"
    // shows "No Tags", while an untranslated "Trash" stays "Trash".
    return translated == text ? s_english.value(text, text) : translated;
}

qint64 localMs(int year, int month)
{
    // Months beyond 12 roll into the next year, as the period predicates do.
    const QDate first = QDate(year, 1, 1).addMonths(month - 1);
    // Local midnight as milliseconds since the epoch, the same scale countBadges uses for grouped
    // date values. localMs(2023, 13) equals localMs(2024, 1).
    return QDateTime(first, QTime(0, 0)).toMSecsSinceEpoch();
}

// The badge predicate of a node that counts only its unconfirmed documents, and only while they are shown.
std::optional<QVPredicate> inboxBadge(const QVPredicate &predicate, const QVTreeFactory::Options &options)
{
    // Returning nullopt leaves the node without a badge predicate, and the callers then set no
    // BadgeGroup either.
    if (!options.showUnconfirmed)
        return std::nullopt;
    return qv::andPredicate(predicate, QVTreeFactory::unconfirmedPredicate());
}

// The step timings at the verbose level.
class StepTimer {
public:
    // Both timers start together. Only the step timer restarts, so each log line shows that step's
    // seconds and the running total.
    StepTimer()
    {
        m_total.start();
        m_step.start();
        QVLogVerbose(QStringLiteral("Timer --- Reset"));
    }
    void step(const char *name)
    {
        QVLogVerbose(QStringLiteral("Timer [%1s of %2s] %3")
                         .arg(double(m_step.nsecsElapsed()) / 1e9, 0, 'f', 4)
                         .arg(double(m_total.nsecsElapsed()) / 1e9, 0, 'f', 4)
                         .arg(QString::fromLatin1(name)));
        m_step.restart();
    }

private:
    QElapsedTimer m_total;
    QElapsedTimer m_step;
};

// T is the node subclass to create; the predicate and the badge predicate are moved into the node.
template <class T>
std::shared_ptr<T> makeNode(const QString &uid, const QString &text, const QString &image,
                            std::optional<QVPredicate> predicate, std::optional<QVPredicate> badge,
                            const QList<QVSortDescriptor> &sorting)
{
    auto node = QVTreeObject::nodeWithTitle<T>(text);
    node->setUid(uid);
    node->setImageName(image);
    node->setPredicate(std::move(predicate));
    node->setBadgePredicate(std::move(badge));
    node->setSorting(sorting);
    return node;
}

} // namespace

QVTreeFactory::QVTreeFactory(QObject *parent) : QVOrdaloUtil(parent) {}

QVTreeFactory::~QVTreeFactory()
{
    releaseLibrary();
}

QVPredicate QVTreeFactory::livePredicate()
{
    // Parsed once on first use (a thread-safe static) and copied out on each call. It matches
    // documents whose archived flag is unset or false.
    static const QVPredicate s = parsed(QStringLiteral("(archived == nil OR archived == false)"));
    return s;
}

QVPredicate QVTreeFactory::unconfirmedPredicate()
{
    // The live predicate narrowed to documents whose confirmed flag is unset or false. Every
    // BadgeGroup built in generateContent uses it as its base.
    static const QVPredicate s =
        parsed(QStringLiteral("(archived == nil OR archived == false) AND (confirmed == nil OR confirmed == false)"));
    return s;
}

QVPredicate QVTreeFactory::trashedPredicate()
{
    static const QVPredicate s = parsed(QStringLiteral("archived == true"));
    return s;
}

// Boolean keys go through the table. Note the mixed case of the keys: "ShowUnconfirmed" but
// "showPayment". Returns false for an unknown key so the caller can tell it was ignored.
bool QVTreeFactory::Options::set(const QString &key, const QVariant &value)
{
    const QHash<QString, bool *> flags{{QStringLiteral("showPayment"), &showPayment},
                                       {QStringLiteral("showSender"), &showSender},
                                       {QStringLiteral("showCategory"), &showCategory},
                                       {QStringLiteral("showTags"), &showTags},
                                       {QStringLiteral("ShowUnconfirmed"), &showUnconfirmed},
                                       {QStringLiteral("PaymentDateSignificant"), &paymentDateSignificant},
                                       {QStringLiteral("ShowArchived"), &showArchived}};
    if (bool *flag = flags.value(key)) {
        *flag = qv::toBool(value);
        return true;
    }
    if (key == QLatin1String("JournalViewPerYear")) {
        journalViewPerYear = normalizedJournalViewPerYear(qv::toInt(value));
        return true;
    }
    if (key == QLatin1String("recentImportDate")) {
        recentImportDate = value.toDateTime();
        return true;
    }
    return false;
}

// Six flags come from the user defaults. Archived display, months per period and the stored
// recent-import date come only when the library has settings; otherwise those fields keep their
// defaults.
QVTreeFactory::Options QVTreeFactory::optionsFor(QVOrdaloLibrary *library)
{
    Options options;
    const auto &defaults = QVUserDefaults::standardUserDefaults();
    for (const char *key :
         {"showPayment", "showSender", "showCategory", "showTags", "ShowUnconfirmed", "PaymentDateSignificant"})
        options.set(QString::fromLatin1(key), defaults.boolForKey(QString::fromLatin1(key)));
    if (library && library->settings()) {
        const auto *settings = library->settings();
        options.showArchived = qv::toBool(settings->objectForKey(QStringLiteral("ShowArchived")));
        options.journalViewPerYear =
            normalizedJournalViewPerYear(qv::toInt(settings->objectForKey(QStringLiteral("JournalViewPerYear"))));
        options.recentImportDate = settings->objectForKey(QStringLiteral("recentImportDate")).toDateTime();
    }
    options.periodNames = QVGlobal::sharedObject()->datePeriodNames();
    return options;
}

QVTreeFactory::Options QVTreeFactory::currentOptions() const
{
    // The factory's own months per period overrides the stored setting, so a value chosen with
    // setJournalViewPerYear wins.
    Options options = optionsFor(ordaloLibrary());
    options.journalViewPerYear = m_journalViewPerYear;
    return options;
}

QVOrdaloLibrary *QVTreeFactory::ordaloLibrary() const
{
    return qobject_cast<QVOrdaloLibrary *>(library());
}

int QVTreeFactory::normalizedJournalViewPerYear(qint64 months)
{
    // Only 3, 4 or 6 months per period are kept; anything else becomes 1 (monthly). For example 5,
    // 12, 0 or -3 all give 1.
    return months == 3 || months == 4 || months == 6 ? int(months) : 1;
}

// Normalises the value, writes it to the library settings and synchronises them when a library
// with settings exists, then emits the change. Without a library only the in-memory value changes.
void QVTreeFactory::setJournalViewPerYear(qint64 months)
{
    m_journalViewPerYear = normalizedJournalViewPerYear(months);
    if (auto *lib = ordaloLibrary(); lib && lib->settings()) {
        lib->settings()->setObjectForKey(qlonglong(m_journalViewPerYear), QStringLiteral("JournalViewPerYear"));
        lib->settings()->synchronize();
    }
    emit journalViewPerYearChanged();
}

// Picks the later of two dates: one day before the creation of the document with the newest import
// group date, and the stored recent-import date. For example, a newest import created on 10 March
// at 14:00 gives 9 March at 14:00; a stored 9 March at 20:00 then wins.
QDateTime QVTreeFactory::recentDate(QVManagedObjectContext &context, const Options &options)
{
    QDateTime newest;
    // Only imported documents: those without an import date all tie for the top and were sorted in full to pick
    // one (a quarter of a second at 100,000 documents, on the main thread with the first tree).
    static const QVPredicate imported =
        qv::andPredicate(livePredicate(), parsed(QStringLiteral("importGroupDate != nil")));
    const auto latest = qv::fetch(context, QStringLiteral("DocumentEntity"), [](QVFetchRequest &request) {
        request.predicate = imported;
        request.sortDescriptors = {QVSortDescriptor::by(QStringLiteral("importGroupDate"), false)};
        request.fetchLimit = 1;
    });
    if (latest && !latest->isEmpty()) {
        const QDateTime created = latest->first()->value(QStringLiteral("dateCreated")).toDateTime();
        // A document with no valid creation date leaves the date from the store invalid, so only
        // the stored date can apply.
        if (created.isValid())
            newest = created.addDays(-1);
    }
    const QDateTime &stored = options.recentImportDate;
    if (newest.isValid() && stored.isValid())
        return stored > newest ? stored : newest;
    if (newest.isValid())
        return newest;
    if (stored.isValid())
        return stored;
    // With neither date available, the cut-off is midnight at the start of the options' current
    // day.
    return QDateTime(options.now.date(), QTime(0, 0));
}

// Without a library or context, the previous tree is returned unchanged. Otherwise the tree is
// rebuilt, its entities are bound in the main context, and the result is cached in m_nodes.
QVTreeNodes QVTreeFactory::generateContent()
{
    QVAssertMainThread();
    auto *lib = ordaloLibrary();
    if (!lib || !lib->moc())
        return m_nodes;
    m_nodes = generateContent(*lib->moc(), currentOptions());
    resolveEntities(m_nodes, *lib->moc());
    return m_nodes;
}

// Top-level order: All, Unconfirmed, Not Paid (optional), Starred, Without Attachment, Recent
// Imports, Trash, then the Journal group, and the Contacts, Categories and Tags groups when their
// options are on. Any context may be passed, which lets the worker-thread variant build the tree
// off the main thread.
QVTreeNodes QVTreeFactory::generateContent(QVManagedObjectContext &context, const Options &options)
{
    StepTimer timer;
    // K is the significant date attribute. It fills each %K and serves as the grouping key of the
    // journal badges.
    const QString K = options.paymentDateSignificant ? QStringLiteral("paymentDate") : QStringLiteral("date");
    const QVPredicate live = livePredicate();
    const QVPredicate unconfirmed = unconfirmedPredicate();
    const QVPredicate dated = parsed(QStringLiteral("(archived == nil OR archived == false) AND %K != nil"), {K});
    // The undated predicate also skips documents whose busy flag is set.
    const QVPredicate undated = parsed(
        QStringLiteral("(archived == nil OR archived == false) AND %K == nil AND (busy == nil OR busy == false)"), {K});
    const QList<QVSortDescriptor> byDate{QVSortDescriptor::by(QStringLiteral("date"))};
    const QList<QVSortDescriptor> byUpdated{QVSortDescriptor::by(QStringLiteral("dateUpdated"), false)};
    const QList<QVSortDescriptor> byCreated{QVSortDescriptor::by(QStringLiteral("dateCreated"), false)};
    auto liveAnd = [&](const QString &format, const QVariantList &arguments = {}) {
        return qv::andPredicate(live, parsed(format, arguments));
    };

    QVTreeNodes nodes;
    // All carries no badge predicate, so it never shows a count.
    nodes.append(makeNode<QVTreeObject>(QStringLiteral("all"), title("All"), QStringLiteral("HomeTemplate"), live,
                                        std::nullopt, byDate));
    timer.step("All");
    nodes.append(makeNode<QVTreeObject>(QStringLiteral("filter/inbox"), title("Unconfirmed"),
                                        QStringLiteral("UnconfirmedTemplate"), unconfirmed, unconfirmed, byCreated));
    timer.step("Unconfirmed");
    if (options.showPayment) {
        const auto p = liveAnd(QStringLiteral("paymentDate == nil"));
        nodes.append(makeNode<QVTreeObject>(QStringLiteral("filter/notpaid"), title("Not Paid"),
                                            QStringLiteral("UnpaidTemplate"), p, p, byCreated));
    }
    // This step is logged even when Not Paid is skipped; it then measures next to nothing.
    timer.step("Not Paid");
    {
        // Starred matches live documents whose inbox attribute is true.
        const auto p = liveAnd(QStringLiteral("inbox == TRUE"));
        nodes.append(makeNode<QVStarTreeObject>(QStringLiteral("filter/starred"), title("Starred"),
                                                QStringLiteral("StarTemplate"), p, p, byCreated));
    }
    timer.step("Stars");
    {
        const auto p = liveAnd(QStringLiteral("documentFile == nil"));
        nodes.append(makeNode<QVTreeObject>(QStringLiteral("filter/empty"), title("Without Attachment"),
                                            QStringLiteral("EmptyTemplate"), p, p, byCreated));
    }
    timer.step("Empty");
    {
        const QDateTime recent = recentDate(context, options);
        const auto p = liveAnd(QStringLiteral("importGroupDate >= %@"), {recent});
        auto node = makeNode<QVImportTreeObject>(QStringLiteral("filter/recent"), title("Recent Imports"),
                                                 QStringLiteral("RecentTemplate"), p, p, byCreated);
        // The recent node's date string is midnight of the current day in ISO form, separate from
        // the predicate's cut-off.
        node->setDateString(QDateTime(options.now.date(), QTime(0, 0)).toString(Qt::ISODate));
        nodes.append(node);
    }
    timer.step("Recent Imports");
    {
        auto trash =
            makeNode<QVTrashTreeObject>(QStringLiteral("journal/trash"), title("Trash"),
                                        QStringLiteral("TrashTemplate"), trashedPredicate(), std::nullopt, byUpdated);
        // Trash has no badge, sorts by dateUpdated with the newest first, and is the only node
        // flagged as trash.
        trash->setTrash(true);
        nodes.append(trash);
    }
    timer.step("Trash");

    // Group headers carry no predicate. They are appended at the top level and returned so
    // children can be added to them.
    auto group = [&](const QString &uid, const char *key) {
        auto node = QVTreeObject::nodeWithTitle<QVGroupTreeObject>(title(key));
        node->setUid(uid);
        node->setSourceGroup(true);
        nodes.append(node);
        return node;
    };

    // Journal: the distinct years of the significant dates, newest first, with their periods.
    auto journal = group(QStringLiteral("journal"), "Journal");
    {
        std::set<int> years;
        // Grouping by K returns each distinct date value once. The std::set reduces these to
        // distinct local years in ascending order, and the reverse loop below turns that into
        // newest first.
        if (const auto days = context.countGrouped(QVFetchRequest(QStringLiteral("DocumentEntity"), dated), K)) {
            for (const auto &[value, n] : *days)
                if (value.toDateTime().isValid())
                    years.insert(value.toDateTime().toLocalTime().date().year());
        }
        const int n = options.journalViewPerYear;
        // The period names are looked up by the number of months per period; when there are too
        // few names, the period number is used instead.
        const QStringList names = options.periodNames.value(n);
        for (auto it = years.rbegin(); it != years.rend(); ++it) {
            const int year = *it;
            const auto p = qv::andPredicate(live, qv::predicateWithYear(year, 1, 12, K));
            auto yearNode =
                makeNode<QVJournalTreeObject>(QStringLiteral("journal/%1").arg(year), QString::number(year),
                                              QStringLiteral("FolderTemplate"), p, inboxBadge(p, options), byDate);
            if (yearNode->badgePredicate())
                yearNode->setBadgeGroup(
                    BadgeGroup{K, unconfirmed, std::nullopt, localMs(year, 1), localMs(year + 1, 1), true});
            // Periods start at month n*period+1, and the loop stops once (period+1)*n reaches 12.
            // With n=3 that gives months 1, 4, 7 and 10, with uids journal/2024/1 to
            // journal/2024/4; n=1 gives twelve periods.
            for (int period = 0;; ++period) {
                const int month = n * period + 1;
                const auto pp = qv::andPredicate(live, qv::predicateWithYear(year, month, n, K));
                auto periodNode = makeNode<QVJournalTreeObject>(
                    QStringLiteral("journal/%1/%2").arg(year).arg(period + 1),
                    period < names.size() ? names.at(period) : QString::number(period + 1),
                    QStringLiteral("FolderTemplate"), pp, inboxBadge(pp, options), byDate);
                if (periodNode->badgePredicate())
                    periodNode->setBadgeGroup(
                        BadgeGroup{K, unconfirmed, std::nullopt, localMs(year, month), localMs(year, month + n), true});
                yearNode->addChild(periodNode);
                if ((period + 1) * n >= 12)
                    break;
            }
            journal->addChild(yearNode);
        }
        // The undated node appears when the store has no dated years at all or when any undated
        // document exists, so an empty library still shows one journal child.
        if (years.empty() || qv::hasAny(context, QStringLiteral("DocumentEntity"), undated))
            journal->addChild(makeNode<QVTreeObject>(QStringLiteral("journal/others"), title("no-date"),
                                                     QStringLiteral("FolderTemplate"), undated, std::nullopt, byDate));
    }
    timer.step("Journal");

    // Contacts, categories, tags: one node per object by title, then the unassigned node.
    auto entities = [&](const QString &groupUid, const char *groupKey, const QString &entityName,
                        const QString &relation, auto makeKind, const QString &image, const QString &unassignedUid,
                        const char *unassignedKey, const QString &unassignedFormat) {
        auto header = group(groupUid, groupKey);
        const auto objects = qv::fetch(context, entityName, [&](QVFetchRequest &request) {
            if (options.showArchived)
                request.predicate = live;
            request.sortDescriptors = {QVSortDescriptor::localized(QStringLiteral("title"))};
        });
        // Tags is a to-many relation and uses IN; the other relations compare the relation
        // attribute to the object's reference.
        const bool toMany = relation == QLatin1String("tags");
        for (QVManagedObject *object : objects.value_or(QList<QVManagedObject *>{})) {
            // The predicate argument refers to the object by entity name and primary key.
            const QVariant ref = QVariant::fromValue(ObjectRef(entityName, object->objectID().pk()));
            const auto p = toMany ? qv::andPredicate(live, parsed(QStringLiteral("%@ IN tags"), {ref}))
                                  : qv::andPredicate(live, parsed(QStringLiteral("%K == %@"), {relation, ref}));
            // The node keeps only the object's identifier. The entity itself is bound later, on
            // the main thread, by resolveEntities.
            auto node = makeKind(qv::toString(object->value(QStringLiteral("title"))));
            node->setUid(qv::toString(object->value(QStringLiteral("uid"))));
            if (!image.isEmpty())
                node->setImageName(image);
            node->setPredicate(p);
            node->setBadgePredicate(inboxBadge(p, options));
            if (node->badgePredicate())
                node->setBadgeGroup(BadgeGroup{relation, unconfirmed, object->objectID().pk(), 0, 0, false});
            node->setEditable(true);
            node->setObjectID(object->objectID());
            node->setEntityArchived(qv::toBool(object->value(QStringLiteral("archived"))));
            node->setEntityNotes(qv::toString(object->value(QStringLiteral("notes"))));
            header->addChild(node);
        }
        // The unassigned node's BadgeGroup has no value, so its badge takes the scan's count of
        // null values.
        const auto p = qv::andPredicate(live, parsed(unassignedFormat));
        auto unassigned = makeKind(title(unassignedKey));
        unassigned->setUid(unassignedUid);
        if (!image.isEmpty())
            unassigned->setImageName(image);
        unassigned->setPredicate(p);
        unassigned->setBadgePredicate(inboxBadge(p, options));
        if (unassigned->badgePredicate())
            unassigned->setBadgeGroup(BadgeGroup{relation, unconfirmed, std::nullopt, 0, 0, false});
        header->addChild(unassigned);
    };
    if (options.showSender)
        entities(
            QStringLiteral("senders"), "Contacts", QStringLiteral("SenderEntity"), QStringLiteral("sender"),
            [](const QString &t) { return QVTreeObject::nodeWithTitle<QVSenderTreeObject>(t); },
            QStringLiteral("ProviderTemplate"), QStringLiteral("senders/unassigned"), "no-provider",
            QStringLiteral("sender == nil"));
    timer.step("Contacts");
    // Categories pass no image, so their nodes keep whatever nodeWithTitle gives them.
    if (options.showCategory)
        entities(
            QStringLiteral("categories"), "Categories", QStringLiteral("CategoryEntity"), QStringLiteral("category"),
            [](const QString &t) { return QVTreeObject::nodeWithTitle<QVCategoryTreeObject>(t); }, QString(),
            QStringLiteral("category/unassigned"), "no-category", QStringLiteral("category == nil"));
    timer.step("Categories");
    if (options.showTags)
        entities(
            QStringLiteral("tags"), "Tags", QStringLiteral("TagEntity"), QStringLiteral("tags"),
            [](const QString &t) { return QVTreeObject::nodeWithTitle<QVTagTreeObject>(t); },
            QStringLiteral("TagTemplate"), QStringLiteral("tags/unassigned"), "no-tags",
            QStringLiteral("tags.@count == 0"));
    timer.step("Tags");
    return nodes;
}

// Walks the tree depth first and keeps one request per distinct badge-predicate text; the first
// node seen with that text supplies the group. Texts shorter than two characters are skipped, and
// updateBadgeCounts and updateBadgesForNodes skip them too.
QList<QVTreeFactory::BadgeRequest> QVTreeFactory::badgeRequests(const QVTreeNodes &nodes)
{
    QList<BadgeRequest> requests;
    QSet<QString> seen;
    std::function<void(const QVTreeNodes &)> walk = [&](const QVTreeNodes &list) {
        for (const QVTreeObjectPtr &node : list) {
            if (node->badgePredicate()) {
                const QString key = node->badgePredicate()->toString();
                if (key.size() >= 2 && !seen.contains(key)) {
                    seen.insert(key);
                    requests.append({key, *node->badgePredicate(), node->badgeGroup()});
                }
            }
            walk(node->children());
        }
    };
    walk(nodes);
    return requests;
}

// Must run off the main thread. The cancelled callback is checked before each job; once it reports
// true, the result holds only what was counted until then.
QHash<QString, qint64> QVTreeFactory::countBadges(const QList<BadgeRequest> &requests, QVManagedObjectContext &context,
                                                  const std::function<bool()> &cancelled)
{
    QVAssertNotMainThread();
    // The distinct queries of the pass: one scan per base predicate, grouped by every key its nodes need (each
    // node takes its share of its key's groups), and one count per other badge.
    struct Job {
        QString id;
        const BadgeRequest *plain = nullptr; // a badge of its own
        QVPredicate base;                    // else: the base of a grouped scan
        QStringList keys;
    };
    struct Groups {
        QHash<qint64, qint64> byPk;
        qint64 none = 0;
        std::vector<std::pair<qint64, qint64>> byDate; // (ms, count), sorted
    };
    // Each grouped request's scan, named once (a predicate's text is not cheap, and the nodes are many).
    std::vector<QString> scanOf(size_t(requests.size()));
    QList<Job> jobs;
    QHash<QString, qsizetype> planned;
    for (qsizetype r = 0; r < requests.size(); ++r) {
        const BadgeRequest &request = requests[r];
        if (!request.group) {
            if (!planned.contains(request.key)) {
                planned.insert(request.key, jobs.size());
                jobs.append({request.key, &request, {}, {}});
            }
            continue;
        }
        // The leading newline keeps grouped job ids apart from plain predicate keys in the planned
        // table.
        const QString base = QStringLiteral("\n") + request.group->base.toString();
        scanOf[size_t(r)] = request.group->key + base;
        if (!planned.contains(base)) {
            planned.insert(base, jobs.size());
            jobs.append({base, nullptr, request.group->base, {}});
        }
        // Keys collect per base. In trees from generateContent every group shares the unconfirmed
        // base, so a single scan grouped by K, sender, category and tags serves all those badges.
        QStringList &keys = jobs[planned.value(base)].keys;
        if (!keys.contains(request.group->key))
            keys.append(request.group->key);
    }
    // The grouped scans take longest: started first, the short counts fill the remaining lanes around them.
    std::stable_partition(jobs.begin(), jobs.end(), [](const Job &job) { return !job.plain; });

    QMutex lock;
    QHash<QString, qint64> plain;
    QHash<QString, Groups> scans;
    // Lanes take jobs by incrementing the shared index. Once any lane sees cancellation, every
    // lane stops at its next job; a job already running still finishes.
    std::atomic<qsizetype> next = 0;
    std::atomic<bool> stopped = false;
    auto run = [&](QVManagedObjectContext &own) {
        for (qsizetype i = next++; i < jobs.size(); i = next++) {
            if (stopped || (cancelled && cancelled())) {
                stopped = true;
                return;
            }
            const Job &job = jobs[i];
            if (job.plain) {
                const qint64 n = qv::count(own, QStringLiteral("DocumentEntity"), job.plain->predicate);
                QMutexLocker locked(&lock);
                plain.insert(job.id, n);
                continue;
            }
            QVError error;
            // On failure the error is logged, but empty groups are still stored for each key, so
            // those badges come out as 0 rather than missing.
            const auto perKey =
                own.countGrouped(QVFetchRequest(QStringLiteral("DocumentEntity"), job.base), job.keys, &error);
            if (!perKey)
                QVLogError(QStringLiteral("Badge count failed: %1").arg(error.toString()));
            QHash<QString, Groups> counted;
            for (qsizetype k = 0; k < job.keys.size(); ++k) {
                Groups &groups = counted[job.keys[k] + job.id];
                for (const auto &[value, n] : perKey ? (*perKey)[k] : QList<QPair<QVariant, qint64>>{}) {
                    // Null values feed the unassigned count, date values feed the ms-sorted list,
                    // and anything else is treated as a primary key.
                    if (!value.isValid() || value.isNull())
                        groups.none += n;
                    else if (value.typeId() == QMetaType::QDateTime)
                        groups.byDate.emplace_back(value.toDateTime().toMSecsSinceEpoch(), n);
                    else
                        groups.byPk[value.toLongLong()] += n;
                }
                // Sorted so the date-range lookup below can use lower_bound.
                std::sort(groups.byDate.begin(), groups.byDate.end());
            }
            QMutexLocker locked(&lock);
            // Inserting one hash into another merges this job's groups under the lock.
            scans.insert(counted);
        }
    };
    // The queries run side by side, each lane with a read context of its own (and so its own read connection):
    // the pass takes about as long as its longest scan.
    const int lanes =
        int(std::min<qsizetype>(std::max(1, std::min(kBadgeLanes, QThread::idealThreadCount())), jobs.size()));
    std::vector<std::thread> helpers;
    for (int i = 1; i < lanes; ++i)
        helpers.emplace_back([&] {
            // Each helper lane reads through its own private context made from the given one; the
            // calling thread uses the given context as its lane.
            auto own = qv::privateMOC(context);
            run(*own);
        });
    // The joins must finish before the results are read, since the lanes capture the shared state
    // by reference.
    run(context);
    for (std::thread &helper : helpers)
        helper.join();

    // Stopped early: what was counted so far.
    QHash<QString, qint64> counts;
    for (qsizetype r = 0; r < requests.size(); ++r) {
        const BadgeRequest &request = requests[r];
        if (!request.group) {
            if (plain.contains(request.key))
                counts.insert(request.key, plain.value(request.key));
            continue;
        }
        const BadgeGroup &group = *request.group;
        const auto scan = scans.constFind(scanOf[size_t(r)]);
        // A scan with no entry never ran because of cancellation, so its badges are left out
        // instead of being counted as 0.
        if (scan == scans.constEnd())
            continue;
        qint64 n = 0;
        if (group.isDateRange) {
            // Sums the groups with fromMs <= ms < toMs; lower_bound on (fromMs, 0) finds the first
            // date at or after the start.
            auto it =
                std::lower_bound(scan->byDate.begin(), scan->byDate.end(), std::make_pair(group.fromMs, qint64(0)));
            for (; it != scan->byDate.end() && it->first < group.toMs; ++it)
                n += it->second;
        } else {
            // A primary key missing from the scan counts as 0; a group with no value takes the
            // null count.
            n = group.value ? scan->byPk.value(*group.value) : scan->none;
        }
        counts.insert(request.key, n);
    }
    return counts;
}

// Runs the count on one new thread with a private context and waits for it, so a main-thread
// caller blocks while it satisfies countBadges' thread check.
QHash<QString, qint64> QVTreeFactory::countBadgesOnWorkerThread(const QList<BadgeRequest> &requests,
                                                                QVManagedObjectContext &main)
{
    QHash<QString, qint64> counts;
    std::thread worker([&] {
        auto context = qv::privateMOC(main);
        counts = countBadges(requests, *context);
    });
    worker.join();
    return counts;
}

QVTreeNodes QVTreeFactory::generateContentOnWorkerThread(QVManagedObjectContext &main, const Options &options)
{
    QVTreeNodes nodes;
    std::thread worker([&] {
        auto context = qv::privateMOC(main);
        nodes = generateContent(*context, options);
    });
    worker.join();
    // Entities are bound only after the join, in the main context the caller passed.
    resolveEntities(nodes, main);
    return nodes;
}

// Counts each request's predicate in turn on the given context, with no grouping and no thread
// check.
QHash<QString, qint64> QVTreeFactory::countBadgesOneByOne(const QList<BadgeRequest> &requests,
                                                          QVManagedObjectContext &context)
{
    QHash<QString, qint64> counts;
    for (const BadgeRequest &request : requests)
        counts.insert(request.key, qv::count(context, QStringLiteral("DocumentEntity"), request.predicate));
    return counts;
}

// A count below 1 removes the key, so a zero shows no badge; keys absent from counts keep their
// earlier value.
void QVTreeFactory::updateBadgeCounts(const QHash<QString, qint64> &counts)
{
    QVAssertMainThread();
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        if (it.key().size() < 2)
            continue;
        if (it.value() < 1)
            m_badgeCounts.remove(it.key());
        else
            m_badgeCounts.insert(it.key(), it.value());
    }
}

// Each node's badge is its cached count, or empty when none is cached. Badge texts shorter than
// two characters leave the badge untouched, while every node's count is reset to -1.
void QVTreeFactory::updateBadgesForNodes(const QVTreeNodes &nodes) const
{
    for (const QVTreeObjectPtr &node : nodes) {
        if (node->badgePredicate()) {
            const QString key = node->badgePredicate()->toString();
            if (key.size() >= 2) {
                const auto it = m_badgeCounts.constFind(key);
                node->setBadge(it == m_badgeCounts.constEnd() ? QString() : QString::number(it.value()));
            }
        }
        node->setCount(-1);
        updateBadgesForNodes(node->children());
    }
}

void QVTreeFactory::resolveEntities(const QVTreeNodes &nodes, QVManagedObjectContext &moc)
{
    // Binds nodes that have a valid object identifier to that object in the given context; an
    // object that is not a BaseEntity gives a null entity.
    QVAssertMainThread();
    for (const QVTreeObjectPtr &node : nodes) {
        if (node->objectID().isValid())
            node->setEntity(dynamic_cast<BaseEntity *>(moc.existingObject(node->objectID())));
        resolveEntities(node->children(), moc);
    }
}
