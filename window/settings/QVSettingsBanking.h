#pragma once
// The banking pane: the debtor's name and IBAN that transfer files need (library settings "SepaDebitorName" and
// "SepaDebitorIBAN"). An IBAN that fails the check is not stored; the pane says so.

#include "gui/widgets/QVViewController.h"

#include <QWidget>

class QVSettingsBanking : public QVViewController {
    Q_OBJECT
protected:
    void viewDidLoad() override;

private:
    void commitIBAN();
};
