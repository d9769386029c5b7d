#pragma once
// The presenter the program installs: every alert is a dialog of the desktop's look (icon, bold message,
// informative text, the accessory view, the buttons in the desktop's order, the first one the default and
// "Cancel" on Escape), a long list in a scrolling details area below the texts, and within the screen however long its
// texts. An alert with a window runs window-modal on it, as a sheet; without one, application-modal. One alert is
// shown at a time: another asked for meanwhile waits until the user has answered it.

#include "model/LibraryPresenter.h"

class QDialog;
class QWidget;

class DialogPresenter : public LibraryPresenter {
public:
    QString runModal(const Alert &alert) override;
    void runSheet(const Alert &alert, std::function<void(const QString &answer)> completion) override;

    // The dialog of the alert, not yet shown; the chosen title is its "answer" property once it finished.
    // The accessory view goes back to having no parent when the dialog is destroyed.
    static QDialog *makeDialog(const Alert &alert, QWidget *parent = nullptr);
};
