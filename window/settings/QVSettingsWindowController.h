#pragma once
// The library settings window: made by the library the first time its settings are asked for and kept while the
// library is open, so each pane keeps its state; closing the window only hides it. Opening it from a closed state
// chooses the pane of "LastSetting"; bringing an open window to the front keeps the pane on screen.

#include "gui/widgets/QVWindow.h"
#include "gui/widgets/QVWindowController.h"

#include "model/LibraryWindowHooks.h"

#include <memory>

class QVSettingsViewController;

class QVSettingsWindowController : public QVWindowController, public LibraryWindowController {
    Q_OBJECT
public:
    explicit QVSettingsWindowController(QObject *parent = nullptr);
    ~QVSettingsWindowController() override;

    // Registers the window, its content and the seven panes with the class registry, the template transformers
    // by name, and makes this window the one every library shows its settings in.
    static void install();
    // The registrations alone, for drivers that make the window themselves.
    static void registerClasses();

    QVSettingsViewController *settingsViewController() const { return m_settingsViewController.get(); }

    // LibraryWindowController.
    void setRepresentedObject(QObject *object) override;
    void showWindow() override;
    void close() override;

protected:
    void windowDidLoad() override;

private:
    std::unique_ptr<QVSettingsViewController> m_settingsViewController;
};
