#pragma once
// The list's selection over its model of ids, and what follows from it: the select-first rule of the inbox and
// the recent imports, the right-hand pane (one document's detail, the dashboard, or the placeholder of an empty
// list) and the current documents that print, export and report take (the selection, else every listed one).
// The selection is kept by document across new answers of the query.

#include "window/list/DocumentListModel.h"

#include <QItemSelectionModel>
#include <QMimeData>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "gui/widgets/QVView.h"
class QVViewController;

class QVDocumentListArrayController : public QObject {
    Q_OBJECT
public:
    enum class Pane { None, Detail, Dashboard, Placeholder };

    explicit QVDocumentListArrayController(DocumentListModel *model, QObject *parent = nullptr);
    ~QVDocumentListArrayController() override;

    DocumentListModel *model() const { return m_model; }
    QItemSelectionModel *selectionModel() const { return m_selection.get(); }

    bool selectFirstEntry() const { return m_selectFirstEntry; }
    void setSelectFirstEntry(bool on) { m_selectFirstEntry = on; }

    QList<qsizetype> selectionIndexes() const;
    QList<DocumentEntity *> selectedObjects() const;
    QList<QVManagedObjectID> selectedIDs() const;
    void setSelectionIndexes(const QList<qsizetype> &rows);
    void setSelectedIDs(const QList<QVManagedObjectID> &ids);

    // Asks for the query again; once it answers: the selection kept, the select-first rule, the pane.
    void rearrangeObjects();
    // The select-first rule; the pane when the rule selected nothing.
    void updateSelection();
    void showSelectedViewController();
    QList<DocumentEntity *> updateCurrentDocuments();
    QList<DocumentEntity *> currentDocuments() const;
    Pane pane() const { return m_pane; }

    // The view of the right-hand pane; it holds one controller at a time.
    void setDestinationView(QVView *view);
    // Where the keyboard focus goes when the right-hand pane is about to show other documents (or another pane)
    // while one of its fields has it: the field ends its edit on the documents it was begun on, and no field of
    // the next ones takes the keys meant for it. Only a change run through carryFocus keeps it in the pane.
    void setFocusHome(QWidget *widget) { m_focusHome = widget; }
    // Runs a change of the selection the user asked to go on from with the same field (Confirm and Next).
    void carryFocus(const std::function<void()> &change);
    QVView *destinationView() const { return m_destinationView; }
    // The makers of the detail and the dashboard panes (their own features); without one (or with an empty one) the
    // pane stays empty.
    using PaneMaker = std::function<std::unique_ptr<QVViewController>()>;
    // The maker every array controller made from now on starts with: how a pane's own feature joins the list
    // (installed once at start-up, on the main thread); an empty maker removes it.
    static void setDefaultPaneMaker(Pane pane, PaneMaker maker);
    // The title of the node whose documents the list shows ("" for none): the dashboard's heading.
    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    QVViewController *paneController(Pane pane) const;
    // Why the list is empty, handed to the placeholder as its represented object when it is shown (the list
    // sets it; without one the placeholder keeps its own texts).
    using EmptyState = std::function<QVariant()>;
    void setEmptyState(EmptyState state) { m_emptyState = std::move(state); }

    // Drops of the rows' documents into a folder: each stored file copied in under the document's export name,
    // made unique within the drop; a file of that name already there goes to the Trash first, never overwritten
    // in place. Answers the names in the rows' order (also of documents without a stored file); none without a
    // folder.
    QStringList namesOfPromisedFilesDroppedAtDestination(const QString &folder, const QList<qsizetype> &rows) const;
    // What a drag of the rows carries: the documents in the program's formats, their internal identifiers for
    // the sidebar, and their files written at drag start into a new private temporary folder for other programs.
    QMimeData *mimeDataForRows(const QList<qsizetype> &rows) const;
    // Writes the selected documents to the clipboard; a cut is marked as such.
    void copy(bool cut = false) const;

signals:
    void paneChanged(QVDocumentListArrayController::Pane pane);
    void selectionDidChange();
    // The selected row stands elsewhere after a new answer of the query (a list asked anew kept the selected
    // document, or documents that left the list passed the selection to their neighbour): the view shows it.
    void selectionMovedInList();

private:
    void setDestinationViewController(Pane pane);
    // Sends the focus home unless it is carried, when the pane will show other documents than it does.
    void leavePaneBeforeShowing(Pane pane, const QList<QVManagedObjectID> &shown);
    void selectRows(const QList<qsizetype> &rows);

    QPointer<DocumentListModel> m_model;
    std::unique_ptr<QItemSelectionModel> m_selection;
    QPointer<QVView> m_destinationView;
    QPointer<QWidget> m_focusHome;
    QList<QVManagedObjectID> m_shownInDetail; // the documents the detail pane was last given
    QHash<int, PaneMaker> m_makers;
    EmptyState m_emptyState;
    QHash<int, std::shared_ptr<QVViewController>> m_panes;
    QList<QVManagedObjectID> m_keptSelection;
    qsizetype m_keptFirstRow = -1;
    QList<QVManagedObjectID> m_currentDocuments;
    QString m_title;
    Pane m_pane = Pane::None;
    bool m_selectFirstEntry = false;
    bool m_rearranging = false;
    bool m_paneAwaitsQuery = false; // an empty list still being read: its pane is chosen once the answer is in
    bool m_settingSelection = false;
    bool m_carryingFocus = false;
};
