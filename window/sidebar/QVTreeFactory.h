#pragma once
// Builds the library window's sidebar: the fixed filter nodes, the trash, the journal by year and period, and a
// node per contact, category and tag with their "unassigned" nodes, each with its identifier, title, icon,
// document predicate, order and badge predicate; and counts the badges.
//
// Threads. The options of a build (user defaults and library settings) are captured on the main thread; the
// build itself reads through whatever context it is given (a work context of the render lane, with a read
// connection of its own), so nodes carry store identifiers and the main thread resolves their entities when it
// applies them. A badge pass is captured on the main thread as (key, predicate) requests, counted off the main
// thread with grouped queries (one scan per group key instead of one query per node) and returned by value;
// the main thread merges the counts into `badgeCounts` and writes them into the nodes.

#include "window/sidebar/QVTreeObject.h"

#include "model/QVOrdaloUtil.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QStringList>

class QVManagedObjectContext;
class QVOrdaloLibrary;

class QVTreeFactory : public QVOrdaloUtil {
    Q_OBJECT
public:
    explicit QVTreeFactory(QObject *parent = nullptr);
    ~QVTreeFactory() override;

    // Everything a build reads besides the store.
    struct Options {
        bool showPayment = true;
        bool showSender = true;
        bool showCategory = true;
        bool showTags = true;
        bool showUnconfirmed = false;
        bool paymentDateSignificant = false;
        bool showArchived = false;
        int journalViewPerYear = 1;
        QDateTime recentImportDate;
        QMap<int, QStringList> periodNames;
        QDateTime now = QDateTime::currentDateTime();
        // Sets one option by its user-default or library-setting key; false for a key no build reads.
        bool set(const QString &key, const QVariant &value);
    };
    // The options as the user defaults and the library's settings say now (main thread); the factory's own
    // journal period wins over the setting.
    Options currentOptions() const;
    static Options optionsFor(QVOrdaloLibrary *library);

    int journalViewPerYear() const { return m_journalViewPerYear; }
    // Keeps 3, 4 and 6, turns anything else into 1, and writes it into the library's settings at once.
    void setJournalViewPerYear(qint64 months);
    static int normalizedJournalViewPerYear(qint64 months);

    // The tree of the library as the context sees it; any thread owning the context.
    static QVTreeNodes generateContent(QVManagedObjectContext &context, const Options &options);
    // The same on the main thread with the main context; keeps the result as `nodes`.
    QVTreeNodes generateContent();
    const QVTreeNodes &nodes() const { return m_nodes; }

    // The recent-imports date: the day before the newest import, or the library setting when later, else
    // the start of today.
    static QDateTime recentDate(QVManagedObjectContext &context, const Options &options);

    // One badge to count: the text form of its predicate is the key.
    struct BadgeRequest {
        QString key;
        QVPredicate predicate;
        std::optional<BadgeGroup> group;
    };
    // The distinct badges of the tree (main thread).
    static QList<BadgeRequest> badgeRequests(const QVTreeNodes &nodes);
    // Counts them in the context (off the main thread): grouped where the nodes allow it, one count otherwise,
    // the queries side by side on up to kBadgeLanes threads. Stops early, answering what it has, when
    // `cancelled` (asked from each of those threads) says so.
    static constexpr int kBadgeLanes = 2;
    static QHash<QString, qint64> countBadges(const QList<BadgeRequest> &requests, QVManagedObjectContext &context,
                                              const std::function<bool()> &cancelled = {});
    // A pass as the badge lane runs it: on a thread of its own with a work context of `main`, waited for. For
    // tools, tests and benchmarks; the window never waits for a pass.
    static QHash<QString, qint64> countBadgesOnWorkerThread(const QList<BadgeRequest> &requests,
                                                            QVManagedObjectContext &main);
    // The tree built the same way, on a thread of its own, with its entities resolved in `main` afterwards.
    static QVTreeNodes generateContentOnWorkerThread(QVManagedObjectContext &main, const Options &options);
    // Every request counted one by one (the reference the grouped pass is checked against).
    static QHash<QString, qint64> countBadgesOneByOne(const QList<BadgeRequest> &requests,
                                                      QVManagedObjectContext &context);
    // Merges counted badges (main thread): a count below 1 removes its key.
    void updateBadgeCounts(const QHash<QString, qint64> &counts);
    const QHash<QString, qint64> &badgeCounts() const { return m_badgeCounts; }
    // Writes the stored counts into the nodes' badges and sets every node's count (main thread).
    void updateBadgesForNodes(const QVTreeNodes &nodes) const;
    // Resolves each node's entity from its store identifier in the main context (main thread).
    static void resolveEntities(const QVTreeNodes &nodes, QVManagedObjectContext &moc);

    // The fixed predicates.
    static QVPredicate livePredicate();
    static QVPredicate unconfirmedPredicate();
    static QVPredicate trashedPredicate();

signals:
    void journalViewPerYearChanged();

private:
    QVOrdaloLibrary *ordaloLibrary() const;

    int m_journalViewPerYear = 1;
    QVTreeNodes m_nodes;
    QHash<QString, qint64> m_badgeCounts;
};
