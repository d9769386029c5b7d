#pragma once
// The last pane of every stack: opens the library settings on the pane that chooses the shown fields.

#include "window/inspector/InfoPane.h"

class QVInfoSettings : public InfoPane {
    Q_OBJECT
public:
    Q_INVOKABLE void doOpenSettings(QObject *sender = nullptr);

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
