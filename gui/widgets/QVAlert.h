#pragma once
// An alert: a message, an informative text, buttons (the first is the default) and an optional accessory view
// owned through its view controller. It runs through the installed presenter (LibraryPresenter), so tests
// answer it; the program installs DialogPresenter. Return codes count the buttons from 1000.

#include "model/LibraryPresenter.h"

#include <QObject>
#include <QStringList>
#include <memory>

class QWidget;
class QVViewController;

class QVAlert : public QObject {
    Q_OBJECT
public:
    enum ReturnCode : int {
        FirstButtonReturn = 1000,
        SecondButtonReturn = 1001,
        ThirdButtonReturn = 1002,
        // Closed without a button (no presenter, or the window went away).
        AbortReturn = -1001,
    };

    explicit QVAlert(QObject *parent = nullptr);
    ~QVAlert() override;

    // The title as message, the text, a localised "OK" and, when asked, a localised "Cancel".
    static std::unique_ptr<QVAlert> alertWithTitle(const QString &title, const QString &informativeText,
                                                   bool hasCancel);
    // Builds that alert and runs it as a sheet on the window, or on the main window, or application-modal when
    // there is no window at all; true exactly when the first button ended it.
    static bool runModalAlertWithTitle(const QString &title, const QString &informativeText, bool hasCancel,
                                       QWidget *window = nullptr);

    QString messageText() const { return m_alert.message; }
    void setMessageText(const QString &text) { m_alert.message = text; }
    QString informativeText() const { return m_alert.informativeText; }
    void setInformativeText(const QString &text) { m_alert.informativeText = text; }
    void setAlertStyle(LibraryPresenter::Style style) { m_alert.style = style; }
    QStringList buttonTitles() const { return m_alert.buttons; }
    void addButtonWithTitle(const QString &title) { m_alert.buttons.append(title); }

    // The controller whose view is the accessory view; the alert keeps it.
    void setViewController(std::unique_ptr<QVViewController> controller);
    QVViewController *viewController() const { return m_viewController.get(); }
    QWidget *accessoryView() const;

    // Shows the alert as a sheet on the window and waits for it; the button's return code.
    int runModalSheetForWindow(QWidget *window);
    // On the application's main window.
    int runModalSheet();
    // Application-modal.
    int runModal();

    // The return code of a presenter's answer (a button title; empty: dismissed).
    int returnCodeForAnswer(const QString &answer) const;
    // The alert as the presenter sees it.
    LibraryPresenter::Alert presenterAlert(QWidget *window) const;

    // The application's main window: the active window, else the first visible top-level QVWindow.
    static QWidget *mainWindow();

private:
    LibraryPresenter::Alert m_alert;
    std::unique_ptr<QVViewController> m_viewController;
};
