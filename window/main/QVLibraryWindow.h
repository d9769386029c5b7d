#pragma once
// The one window of an open library: takes files and web addresses dropped on it (to the import service), tells
// the inspector and the page's value pick-up when the modifier keys change (read from the keyboard itself: also a
// key let go in another window of the program, when the window comes or goes, and, while it is inactive with the
// pointer over it, a few times a second), logs entering full screen as a usage event, never shows itself as edited,
// and carries the supplemental action targets of the controllers on screen (the kit's window does the routing). Its
// Undo and Redo work on the library's store, and it goes to and from full screen.

#include "gui/widgets/QVWindow.h"

#include <QTimer>

class QMimeData;
class QVUndoManager;

class QVLibraryWindow : public QVWindow {
    Q_OBJECT
public:
    explicit QVLibraryWindow(QWidget *parent = nullptr);
    ~QVLibraryWindow() override;

    bool isDocumentEdited() const { return false; }
    // What a drop or paste hands to the library: everything the import's pasteboard helper reads when the
    // library's import service is the program's own; files and web addresses through the import interface
    // otherwise. False when nothing was taken.
    static bool takeItems(const QMimeData *mime, QVOrdaloLibrary *library);
    // The title is the library's name while the user default "showWindowTitle" is on, else empty (the window
    // manager then shows the program's name). With a sender (a switch just flipped) it waits one pass of the
    // main queue, so the default is stored before it is read.
    Q_INVOKABLE void doUpdateWindowTitle(QObject *sender = nullptr);

    // The undo manager of the library's store: the Edit menu's Undo and Redo act on it, so one Undo takes back
    // a whole import, a move to the Trash or a change made in the window. Null without a library.
    QVUndoManager *undoManager() const;
    Q_INVOKABLE void undo(QObject *sender = nullptr);
    Q_INVOKABLE void redo(QObject *sender = nullptr);
    Q_INVOKABLE void toggleFullScreen(QObject *sender = nullptr);
    // Undo and Redo while the store has a step to take (named in the item), full screen always (its item says
    // which way it goes).
    Q_INVOKABLE bool validateUserInterfaceItem(QObject *item);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Key presses and releases anywhere in the program.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void flagsChanged(Qt::KeyboardModifiers modifiers);
    // Asks the keyboard a few times a second while the window is inactive with the pointer over it.
    void followKeysWhileInactive();

    void undoOrRedo(bool undo);

    Qt::KeyboardModifiers m_modifiers;
    QTimer m_inactiveKeys;
    quint64 m_titleObserver = 0;
};
