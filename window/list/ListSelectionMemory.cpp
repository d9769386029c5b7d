/*
 * Saves and brings back the selected document of each library. The model's first queryFinished
 * runs restore, which reads the uid kept under the library's path in one user-defaults map and
 * selects that document if it is live and listed. After that, each selectionDidChange runs store,
 * which rewrites the map. m_restored divides the two phases, m_stopped ends storing for good, and
 * m_stored tells the destructor whether there is anything to synchronize.
 */
#include "window/list/ListSelectionMemory.h"

#include "window/list/DocumentListModel.h"
#include "window/list/QVDocumentListArrayController.h"

#include "model/DocumentEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVOrdaloLibrary.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/predicate/QVPredicate.h"

#include <QFileInfo>

namespace {
// Past this many libraries, those deleted or moved since are forgotten.
constexpr qsizetype kRememberedLibraries = 20;
} // namespace

ListSelectionMemory::ListSelectionMemory(DocumentListModel *model, QVDocumentListArrayController *selection,
                                         std::function<QVOrdaloLibrary *()> library, QObject *parent)
    : QObject(parent), m_model(model), m_selection(selection), m_library(std::move(library))
{
    // The first answer only: a later one comes after the user chose another node or selected for themselves.
    connect(m_model, &DocumentListModel::queryFinished, this, [this] {
        if (!m_restored)
            restore();
    });
    connect(m_selection, &QVDocumentListArrayController::selectionDidChange, this, [this] {
        if (m_restored && !m_stopped)
            store();
    });
}

ListSelectionMemory::~ListSelectionMemory()
{
    if (m_stored)
        QVUserDefaults::standardUserDefaults().synchronize();
}

void ListSelectionMemory::stop()
{
    m_stopped = true;
}

QString ListSelectionMemory::libraryKey() const
{
    const QVOrdaloLibrary *library = m_library ? m_library() : nullptr;
    if (!library || library->packagePath().isEmpty())
        return {};
    // The canonical path resolves links, so one package reached by two paths shares an entry; it
    // is empty for a path that does not exist, and the absolute path is used then.
    const QFileInfo package(library->packagePath());
    const QString canonical = package.canonicalFilePath();
    return canonical.isEmpty() ? package.absoluteFilePath() : canonical;
}

void ListSelectionMemory::restore()
{
    // Set before the early returns: a restore that finds nothing still opens storing, and no later
    // answer restores again.
    m_restored = true;
    QVOrdaloLibrary *library = m_library ? m_library() : nullptr;
    const QString uid =
        QVUserDefaults::standardUserDefaults().dictionaryForKey(kSelectionKey).value(libraryKey()).toString();
    if (!library || !library->moc() || uid.isEmpty())
        return;
    const auto found =
        qv::fetch(*library->moc(), DocumentEntity::entityName(),
                  *QVPredicate::parse(QStringLiteral("(archived == nil OR archived == false) AND uid = %@"), {uid}));
    if (!found || found->isEmpty())
        return;
    const QVManagedObjectID id = found->first()->objectID();
    // A document not in this node's answer is not selected; its uid stays in the map until a
    // selection is stored.
    if (m_model->rowOf(id) >= 0)
        m_selection->setSelectedIDs({id});
}

void ListSelectionMemory::store()
{
    const QString key = libraryKey();
    if (key.isEmpty())
        return;
    const QList<DocumentEntity *> selected = m_selection->selectedObjects();
    const QString uid = selected.isEmpty() || !selected.first() ? QString() : selected.first()->uid();
    auto &defaults = QVUserDefaults::standardUserDefaults();
    QVariantMap left = defaults.dictionaryForKey(kSelectionKey);
    // Reselecting the same document returns here without writing and without setting m_stored.
    if (left.value(key).toString() == uid)
        return;
    // Pruning waits until the map holds more than 20 entries and then drops only paths that no
    // longer exist: of 21 entries with 3 gone, 18 remain; with all 21 present, none go.
    if (left.size() > kRememberedLibraries)
        for (auto it = left.begin(); it != left.end();)
            it = QFileInfo::exists(it.key()) ? std::next(it) : left.erase(it);
    if (uid.isEmpty())
        left.remove(key);
    else
        left.insert(key, uid);
    // Written to the file when the window closes, at the latest when the program ends: not at every arrow key.
    defaults.setObjectForKey(left, kSelectionKey);
    m_stored = true;
}
