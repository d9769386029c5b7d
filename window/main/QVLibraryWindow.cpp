#include "window/main/QVLibraryWindow.h"

#include "import/QVImport.h"
#include "import/QVPasteboardHelper.h"

#include "model/QVOrdaloLibrary.h"

#include "platform/notify/QVNotificationCenter.h"
#include "platform/notify/QVNotificationNames.h"

#include "kit/QVAssert.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>

QVLibraryWindow::QVLibraryWindow(QWidget *parent) : QVWindow(parent)
{
    setAcceptDrops(true);
    setObjectName(QStringLiteral("QVOrdaloLibrary"));
}

QVLibraryWindow::~QVLibraryWindow()
{
    for (QObject *target : supplementalTargets())
        unregisterSupplementalTarget(target);
}

void QVLibraryWindow::doUpdateWindowTitle(QObject *sender)
{
    Q_UNUSED(sender)
}

bool QVLibraryWindow::takeItems(const QMimeData *mime, QVOrdaloLibrary *library)
{
    if (!mime || !library)
        return false;
    QVLibraryImportService *service = library->importService();
    if (qobject_cast<QVImport *>(service))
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
    if (QVPasteboardHelper::containsSupportedType(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void QVLibraryWindow::dragMoveEvent(QDragMoveEvent *event)
{
    if (QVPasteboardHelper::containsSupportedType(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void QVLibraryWindow::dropEvent(QDropEvent *event)
{
    QVAssertMainThread();
    if (takeItems(event->mimeData(), library())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void QVLibraryWindow::keyPressEvent(QKeyEvent *event)
{
    QVWindow::keyPressEvent(event);
    flagsChanged(event->modifiers());
}

void QVLibraryWindow::keyReleaseEvent(QKeyEvent *event)
{
    QVWindow::keyReleaseEvent(event);
    flagsChanged(event->modifiers());
}

void QVLibraryWindow::flagsChanged(Qt::KeyboardModifiers modifiers)
{
    if (modifiers == m_modifiers)
        return;
    m_modifiers = modifiers;
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateConfirmButton);
}

void QVLibraryWindow::changeEvent(QEvent *event)
{
    QVWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        if ((windowState() & Qt::WindowFullScreen) && !(change->oldState() & Qt::WindowFullScreen))
            QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldTrackEvent,
                                                       QStringLiteral("open_fullscreen"));
    }
}
