#pragma once
// The fields pane: which fields and sidebar groups the library window shows (per-user defaults); each change
// tells the window to update what it shows.

#include "gui/widgets/QVViewController.h"

#include <QWidget>

class QVSettingsFields : public QVViewController {
    Q_OBJECT
public:
    // 0.25 seconds later, posts NOTIFICATION_shouldUpdateView.
    Q_INVOKABLE void doUpdateView(QObject *sender = nullptr);

protected:
    void viewDidLoad() override;
};
