#pragma once
// The spine of the library window: the sidebar's content and its two background lanes (one rebuilds the tree,
// one counts the badges, each at most one operation that is not cancelled), the one-second tick, the import
// progress, and the sidebar's commands (adding, renaming, archiving and deleting contacts, categories and tags,
// the journal period, the recent-imports list, the view mode, paste and the context menu).
//
// Threads. Both lanes read through work contexts of their own (read connections of the store), never the main
// context. What they need is captured on the main thread (build options; the (key, predicate) list of a badge
// pass) and their results come back by value; a generation number per lane keeps a late result from
// overwriting a newer one, and a closed window's pending results find nothing to apply.
//
// The centre and the right-hand pane. The view's layout has two hosts beside the sidebar:
// `destinationView()`, where the sidebar's tree controller puts what shows the selected node's documents (see
// QVTreeController: the document list registers "QVDocumentListViewController" and
// "QVDocumentTableViewController" with the class registry and gets the node as its represented object), and
// `rightPaneView()`, which the document list fills with the detail, the dashboard or a placeholder through
// `setRightPaneViewController()`. Until then both show a placeholder.

#include "window/sidebar/QVTreeObject.h"

#include "gui/widgets/QVActionRouter.h"
#include "gui/widgets/QVView.h"
#include "gui/widgets/QVViewController.h"

#include <QAbstractButton>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <memory>

class QMenu;
class QVOperationQueue;
class QVOutlineView;
class QVTreeController;
class QVTreeDataObserver;
class QVTreeFactory;
class DockBadge;

class QVMainViewController : public QVViewController, public QVMenuDelegate, public QVActionResponder {
    Q_OBJECT
public:
    // The user default of the sidebar's and the list's widths (the right-hand pane takes the rest).
    static inline const QString kSplitKey = QStringLiteral("LibraryWindowSplit");

    explicit QVMainViewController(QObject *parent = nullptr);
    ~QVMainViewController() override;

    QVTreeController *treeController() const { return m_treeController.get(); }
    QVTreeFactory *treeFactory() const { return m_treeFactory.get(); }
    const QVTreeNodes &treeContent() const { return m_treeContent; }
    QVOutlineView *treeView() const;
    QVView *destinationView() const;
    QVView *rightPaneView() const;
    // Hosts the controller in the right-hand pane (null: the placeholder again). Not owned.
    void setRightPaneViewController(QVViewController *controller);

    // The window's import progress bar and stop button (they live in its toolbar).
    void setProgressViews(QProgressBar *progressIndicator, QAbstractButton *progressStop);
    // The quiet text shown while the library's search index is being built (checked with the window's timer).
    void setSearchIndexStatusView(QWidget *status);
    QProgressBar *progressIndicator() const { return m_progressIndicator.data(); }
    QAbstractButton *progressStop() const { return m_progressStop.data(); }
    QAbstractButton *archivedButton() const;
    DockBadge *dockBadge() const { return m_dockBadge.get(); }

    // Requests: a rebuild (then a count) and a count; each cancels the lane's earlier request.
    void updateContentForce(bool force);
    void updateBadges();
    // Reselects the node of the identifier (the selected one's when empty), refreshing what is shown.
    void refreshDocumentsForUID(const QString &uid = {});

    bool needsBadgeUpdate() const { return m_needsBadgeUpdate; }
    bool isCancelled() const { return m_cancelled; }
    // Applied results so far (for tests and the bench): rebuilds that replaced the content, finished counts.
    int appliedRebuildCount() const { return m_appliedRebuilds; }
    int appliedBadgeCount() const { return m_appliedBadgeCounts; }
    bool lanesIdle() const;

    void startUITimer();
    void stopUITimer();
    void handleUITimer();
    void handleProgress(const QVariantMap &progress);

    // Commands.
    Q_INVOKABLE void doAddSender(QObject *sender = nullptr);
    Q_INVOKABLE void doAddCategory(QObject *sender = nullptr);
    Q_INVOKABLE void doAddTag(QObject *sender = nullptr);
    Q_INVOKABLE void doAddCollection(QObject *sender = nullptr);
    Q_INVOKABLE void doDelete(QObject *sender = nullptr);
    Q_INVOKABLE void doDeleteFromContextMenu(QObject *sender = nullptr);
    Q_INVOKABLE void doRenameFromMenu(QObject *sender = nullptr);
    Q_INVOKABLE void paste(QObject *sender = nullptr);
    Q_INVOKABLE void doUpdateViewMode(QObject *sender = nullptr);
    Q_INVOKABLE void doJournalView(QObject *sender = nullptr);
    Q_INVOKABLE void doEmptyTrash(QObject *sender = nullptr);
    Q_INVOKABLE void doResetRecentList(QObject *sender = nullptr);
    Q_INVOKABLE void doResetRecentList24h(QObject *sender = nullptr);
    Q_INVOKABLE void doToggleArchive(QObject *sender = nullptr);
    Q_INVOKABLE void doToggleArchiveVisibility(QObject *sender = nullptr);
    Q_INVOKABLE void doStopImport(QObject *sender = nullptr);
    Q_INVOKABLE bool validateUserInterfaceItem(QObject *item);
    bool canDelete() const;
    // Deletes the node's entity; asks first when the entity still has documents.
    void deleteItem(const QVTreeObjectPtr &node);

    // The sidebar's context menu for a click at the event's position (QVMenuDelegate).
    std::optional<QMenu *> menuForView(QWidget *view, QContextMenuEvent *event) override;
    // The same for a row (-1: no row), for the tests and the keyboard.
    QMenu *menuForRow(int row);
    QVTreeObjectPtr selectedNodeFromContextMenu() const { return m_selectedNodeFromContextMenu.lock(); }
    int selectedRowFromContextMenu() const { return m_selectedRowFromContextMenu; }

    // The standard "delete" command: the controller answers it only while the sidebar has the focus, so the
    // document list (earlier in the chain while it has the focus) deletes documents. Without an entity on the
    // selected node it says "This entry cannot be deleted!".
    void performDelete(QObject *sender = nullptr);
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, const QVariant &argument) override;
    bool validateUserInterfaceItem(const QString &action, QObject *item) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

private:
    struct LaneSource;
    void addObservers();
    void removeObservers();
    void applyContent(const QVTreeNodes &fresh, bool replace);
    void applyBadges(const QHash<QString, qint64> &counts, qint64 dockCount);
    void deleteEntity(BaseEntity *entity);
    void addEntity(const QString &entityName, bool collection);
    int journalTag(QObject *sender) const;
    bool sidebarHasFocus() const;

    std::unique_ptr<QVTreeController> m_treeController;
    std::unique_ptr<QVTreeFactory> m_treeFactory;
    std::unique_ptr<QVTreeDataObserver> m_treeDataObserver;
    std::unique_ptr<DockBadge> m_dockBadge;
    std::unique_ptr<QVOperationQueue> m_renderQueue;
    std::unique_ptr<QVOperationQueue> m_badgeQueue;
    std::shared_ptr<LaneSource> m_laneSource;
    std::unique_ptr<QMenu> m_contextMenu;
    std::unique_ptr<QVViewController> m_rightPanePlaceholder;
    QVTreeNodes m_treeContent;
    QTimer m_timer;
    QPointer<QProgressBar> m_progressIndicator;
    QPointer<QAbstractButton> m_progressStop;
    QPointer<QWidget> m_searchIndexStatus;
    void updateSearchIndexStatus();
    std::weak_ptr<QVTreeObject> m_selectedNodeFromContextMenu;
    int m_selectedRowFromContextMenu = -1;
    quint64 m_renderGeneration = 0;
    quint64 m_badgeGeneration = 0;
    int m_appliedRebuilds = 0;
    int m_appliedBadgeCounts = 0;
    bool m_cancelled = false;
    bool m_needsBadgeUpdate = false;
    bool m_needsForce = false;
    bool m_observing = false;
};
