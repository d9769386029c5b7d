/*
 * Keeps undo and redo stacks of named groups of closures. registerUndo adds each closure to the
 * open group, and when no group is open it opens one for the current main-loop turn and queues
 * closeScheduledEventGroup to close it. endUndoGrouping pushes the group onto the undo stack once
 * the outermost level closes. perform pops the last group and runs its actions newest first;
 * closures registered during that run are collected in m_collected and pushed to the opposite
 * stack. m_level, m_disabled and the undoing and redoing flags decide where every registration
 * goes.
 */
#include "platform/store/QVBaseUndoManager.h"

#include "kit/Assert.h"
#include "kit/Log.h"

#include <QMetaObject>

QVBaseUndoManager::QVBaseUndoManager(QObject *parent) : QObject(parent) {}

QVBaseUndoManager::~QVBaseUndoManager() = default;

void QVBaseUndoManager::registerUndo(std::function<void()> action, const void *target)
{
    QVAssertMainThread();
    // While disabled, registrations are dropped, not kept for later; each disable call needs its
    // own enable.
    if (m_disabled > 0)
        return;
    // During an undo or redo, actions are collected whatever the grouping level, and the redo
    // stack is left untouched.
    if (m_undoing || m_redoing) {
        m_collected.actions.append({std::move(action), target});
        return;
    }
    if (m_level == 0) {
        if (!m_groupsByEvent) {
            QVLogWarn(QStringLiteral("Undo action registered outside a group"));
            return;
        }
        // The group of this main-loop turn; it closes when the turn's events are done.
        beginUndoGrouping();
        // Only one queued close per turn, even when many actions register before the loop returns.
        if (!m_eventGroupScheduled) {
            m_eventGroupScheduled = true;
            QMetaObject::invokeMethod(this, &QVBaseUndoManager::closeScheduledEventGroup, Qt::QueuedConnection);
        }
    }
    m_open.actions.append({std::move(action), target});
    // A new action outside undo and redo makes the redo history unreachable, so it is dropped.
    if (!m_redoStack.isEmpty()) {
        m_redoStack.clear();
        emit stacksChanged();
    }
}

void QVBaseUndoManager::closeScheduledEventGroup()
{
    m_eventGroupScheduled = false;
    // If undo or closeEventGroup has already closed the turn's group, the level is 0 and nothing
    // ends; if an explicit group sits on top (level 2), the turn's group stays open.
    if (m_groupsByEvent && m_level == 1)
        endUndoGrouping();
}

void QVBaseUndoManager::closeEventGroup()
{
    // Only the turn's own group: an explicit group (opened without an action registered before it) stays open.
    if (m_groupsByEvent && m_eventGroupScheduled && m_level == 1)
        endUndoGrouping();
}

void QVBaseUndoManager::beginUndoGrouping()
{
    ++m_level;
}

void QVBaseUndoManager::endUndoGrouping()
{
    if (m_level == 0) {
        QVLogWarn(QStringLiteral("endUndoGrouping without a group"));
        return;
    }
    // Nested groups fold into the outermost one.
    if (--m_level > 0)
        return;
    // A group without actions is discarded, so an undo step never does nothing.
    if (!m_open.actions.isEmpty()) {
        m_undoStack.append(std::move(m_open));
        emit stacksChanged();
    }
    m_open = {};
}

bool QVBaseUndoManager::canUndo() const
{
    // The open group at level 1 counts, because undo closes it before undoing.
    return !m_undoStack.isEmpty() || (m_level == 1 && !m_open.actions.isEmpty());
}

bool QVBaseUndoManager::canRedo() const
{
    return !m_redoStack.isEmpty();
}

void QVBaseUndoManager::perform(QList<Group> &from, bool undoing)
{
    if (from.isEmpty())
        return;
    Group group = from.takeLast();
    (undoing ? m_undoing : m_redoing) = true;
    m_collected = {};
    // Actions run in reverse, so the last change registered is taken back first.
    for (auto it = group.actions.crbegin(); it != group.actions.crend(); ++it)
        it->run();
    (undoing ? m_undoing : m_redoing) = false;
    m_collected.name = group.name;
    // If the actions register nothing, no group reaches the opposite stack, and the step cannot be
    // taken again.
    if (!m_collected.actions.isEmpty())
        (undoing ? m_redoStack : m_undoStack).append(std::move(m_collected));
    m_collected = {};
    emit stacksChanged();
}

void QVBaseUndoManager::undo()
{
    QVAssertMainThread();
    emit aboutToUndoOrRedo();
    // Undo first closes the group of the current turn, as the platform does.
    if (m_level == 1)
        endUndoGrouping();
    if (m_level > 1) {
        QVLogWarn(QStringLiteral("undo inside a nested undo group"));
        return;
    }
    perform(m_undoStack, true);
}

void QVBaseUndoManager::redo()
{
    QVAssertMainThread();
    emit aboutToUndoOrRedo();
    if (m_level > 0) {
        QVLogWarn(QStringLiteral("redo inside an undo group"));
        return;
    }
    perform(m_redoStack, false);
}

void QVBaseUndoManager::removeAllActions()
{
    // Resetting the level abandons any open group; a queued close then finds level 0 and does
    // nothing.
    m_undoStack.clear();
    m_redoStack.clear();
    m_open = {};
    m_level = 0;
    emit stacksChanged();
}

void QVBaseUndoManager::removeAllActionsWithTarget(const void *target)
{
    auto strip = [target](QList<Group> &stack) {
        for (auto &g : stack)
            g.actions.removeIf([target](const Action &a) { return a.target == target; });
        // Groups left empty are dropped, so canUndo never offers a step with nothing in it.
        stack.removeIf([](const Group &g) { return g.actions.isEmpty(); });
    };
    strip(m_undoStack);
    strip(m_redoStack);
    m_open.actions.removeIf([target](const Action &a) { return a.target == target; });
    emit stacksChanged();
}

void QVBaseUndoManager::setActionName(const QString &name)
{
    // During undo or redo the name goes to the collected group, else to the open group, else to
    // the latest undo step.
    if (m_undoing || m_redoing)
        m_collected.name = name;
    else if (m_level > 0)
        m_open.name = name;
    else if (!m_undoStack.isEmpty())
        m_undoStack.last().name = name;
}

QString QVBaseUndoManager::undoActionName() const
{
    // The open group's name is shown only once it has actions, matching canUndo.
    if (m_level > 0 && !m_open.actions.isEmpty())
        return m_open.name;
    return m_undoStack.isEmpty() ? QString() : m_undoStack.last().name;
}

QString QVBaseUndoManager::redoActionName() const
{
    return m_redoStack.isEmpty() ? QString() : m_redoStack.last().name;
}
