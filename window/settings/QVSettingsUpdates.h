#pragma once
// The updates pane: the updater's choices (the beta channel, the user default "Beta").

#include "widgets/QVViewController.h"

#include <QWidget>

class QVSettingsUpdates : public QVViewController {
    Q_OBJECT
protected:
    void viewDidLoad() override;
};
