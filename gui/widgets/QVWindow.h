#pragma once
// The base window: localises its title once loaded, commits the edit in progress before it closes, runs sheets
// (window-modal child windows that end with a return code) and confirms them, and keeps the supplemental action
// targets that the action router asks after the window controller. Its library is its window controller's.

#include "gui/widgets/LayoutObject.h"
#include "gui/widgets/QVWindowController.h"

#include <QMainWindow>
#include <QPointer>
#include <QVariant>
#include <functional>

class QVOrdaloLibrary;

class QVWindow : public QMainWindow, public LayoutObject {
    Q_OBJECT
    Q_PROPERTY(QVariant representedObject READ representedObject WRITE setRepresentedObject)
public:
    explicit QVWindow(QWidget *parent = nullptr);
    ~QVWindow() override;

    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant &object) { m_representedObject = object; }

    QVWindowController *windowController() const { return m_windowController.data(); }
    void setWindowController(QVWindowController *controller) { m_windowController = controller; }
    // The window controller's library; the kit assertion is logged when that is not the open library.
    QVOrdaloLibrary *library() const;

    // Commits the edit in progress and keeps the focus where it was; false when the edited control refuses
    // (its text does not read), leaving the edit uncommitted.
    bool forceEndEditing();

    // Sheets: the sheet is shown window-modal on this window; the completion gets the return code once
    // endSheet ends it. runModalSheet waits in a nested loop and answers the code.
    void beginSheet(QVWindow *sheet, std::function<void(int returnCode)> completion = {});
    void endSheet(QVWindow *sheet, int returnCode);
    int runModalSheet(QVWindow *sheet);
    QVWindow *attachedSheet() const { return m_attachedSheet.data(); }
    QVWindow *sheetParent() const { return m_sheetParent.data(); }

    // The action a sheet's confirming button sends: commits the edit, ends the sheet with return code 0 and
    // hides the window.
    Q_INVOKABLE void doConfirmSheet(QObject *sender);

    // Extra action targets, asked in registration order while they are on screen in this window.
    void registerSupplementalTarget(QObject *target);
    void unregisterSupplementalTarget(QObject *target);
    QList<QObject *> supplementalTargets() const;

    // "<QVWindow: title=...>".
    QString description() const;

    // Validates the window's routed items (QVActionRouter::validateWindow) on the next turn of the event loop, once
    // for every request made before it runs.
    void validateLater();

protected:
    // A sheet (a window-modal or modal window) answers the keys no control took as a dialog does: Return and Enter
    // press the focused push button, else the default one; Escape presses "cancelButton". Closing it from its title
    // bar presses "cancelButton" too, so that whoever waits for the sheet is told it ended.
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool isSheet() const;
    bool pressCancelButton();

    QVariant m_representedObject;
    QPointer<QVWindowController> m_windowController;
    QList<QPointer<QObject>> m_supplementalTargets;
    QPointer<QVWindow> m_attachedSheet;
    QPointer<QVWindow> m_sheetParent;
    std::function<void(int)> m_sheetCompletion;
    bool m_validationQueued = false;
};
