#pragma once
// The centre of the library window: the filter bar above the documents of the sidebar node, as a list of rows
// (or, in the table mode, one column per value). It composes the list's query from the node, the library's
// search text and the filter bar, follows the program's notifications, selects documents it is asked to, and
// carries the list's commands: they act on the documents of an open context menu, else on the selection,
// and a right click never changes the selection.

#include "window/list/DocumentListCommands.h"
#include "window/list/ListNode.h"
#include "window/list/ListSelectionMemory.h"
#include "window/list/QVDocumentListArrayController.h"

#include "gui/widgets/QVActionRouter.h"
#include "gui/widgets/QVViewController.h"

#include "model/LibraryServices.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <memory>

class QMenu;
class QPrinter;
#include <QTableView>
class DocumentCellDelegate;
#include "gui/widgets/QVView.h"
#include "window/list/QVFilterViewController.h"

class QVDocumentListViewController : public QVViewController, public QVActionResponder {
    Q_OBJECT
public:
    using QVViewController::QVViewController;
    ~QVDocumentListViewController() override;
    void configure() override;
    QString layoutName() const override { return QStringLiteral("QVDocumentListViewController"); }

    // The sidebar hands its node as the represented object: a ListNode, or whatever the installed reader
    // turns into one (the window installs the reader of its sidebar nodes); nothing shows no node.
    void setRepresentedObject(const QVariant &object) override;
    using NodeReader = std::function<std::optional<ListNode>(const QVariant &object)>;
    static void setNodeReader(NodeReader reader);

    // Shows a node: an equal node only re-arranges; another one resets the filter bar and the search text
    // first and then asks for its documents once. An invalid node stops following notifications.
    void setNode(const ListNode &node);
    const ListNode &node() const { return m_node; }
    virtual bool isLeftSide() const { return true; }
    // Goes on where the list of the other mode (list or table) on the same node left off: its search text stays
    // and the documents it had selected are selected again once they are listed.
    void takeOver(const QString &search, const QList<QVManagedObjectID> &selected);

    std::optional<QVPredicate> predicate() const;
    QString sortByField() const { return m_sortByField; }
    bool sortAscending() const { return m_sortAscending; }
    void setSortByField(const QString &field);
    void setSortAscending(bool ascending);
    // The sort actions ("doSortByDate" ... "doSortAscending", "doSortDescending") and their fields; a menu item
    // of one is checked while it is the order in use. False for any other action.
    static QString sortFieldOfAction(const QString &action);
    bool validateSortingMenuItem(const QString &action, QObject *item) const;

    QVDocumentListArrayController *arrayController() const { return m_arrayController.get(); }
    DocumentListModel *model() const { return m_model.get(); }
    QTableView *tableView() const { return m_tableView; }
    QVFilterViewController *filterViewController() const { return m_filterViewController.get(); }
    // The view of the right-hand pane (the window gives it).
    void setDestinationView(QVView *view);

    // The documents commands act on: those of an open context menu, else the selection.
    QList<DocumentEntity *> selectedDocs() const;
    // Invokable: the support form asks the window's responder chain for it.
    Q_INVOKABLE QStringList currentDocumentPaths() const;
    // The context-menu documents of a right click at a row (-1: empty space); forgotten after the menu ran.
    void setContextMenuRow(int row);
    void forgetContextMenuDocuments();
    bool hasContextMenuDocuments() const { return m_contextMenuDocs.has_value(); }
    // The context menu for a row, with every command validated for its documents (not shown).
    QMenu *contextMenuForRow(int row);

    // Commands.
    void doConfirm(bool paid = false);
    void doUnconfirm();
    void doFlag();
    void doMenuCredit();
    void doMenuDebit();
    void doMenuPaid();
    void doMenuPaidToday();
    void doDelete();
    void doMenuRestore();
    void doNewEntry();
    void doDuplicateEntry();
    void doOpen(DocumentListCommands::FileKind kind);
    void doShow(DocumentListCommands::FileKind kind);
    // Opens the document's file of that kind with the desktop, a stored one as a private copy.
    void openHandedOut(const DocumentEntity &document, DocumentListCommands::FileKind kind);
    void handleDoubleClick(int row);
    void doPrint(bool formatted);
    void doSendByMail();
    // The toolbar's share menu for the current documents, popped up under the sender (a widget); its last
    // items are the desktop's sharing services for the first stored file.
    Q_INVOKABLE void doShare(QObject *sender = nullptr);
    // The chosen service item (its "service" property names the service) shares the current documents' files.
    Q_INVOKABLE void doPerformSharedItem(QObject *sender = nullptr);
    QMenu *shareMenu() const { return m_shareMenu.get(); }
    void doExport();
    void doReport();
    void doShowDashboard();
    // Whether the command of the action name is enabled and shown for the acted-on documents.
    struct Validation {
        bool enabled = true;
        bool hidden = false;
    };
    Validation validate(const QString &action) const;

    // The list's commands reach it along the window's action chain (menus, keys, toolbar): every command of the
    // context menu, the sort actions, cut, copy, delete, the arrow-key moves and the invokable ones. "delete"
    // is not the list's while a text field has the focus.
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, const QVariant &argument) override;
    bool validateUserInterfaceItem(const QString &action, QObject *item) override;
    // What the placeholder of the empty list says: why it is empty (a search, the filters, the Trash, the kind
    // of node) and whether the import help belongs there ("headline", "subline", "importHelp").
    QVariantMap emptyState() const;
    // The arrow-key commands the search field sends: one row up (-1) or down (1) from the last selected row,
    // the first row when none is selected; the ends stay.
    void moveSelection(int step);
    // Copies the acted-on documents, then moves them to the Trash (not offered in the Trash itself).
    void doCut();

    // Prints every document's pages (one stored PDF as it is, else the export's PDF) through printPDF.
    bool printDocuments(const QList<DocumentEntity *> &documents, bool formatted, QPrinter &printer);
    // The PDF's pages as vectors, each scaled down to fit the printer's paper and turned with it: written to
    // the printer's file when it prints to a PDF file, else handed to the print system (lp). False when the
    // PDF does not read or nothing could be written.
    static bool printPDF(const QString &path, QPrinter &printer);

    // Selecting by uid: once more after asking for "all", then never again.
    void selectDocumentWithUID(const QString &uid, bool repeated = false);
    // How long the list waits after a change of the search text before it asks again.
    static constexpr int kSearchDelayMs = 250;
    // The clock of the commands and the marks (tests set one).
    void setNow(const QDateTime &now);
    QDateTime now() const { return m_now.isValid() ? m_now : QDateTime::currentDateTime(); }

signals:
    void predicateChanged();

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    virtual void configureTable();
    // The list's order: its sort settings; the table mode sorts by its column headers.
    virtual QVSortDescriptor sortDescriptor() const;
    void applyPredicate();
    void openURL(const QUrl &url);
    // Tells the user that the document's web address is not opened, and shows it.
    void showNotOpened(const QString &address);

    ListNode m_node;
    std::unique_ptr<DocumentListModel> m_model;
    std::unique_ptr<QVDocumentListArrayController> m_arrayController;
    // After the two it watches, so it goes first.
    std::unique_ptr<ListSelectionMemory> m_selectionMemory;
    std::unique_ptr<QVFilterViewController> m_filterViewController;
    QPointer<QTableView> m_tableView;
    DocumentCellDelegate *m_delegate = nullptr;

private:
    // Enables the window's Share button as the list has documents to share.
    void validateShareButtons();
    // The pane that hosts the list keeps room for the filter bar's buttons: their names are longer in German.
    void holdRoomForFilters();
    void addObservers();
    void removeObservers();
    void handleDidImportItem(const QVariant &object);
    void moveSelectionAfterConfirm();
    void showContextMenu(const QPoint &position);
    // The row menu at the row the keys are on (the Menu key, Shift+F10).
    void showKeyboardContextMenu();
    void showContextMenuFor(const QModelIndex &index, const QPoint &position);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void selectRowAlone(int row);
    QList<DocumentEntity *> acted() const { return selectedDocs(); }
    // A row's context menu is being chosen from: its commands act on that row, or on the selection it is part of.
    bool fromRowMenu() const { return m_contextMenuDocs && !m_contextMenuDocs->isEmpty(); }
    // What printing, mail, export and report take: the documents of the row menu, else the selection, else the
    // whole list.
    QList<DocumentEntity *> outputDocuments() const;
    // What the export sheet says it writes: the row chosen, the selection or the whole list.
    LibraryOutputService::Scope outputScope() const;
    // Export or report of the documents the list acts on, by the library's service for the role.
    void runOutput(LibraryServices::Role role, qsizetype least);

    QString m_sortByField = QStringLiteral("date");
    bool m_sortAscending = false;
    std::optional<QList<QVManagedObjectID>> m_contextMenuDocs;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QMenu> m_shareMenu;
    QDateTime m_now;
    QTimer m_searchDelay; // typing becomes one query once it pauses
    bool m_observing = false;
};
