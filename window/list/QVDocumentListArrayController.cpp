#include "window/list/QVDocumentListArrayController.h"

#include "window/list/QVPlaceholderViewController.h"

#include "model/DocumentEntity.h"

#include "import/QVPasteboardHelper.h"

#include "model/DocumentFiles.h"

#include "platform/trash/QVTrash.h"

#include "gui/widgets/QVView.h"

#include "kit/Assert.h"
#include "kit/Log.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {
// Popups open over one another at most (a menu of a menu); a popup that would not go is not waited for.
constexpr int kMostOpenPopups = 8;

QHash<int, QVDocumentListArrayController::PaneMaker> &defaultPaneMakers()
{
    static QHash<int, QVDocumentListArrayController::PaneMaker> s_makers;
    return s_makers;
}
} // namespace

void QVDocumentListArrayController::setDefaultPaneMaker(Pane pane, PaneMaker maker)
{
    if (maker)
        defaultPaneMakers().insert(int(pane), std::move(maker));
    else
        defaultPaneMakers().remove(int(pane));
}

QVDocumentListArrayController::QVDocumentListArrayController(DocumentListModel *model, QObject *parent)
    : QObject(parent), m_model(model), m_selection(std::make_unique<QItemSelectionModel>(model)),
      m_makers(defaultPaneMakers())
{
    m_makers.insert(int(Pane::Placeholder), [] {
        auto placeholder = std::make_unique<QVPlaceholderViewController>();
        placeholder->configure();
        return std::unique_ptr<QVViewController>(std::move(placeholder));
    });
    m_model->setDragData([this](const QList<qsizetype> &rows) { return mimeDataForRows(rows); });
    connect(m_model, &DocumentListModel::idsAboutToChange, this, [this] {
        m_keptSelection = selectedIDs();
        const QList<qsizetype> rows = selectionIndexes();
        m_keptFirstRow = rows.isEmpty() ? -1 : rows.first();
    });
    connect(m_model, &DocumentListModel::idsChanged, this, [this] {
        m_settingSelection = true;
        setSelectedIDs(m_keptSelection);
        // The selected documents left the list they were in (moved to the Trash, confirmed, filed elsewhere): the
        // document that takes the first one's place is selected, or the one before it at the end of the list.
        const bool neighbour = !m_selection->hasSelection() && m_keptFirstRow >= 0 && m_model->count() > 0 &&
                               m_model->answeredSameRequest();
        if (neighbour)
            selectRows({std::min(m_keptFirstRow, m_model->count() - 1)});
        m_settingSelection = false;
        if (neighbour)
            emit selectionDidChange();
        // A list asked anew (the search emptied) shows the document still selected, wherever it now stands.
        if (m_selection->hasSelection() && (neighbour || !m_model->answeredSameRequest()))
            emit selectionMovedInList();
    });
    connect(m_model, &DocumentListModel::queryFinished, this, [this] {
        if (m_paneAwaitsQuery && !m_model->isQuerying()) {
            m_paneAwaitsQuery = false;
            m_rearranging = false;
            updateSelection();
            showSelectedViewController();
        } else if (m_rearranging) {
            m_rearranging = false;
            updateSelection();
            showSelectedViewController();
        } else {
            updateSelection();
        }
    });
    connect(m_selection.get(), &QItemSelectionModel::selectionChanged, this, [this] {
        // The shown documents stay listed while an edit moves them out; one the user leaves goes then.
        m_model->setHeldIDs(selectedIDs());
        if (m_settingSelection)
            return;
        showSelectedViewController();
        emit selectionDidChange();
    });
}

QVDocumentListArrayController::~QVDocumentListArrayController()
{
    if (m_destinationView)
        m_destinationView->setViewController(nullptr);
}

QList<qsizetype> QVDocumentListArrayController::selectionIndexes() const
{
    QList<qsizetype> rows;
    for (const QModelIndex &index : m_selection->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<DocumentEntity *> QVDocumentListArrayController::selectedObjects() const
{
    return m_model->documentsAt(selectionIndexes());
}

QList<QVManagedObjectID> QVDocumentListArrayController::selectedIDs() const
{
    QList<QVManagedObjectID> ids;
    for (const qsizetype row : selectionIndexes())
        ids.append(m_model->idAt(row));
    return ids;
}

void QVDocumentListArrayController::selectRows(const QList<qsizetype> &rows)
{
    QItemSelection selection;
    for (const qsizetype row : rows)
        if (row >= 0 && row < m_model->count())
            selection.select(m_model->index(int(row), 0), m_model->index(int(row), m_model->columnCount() - 1));
    m_selection->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!rows.isEmpty() && rows.first() >= 0 && rows.first() < m_model->count())
        m_selection->setCurrentIndex(m_model->index(int(rows.first()), 0), QItemSelectionModel::NoUpdate);
}

void QVDocumentListArrayController::setSelectionIndexes(const QList<qsizetype> &rows)
{
    const bool was = m_settingSelection;
    m_settingSelection = true;
    selectRows(rows);
    m_settingSelection = was;
    showSelectedViewController();
    emit selectionDidChange();
}

void QVDocumentListArrayController::setSelectedIDs(const QList<QVManagedObjectID> &ids)
{
    QList<qsizetype> rows;
    for (const QVManagedObjectID &id : ids)
        if (const qsizetype row = m_model->rowOf(id); row >= 0)
            rows.append(row);
    if (m_settingSelection) {
        selectRows(rows);
        return;
    }
    setSelectionIndexes(rows);
}

void QVDocumentListArrayController::rearrangeObjects()
{
    m_rearranging = true;
    m_model->requery();
}

void QVDocumentListArrayController::updateSelection()
{
    if (m_selectFirstEntry && m_model->count() > 0 && !m_selection->hasSelection()) {
        setSelectionIndexes({0});
        return;
    }
    showSelectedViewController();
}

QList<DocumentEntity *> QVDocumentListArrayController::updateCurrentDocuments()
{
    const QList<qsizetype> rows = selectionIndexes();
    if (!rows.isEmpty()) {
        m_currentDocuments.clear();
        for (const qsizetype row : rows)
            m_currentDocuments.append(m_model->idAt(row));
    } else {
        m_currentDocuments = m_model->ids();
    }
    return currentDocuments();
}

QList<DocumentEntity *> QVDocumentListArrayController::currentDocuments() const
{
    QList<DocumentEntity *> documents;
    QVManagedObjectContext *context = m_model->context();
    if (!context)
        return documents;
    // Checked in one read, not a read of each row: a whole list of 10,000 took 0.2-0.7 s. What is not read yet
    // stays a fault, read by what takes the documents (an export a batch at a time).
    for (QVManagedObject *object : context->existingFaults(m_currentDocuments))
        if (auto *document = dynamic_cast<DocumentEntity *>(object))
            documents.append(document);
    return documents;
}

void QVDocumentListArrayController::showSelectedViewController()
{
    // The current documents are ids only: a print or export reads the documents when it runs.
    const QList<qsizetype> rows = selectionIndexes();
    m_currentDocuments.clear();
    if (!rows.isEmpty()) {
        for (const qsizetype row : rows)
            m_currentDocuments.append(m_model->idAt(row));
    } else {
        m_currentDocuments = m_model->ids();
    }
    Pane pane = Pane::Dashboard;
    if (rows.size() == 1)
        pane = Pane::Detail;
    else if (rows.isEmpty() && m_model->count() == 0) {
        // Not "No Documents" for a list whose rows are still being read (the first screen at start-up).
        if (m_model->isQuerying()) {
            m_paneAwaitsQuery = true;
            return;
        }
        pane = Pane::Placeholder;
    }
    m_paneAwaitsQuery = false;
    const QList<QVManagedObjectID> shown =
        pane == Pane::Detail ? QList<QVManagedObjectID>{m_model->idAt(rows.first())} : QList<QVManagedObjectID>();
    leavePaneBeforeShowing(pane, shown);
    setDestinationViewController(pane);
    if (pane == Pane::Detail) {
        if (QVViewController *detail = paneController(Pane::Detail))
            detail->setRepresentedObject(QVariant::fromValue(shown.first()));
    }
}

void QVDocumentListArrayController::carryFocus(const std::function<void()> &change)
{
    const bool was = std::exchange(m_carryingFocus, true);
    change();
    m_carryingFocus = was;
}

void QVDocumentListArrayController::leavePaneBeforeShowing(Pane pane, const QList<QVManagedObjectID> &shown)
{
    const bool other = pane != m_pane || shown != m_shownInDetail;
    m_shownInDetail = shown;
    if (!other || m_carryingFocus || !m_focusHome || !m_destinationView)
        return;
    // The window's focus widget, also while a popup of the field (its calendar) or another window is in front.
    QWidget *focus = m_destinationView->window()->focusWidget();
    if (!focus || !m_destinationView->isAncestorOf(focus))
        return;
    // A list open over the field (its completions, a drop-down) goes first: while it shows, the field's focus-out
    // is its list's (a completer swallows it), and the edit would never end on the document it was typed into.
    for (int open = 0; open < kMostOpenPopups; ++open) {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        if (!popup->close())
            popup->hide();
    }
    if (m_focusHome->isVisible())
        m_focusHome->setFocus(Qt::OtherFocusReason);
    else
        focus->clearFocus();
}

void QVDocumentListArrayController::setDestinationView(QVView *view)
{
    m_destinationView = view;
}

QVViewController *QVDocumentListArrayController::paneController(Pane pane) const
{
    const auto it = m_panes.constFind(int(pane));
    return it == m_panes.constEnd() ? nullptr : it.value().get();
}

void QVDocumentListArrayController::setDestinationViewController(Pane pane)
{
    const bool changed = pane != m_pane;
    m_pane = pane;
    if (!m_panes.contains(int(pane)) && m_makers.contains(int(pane)))
        m_panes.insert(int(pane), std::shared_ptr<QVViewController>(m_makers.value(int(pane))()));
    QVViewController *controller = paneController(pane);
    if (m_destinationView && m_destinationView->viewController() != controller) {
        if (QVViewController *held = m_destinationView->viewController())
            held->setRepresentedObject({});
        m_destinationView->setViewController(controller);
    }
    if (pane == Pane::Dashboard) {
        if (QVViewController *dashboard = paneController(Pane::Dashboard))
            dashboard->setRepresentedObject(QVariant::fromValue(static_cast<QObject *>(this)));
    }
    if (pane == Pane::Placeholder && m_emptyState) {
        if (QVViewController *placeholder = paneController(Pane::Placeholder))
            placeholder->setRepresentedObject(m_emptyState());
    }
    if (changed)
        emit paneChanged(pane);
}

QStringList QVDocumentListArrayController::namesOfPromisedFilesDroppedAtDestination(const QString &folder,
                                                                                    const QList<qsizetype> &rows) const
{
    if (folder.isEmpty()) {
        QVAssertMsg(false, QStringLiteral("!!(folderPath)"));
        return {};
    }
    const QList<DocumentEntity *> documents = m_model->documentsAt(rows);
    QStringList names = DocumentFiles::uniquePromisedFileNames(documents, true);
    for (qsizetype i = 0; i < documents.size() && i < names.size(); ++i) {
        const QString target = QDir(folder).filePath(names.at(i));
        if (QFileInfo(target).isFile())
            QVTrash::trashItem(target); // never overwritten in place; a failure lets the copy fail
        // Read once through the package's folder: a link at the stored file's name is not followed.
        if (const StoredFile stored = DocumentFiles::openFile(*documents.at(i)); !stored.copyTo(target))
            QVLogWarn(QStringLiteral("Not written: %1 (%2)").arg(target, stored.error()));
    }
    return names;
}

QMimeData *QVDocumentListArrayController::mimeDataForRows(const QList<qsizetype> &rows) const
{
    auto *data = new QMimeData;
    QVPasteboardHelper::fillDragPasteboard(*data, m_model->documentsAt(rows));
    return data;
}

void QVDocumentListArrayController::copy(bool cut) const
{
    // Always the selection, whatever a context menu shows.
    auto *data = new QMimeData;
    QVPasteboardHelper::fillPasteboard(*data, selectedObjects());
    if (cut)
        QVPasteboardHelper::markAsCut(*data);
    QGuiApplication::clipboard()->setMimeData(data);
}
