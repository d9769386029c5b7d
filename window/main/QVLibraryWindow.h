#pragma once
// The one window of an open library: takes files and web addresses dropped on it (to the import service), tells
// the inspector when the modifier keys change (for its confirm button), logs entering full screen as a usage
// event, never shows itself as edited, and carries the supplemental action targets of the controllers on screen
// (the kit's window does the routing).

#include "kit/widgets/QVWindow.h"

class QMimeData;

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
    // The title follows the desktop: always the library's name (the window manager draws it).
    void doUpdateWindowTitle(QObject *sender = nullptr);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void flagsChanged(Qt::KeyboardModifiers modifiers);

    Qt::KeyboardModifiers m_modifiers;
};
