#include "window/main/QVLibraryWindow.h"

#include "import/QVImport.h"
#include "import/QVPasteboardHelper.h"

#include "model/ManagedObjectContextKit.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVUndoManager.h"

#include "platform/defaults/QVUserDefaults.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"

#include "platform/queue/QVMainQueue.h"

#include "kit/Assert.h"
#include "kit/QVLocalize.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>

namespace {
// Often enough that a highlight follows a key let go in another program before the user looks again.
constexpr int kInactiveKeysInterval = 100;
} // namespace

QVLibraryWindow::QVLibraryWindow(QWidget *parent) : QVWindow(parent)
{
    setAcceptDrops(true);
    setObjectName(QStringLiteral("QVOrdaloLibrary"));
    // A modifier let go while another window of the program has the keys never reaches this one.
    QApplication::instance()->installEventFilter(this);
    m_inactiveKeys.setInterval(kInactiveKeysInterval);
    connect(&m_inactiveKeys, &QTimer::timeout, this,
            [this] { flagsChanged(QGuiApplication::queryKeyboardModifiers()); });
    QPointer<QVLibraryWindow> self(this);
    m_titleObserver =
        QVUserDefaults::standardUserDefaults().addObserver(QStringLiteral("showWindowTitle"), [self](const auto &...) {
            if (self)
                self->doUpdateWindowTitle(self);
        });
}

QVLibraryWindow::~QVLibraryWindow()
{
    QApplication::instance()->removeEventFilter(this);
    QVUserDefaults::standardUserDefaults().removeObserver(m_titleObserver);
    for (QObject *target : supplementalTargets())
        unregisterSupplementalTarget(target);
}

void QVLibraryWindow::doUpdateWindowTitle(QObject *sender)
{
    if (sender) {
        QPointer<QVLibraryWindow> self(this);
        QVMainQueue::async([self] {
            if (self)
                self->doUpdateWindowTitle(nullptr);
        });
        return;
    }
    const QVOrdaloLibrary *lib = library();
    const QString path = lib ? lib->fileURL().toLocalFile() : QString();
    const bool visible = QVUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("showWindowTitle"));
    setWindowTitle(visible && !path.isEmpty() ? QFileInfo(path).completeBaseName() : QString());
}

QVUndoManager *QVLibraryWindow::undoManager() const
{
    const QVOrdaloLibrary *lib = library();
    return lib ? lib->undoManager() : nullptr;
}

void QVLibraryWindow::undo(QObject *)
{
    undoOrRedo(true);
}

void QVLibraryWindow::redo(QObject *)
{
    undoOrRedo(false);
}

void QVLibraryWindow::undoOrRedo(bool undo)
{
    QVAssertMainThread();
    QVUndoManager *manager = undoManager();
    if (!manager || !(undo ? manager->canUndo() : manager->canRedo()))
        return;
    // A field's edit in progress is a change of its own: committed first, so the step taken back is the latest.
    forceEndEditing();
    manager->undoWithFlag(undo);
    // What was taken back is written to the store at once, as every command of the window does.
    if (QVOrdaloLibrary *lib = library(); lib && lib->moc())
        qv::saveAndHandleError(*lib->moc());
}

void QVLibraryWindow::toggleFullScreen(QObject *)
{
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
}

bool QVLibraryWindow::validateUserInterfaceItem(QObject *item)
{
    const QString action = item ? item->property("action").toString() : QString();
    auto *menuItem = qobject_cast<QAction *>(item);
    if (action == QLatin1String("undo") || action == QLatin1String("redo")) {
        const bool undo = action == QLatin1String("undo");
        const QVUndoManager *manager = undoManager();
        const bool can = manager && (undo ? manager->canUndo() : manager->canRedo());
        if (menuItem) {
            const QString name = !can ? QString() : undo ? manager->undoActionName() : manager->redoActionName();
            // The whole title is one text of the language, the action's own name filled in ("Undo Import"); the
            // menu's mnemonic is its first letter.
            const QString title = name.isEmpty() ? qv::localize(undo ? QStringLiteral("Undo") : QStringLiteral("Redo"))
                                  : undo         ? qv::localize(QStringLiteral("Undo %1")).arg(name)
                                                 : qv::localize(QStringLiteral("Redo %1")).arg(name);
            menuItem->setText(u'&' + title);
        }
        return can;
    }
    if (action == QLatin1String("toggleFullScreen") && menuItem)
        menuItem->setText(u'&' + qv::localize(isFullScreen() ? QStringLiteral("Exit Full Screen")
                                                             : QStringLiteral("Enter Full Screen")));
    return true;
}

bool QVLibraryWindow::takeItems(const QMimeData *mime, QVOrdaloLibrary *library)
{
    if (!mime || !library)
        return false;
    LibraryImportService *service = library->importService();
    if (qobject_cast<QVImport *>(service) || QVPasteboardHelper::holdsDocumentsOf(*mime, library))
        return QVPasteboardHelper::handlePasteboard(*mime, library);
    if (!service)
        return false;
    return QVPasteboardHelper::handlePasteboard(*mime, library, [service](const QVariantList &items) {
        QStringList paths;
        for (const QVariant &item : items)
            if (item.typeId() == QMetaType::QString)
                paths.append(item.toString());
        service->importFiles(paths);
    });
}

void QVLibraryWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (QVPasteboardHelper::containsSupportedType(event->mimeData()) &&
        !QVPasteboardHelper::holdsDocumentsOf(*event->mimeData(), library())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void QVLibraryWindow::dragMoveEvent(QDragMoveEvent *event)
{
    if (QVPasteboardHelper::containsSupportedType(event->mimeData()) &&
        !QVPasteboardHelper::holdsDocumentsOf(*event->mimeData(), library())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void QVLibraryWindow::dropEvent(QDropEvent *event)
{
    QVAssertMainThread();
    // Rows dragged from the list and let go beside the sidebar's nodes: nothing to take in, nothing to say.
    if (QVPasteboardHelper::holdsDocumentsOf(*event->mimeData(), library())) {
        event->ignore();
        return;
    }
    if (takeItems(event->mimeData(), library())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

bool QVLibraryWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
            flagsChanged(QGuiApplication::queryKeyboardModifiers());
            break;
        default:
            // Any other key carries the modifiers as they are; asked only when they differ from the last known.
            if (key->modifiers() != m_modifiers)
                flagsChanged(QGuiApplication::queryKeyboardModifiers());
        }
    }
    return QVWindow::eventFilter(watched, event);
}

void QVLibraryWindow::flagsChanged(Qt::KeyboardModifiers modifiers)
{
    if (modifiers == m_modifiers)
        return;
    m_modifiers = modifiers;
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateConfirmButton);
}

void QVLibraryWindow::enterEvent(QEnterEvent *event)
{
    QVWindow::enterEvent(event);
    followKeysWhileInactive();
}

void QVLibraryWindow::leaveEvent(QEvent *event)
{
    QVWindow::leaveEvent(event);
    followKeysWhileInactive();
}

void QVLibraryWindow::hideEvent(QHideEvent *event)
{
    QVWindow::hideEvent(event);
    followKeysWhileInactive();
}

void QVLibraryWindow::followKeysWhileInactive()
{
    // Another program has the keys, so no change of them reaches this one; where the pointer rests on the window,
    // the page's highlight shows them, so they are asked of the keyboard instead.
    if (isVisible() && !isActiveWindow() && underMouse())
        m_inactiveKeys.start();
    else
        m_inactiveKeys.stop();
}

void QVLibraryWindow::changeEvent(QEvent *event)
{
    QVWindow::changeEvent(event);
    // Keys let go while another program has them are never told: read again when the window comes or goes.
    if (event->type() == QEvent::ActivationChange) {
        flagsChanged(QGuiApplication::queryKeyboardModifiers());
        followKeysWhileInactive();
    }
    if (event->type() == QEvent::WindowStateChange) {
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        if ((windowState() & Qt::WindowFullScreen) && !(change->oldState() & Qt::WindowFullScreen))
            QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldTrackEvent,
                                                       QStringLiteral("open_fullscreen"));
    }
}
