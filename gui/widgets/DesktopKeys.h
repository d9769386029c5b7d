#pragma once
// Keys a Linux desktop gives every program, for all of its windows: Shift+F10 opens the context menu of the widget
// with the keyboard focus, as the Menu key does; and Undo and Redo typed in a text field that has no step of its
// own to take back go on to the window's Undo and Redo (the library's), as the Edit menu's items do. A text field
// otherwise keeps the keys for itself even with nothing to undo, and an edit ended with Tab could not be undone
// from the field. Main thread only.

#include <QObject>

class DesktopKeys : public QObject {
    Q_OBJECT
public:
    // Watches the application's key events; once, whatever the number of calls.
    static void install();
    // Whether the object is a text field or text view that has a step of its own for Undo (`undo`) or Redo:
    // false for one with none, true for anything else.
    static bool hasOwnStep(const QObject *object, bool undo);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
