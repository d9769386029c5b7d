#pragma once
// Undo and redo stacks of grouped actions with the platform's semantics: with groupsByEvent an action
// registered outside a group opens one that closes at the end of the main-loop turn; actions
// registered while undoing go to the redo stack and while redoing to the undo stack; a new action
// outside undo and redo clears the redo stack. Main thread only. The model's QVUndoManager adds long
// groups on top of it.

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QVBaseUndoManager : public QObject {
    Q_OBJECT
public:
    explicit QVBaseUndoManager(QObject *parent = nullptr);
    ~QVBaseUndoManager() override;

    // `target` only serves removeAllActionsWithTarget.
    void registerUndo(std::function<void()> action, const void *target = nullptr);

    void beginUndoGrouping();
    void endUndoGrouping();
    // Closes the group of the current main-loop turn now, when one is open and no other group is open in it.
    void closeEventGroup();
    int groupingLevel() const { return m_level; }

    virtual bool canUndo() const;
    virtual bool canRedo() const;
    virtual void undo();
    virtual void redo();

    virtual void removeAllActions();
    void removeAllActionsWithTarget(const void *target);

    void setActionName(const QString &name);
    QString undoActionName() const;
    QString redoActionName() const;

    void disableUndoRegistration() { ++m_disabled; }
    void enableUndoRegistration()
    {
        if (m_disabled > 0)
            --m_disabled;
    }

    int undoCount() const { return int(m_undoStack.size()); }
    int redoCount() const { return int(m_redoStack.size()); }

signals:
    void stacksChanged();
    // Before an undo or redo runs: contexts record the changes of the current turn first, so that the
    // step taken back is the latest one.
    void aboutToUndoOrRedo();

private:
    struct Action {
        std::function<void()> run;
        const void *target;
    };
    struct Group {
        QList<Action> actions;
        QString name;
    };
    void closeScheduledEventGroup();
    void perform(QList<Group> &from, bool undoing);

    QList<Group> m_undoStack;
    QList<Group> m_redoStack;
    Group m_open;      // the group being built on the undo stack side
    Group m_collected; // actions registered while an undo or redo runs
    int m_level = 0;
    int m_disabled = 0;
    bool m_groupsByEvent = true;
    bool m_eventGroupScheduled = false;
    bool m_undoing = false;
    bool m_redoing = false;
};
