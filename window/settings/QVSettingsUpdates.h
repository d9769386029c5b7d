#pragma once
// The updates pane: the updater's choices (the beta channel, the user default "Beta").

#include "gui/widgets/QVViewController.h"

#include <QWidget>

class QVSettingsUpdates : public QVViewController {
    Q_OBJECT
protected:
    void viewDidLoad() override;
};
