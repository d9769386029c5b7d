#pragma once
// The sizes a user gives a window and its splitters, kept in the user defaults across starts: restored when the
// window or splitter is made, stored again whenever the user changes them (written with the user defaults).

#include <QList>
#include <QString>

#include <functional>

class QSplitter;
class QWidget;

class KeptLayout {
public:
    // Stores the splitter's pane sizes under `key` whenever a handle is moved, and gives them back once the
    // splitter is first shown, at its size then: every pane but `restPane` as stored, the rest to `restPane` (the
    // pane that takes the room a window gains).
    // Without stored sizes, `firstSizes` (when given) gives the panes' sizes from the splitter's length then.
    static void keepSplitter(QSplitter *splitter, const QString &key, int restPane,
                             std::function<QList<int>(int length)> firstSizes = {});
    // Gives the top-level window the geometry stored under `key` (size, place, maximised) and stores it again
    // whenever the window is resized or moved and when it closes. Shown, the window is kept within the available
    // part of its screen, as far as its least size allows. False when nothing usable is stored.
    static bool keepWindowGeometry(QWidget *window, const QString &key);
};
