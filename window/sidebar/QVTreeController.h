#pragma once
// The controller of the sidebar outline: shows the nodes the main view hands it, keeps the selected node and the
// expanded nodes in the user defaults by their identifiers ("QVOutlineSelection", "QVOutlineExpansionArray")
// and restores both, with the scroll position, after every new tree; hands drops of documents to the node under
// the pointer; opens the entity popover of a row; and shows the selected node's documents in the destination
// view.
//
// The destination. What shows a node's documents is made by class name from the class registry:
// "QVDocumentTableViewController" while the user default "ViewMode" is 1, else "QVDocumentListViewController",
// and "QVPlaceholderViewController" while the library has no documents. The controller gets the selected node
// as its represented object (a QVTreeObjectPtr in the QVariant: predicate(), sorting(), isTrash(), uid()). A
// class nobody registered yet is stood in for by a small placeholder of this folder, so the window works before
// the document list exists.

#include "window/sidebar/TreeModel.h"

#include "window/controls/QVOutlineView.h"

#include "gui/widgets/QVView.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>

class QVOrdaloLibrary;
class QVTreeTableCellView;
class QVViewController;

class QVTreeController : public QObject {
    Q_OBJECT
public:
    explicit QVTreeController(QObject *parent = nullptr);
    ~QVTreeController() override;

    // Reads the stored selection and expansion (before any content arrives).
    void configure();
    // Connects the outline (once) and starts observing.
    void connectViews(QVOutlineView *treeView, QVView *destinationView);
    void removeObservers();

    QVOutlineView *treeView() const { return m_treeView.data(); }
    QVView *destinationView() const { return m_destinationView.data(); }
    TreeModel *model() const { return m_model; }
    // The library the controller shows (its main context takes the drops); the node it was left on, when this
    // library was open before, is the one to select.
    void setLibrary(QVOrdaloLibrary *library);
    QVOrdaloLibrary *library() const;

    // Main thread only: a new tree, then expansion, selection (pending or remembered) and scroll position.
    void setContent(const QVTreeNodes &nodes);
    const QVTreeNodes &content() const { return m_model->content(); }

    QVTreeObjectPtr selectedNode() const { return m_selectedNode.lock(); }
    void setSelectedNode(const QVTreeObjectPtr &node);
    // Selects the node of the identifier when the tree has it; else nothing changes.
    void selectNodeByUID(const QString &uid);
    QModelIndex itemForUID(const QString &uid) const { return m_model->indexForUID(uid); }

    QString nextUIDToBeSelected() const { return m_nextUIDToBeSelected; }
    void setNextUIDToBeSelected(const QString &uid) { m_nextUIDToBeSelected = uid; }
    bool nextActivateEditing() const { return m_nextActivateEditing; }
    void setNextActivateEditing(bool on) { m_nextActivateEditing = on; }
    QSet<QString> expandedItemsUID() const { return m_expandedItemsUID; }
    QString currentSelectionUID() const { return m_currentSelectionUID; }

    void storeSelection();
    static void storeSelectionWithUID(const QString &uid);
    void restoreSelection();
    // Selects the row and starts editing its title.
    void becomeFirstResponderAtRow(int row);

    // The selected node's documents, the table, or the placeholder of an empty library.
    void doShowViewController(QObject *sender = nullptr);
    // Only when what is shown does not fit the document count any more.
    void doUpdatePlaceholder(QObject *sender = nullptr);
    QVViewController *destinationViewController() const { return m_destinationViewController.get(); }

    // Told each time a controller is given the selected node (the main view hands the document list its node
    // and its right-hand pane this way).
    using NodePresenter = std::function<void(QVViewController *controller, const QVTreeObjectPtr &node)>;
    void setNodePresenter(NodePresenter presenter) { m_nodePresenter = std::move(presenter); }

    // Opens the popover of the node's entity beside the rectangle (viewport coordinates).
    void openPopover(const QModelIndex &index, const QRect &buttonRect);

    static inline const QString kSelectionKey = QStringLiteral("QVOutlineSelection");
    // The node last selected in each library, by the library's path: a library opened again opens on it.
    static inline const QString kLibrarySelectionsKey = QStringLiteral("QVOutlineSelectionByLibrary");
    static inline const QString kExpansionKey = QStringLiteral("QVOutlineExpansionArray");

signals:
    void selectedNodeChanged();

private:
    void handleSelectionChanged();
    void handleExpansion(const QModelIndex &index, bool expanded);
    void storeExpansion() const;
    QString libraryKey() const;
    void startEditingSelectedRow();
    bool libraryIsEmpty() const;
    std::unique_ptr<QVViewController> makeDestination(const QString &className) const;

    QPointer<QVOutlineView> m_treeView;
    QPointer<QVView> m_destinationView;
    TreeModel *m_model = nullptr;
    QVTreeTableCellView *m_cellView = nullptr;
    QPointer<QObject> m_library;
    std::weak_ptr<QVTreeObject> m_selectedNode;
    std::unique_ptr<QVViewController> m_placeholderViewController;
    std::unique_ptr<QVViewController> m_destinationViewController;
    std::unique_ptr<QVViewController> m_popover;
    NodePresenter m_nodePresenter;
    QString m_nextUIDToBeSelected;
    bool m_nextActivateEditing = false;
    QSet<QString> m_expandedItemsUID;
    QString m_currentSelectionUID;
    bool m_connected = false;
    bool m_settingContent = false;
    bool m_hadContent = false;
};
