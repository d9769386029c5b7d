#pragma once
// The undo manager of a library's main context. Adds long groups: an import (or a document's new analysis) is
// enclosed by a "begin" and an "end" marker, and one Undo or Redo runs from marker to marker, so the whole of it is
// taken back in one step, named after what it was. While a long group is open, Undo and Redo are not offered.

#include "platform/store/QVBaseUndoManager.h"

#include <QRecursiveMutex>

class QVUndoManager : public QVBaseUndoManager {
    Q_OBJECT
public:
    explicit QVUndoManager(QObject *parent = nullptr);

    // The changes of the turn so far stay a step of their own, before the group. `name` names the step in the Edit
    // menu (localised; "Import" when null); a group already open keeps its name.
    void beginLongGroup(const QString &name = QString());
    void endLongGroup();
    // Run by the undo machinery when a marker is undone or redone.
    void longGroupMarker(const QString &marker);

    void undo() override;
    void redo() override;
    void undoWithFlag(bool undo);
    bool canUndo() const override;
    bool canRedo() const override;
    void removeAllActions() override;

    bool groupActive() const { return m_groupActive; }
    bool undoInsideLongGroup() const { return m_undoInsideLongGroup; }

signals:
    // After every undo and redo (also posted as NOTIFICATION_didUndoChangeNotification).
    void didUndoChange();

private:
    void registerMarker(const QString &marker);

    mutable QRecursiveMutex m_lock;
    bool m_groupActive = false;
    bool m_undoInsideLongGroup = false;
    QString m_groupName;
};
