#include "model/QVUndoManager.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"

#include "kit/Log.h"
#include "kit/QVLocalize.h"

QVUndoManager::QVUndoManager(QObject *parent) : QVBaseUndoManager(parent) {}

void QVUndoManager::registerMarker(const QString &marker)
{
    // A group of its own, so the marker is one step of the stack.
    beginUndoGrouping();
    registerUndo([this, marker] { longGroupMarker(marker); }, this);
    setActionName(m_groupName);
    endUndoGrouping();
}

void QVUndoManager::beginLongGroup(const QString &name)
{
    QMutexLocker lock(&m_lock);
    if (m_groupActive)
        return;
    QVLogVerbose(QStringLiteral("Undo: Begin Long Group"));
    m_groupActive = true;
    m_groupName =
        name.isNull() ? qv::localizeWithPrefix(QStringLiteral("Import"), QStringLiteral("QVUndoManager")) : name;
    // In the turn's group the marker would take an edit made just before into the long group, and an Undo of the
    // group would take that edit back with it.
    closeEventGroup();
    registerMarker(QStringLiteral("begin"));
}

void QVUndoManager::endLongGroup()
{
    QMutexLocker lock(&m_lock);
    if (!m_groupActive)
        return;
    QVLogVerbose(QStringLiteral("Undo: End Long Group"));
    m_groupActive = false;
    registerMarker(QStringLiteral("end"));
}

void QVUndoManager::longGroupMarker(const QString &marker)
{
    m_undoInsideLongGroup = !m_undoInsideLongGroup;
    QVLogVerbose(QStringLiteral("Undo: Long Marker = %1 | %2")
                     .arg(m_undoInsideLongGroup ? QStringLiteral("YES") : QStringLiteral("NO"), marker));
    // Registered while undoing or redoing: the marker moves to the opposite stack.
    registerUndo([this, marker] { longGroupMarker(marker); }, this);
}

void QVUndoManager::undo()
{
    undoWithFlag(true);
}

void QVUndoManager::redo()
{
    undoWithFlag(false);
}

void QVUndoManager::undoWithFlag(bool undo)
{
    // Outside the lock: recording the turn's changes registers undo actions.
    emit aboutToUndoOrRedo();
    QMutexLocker lock(&m_lock);
    endLongGroup();
    int times = 0;
    do {
        if (undo)
            QVBaseUndoManager::undo();
        else
            QVBaseUndoManager::redo();
        ++times;
    } while (m_undoInsideLongGroup && (undo ? QVBaseUndoManager::canUndo() : QVBaseUndoManager::canRedo()));
    QVLogVerbose(
        QStringLiteral("Undo: %1, %2 times").arg(undo ? QStringLiteral("undo") : QStringLiteral("redo")).arg(times));
    m_undoInsideLongGroup = false;
    lock.unlock();
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_didUndoChangeNotification);
    emit didUndoChange();
}

bool QVUndoManager::canUndo() const
{
    QMutexLocker lock(&m_lock);
    return QVBaseUndoManager::canUndo() && groupingLevel() == 0 && !m_groupActive;
}

bool QVUndoManager::canRedo() const
{
    QMutexLocker lock(&m_lock);
    return QVBaseUndoManager::canRedo() && groupingLevel() == 0 && !m_groupActive;
}

void QVUndoManager::removeAllActions()
{
    QVLogVerbose(QStringLiteral("Undo: removeAllActions"));
    m_groupActive = false;
    m_undoInsideLongGroup = false;
    QVBaseUndoManager::removeAllActions();
}
