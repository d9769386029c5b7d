#pragma once
// The window controller meant for the scan-button integration; it adds nothing to the base yet, and its window
// is a plain one.

#include "gui/widgets/QVWindow.h"
#include "gui/widgets/QVWindowController.h"

class QVScanSnapWindowController : public QVWindowController {
    Q_OBJECT
public:
    using QVWindowController::QVWindowController;
};
