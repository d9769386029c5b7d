#pragma once
// The content of the library settings window: the list of the seven panes on the left and the container that
// shows the chosen one. The panes are made once, by class name, when the view loads, and kept; the pane shown
// last is remembered in the user default "LastSetting" and chosen again each time the view comes on screen.
// The pane on screen is an action target of the window, so its buttons reach it wherever the focus is.

#include "gui/widgets/QVViewController.h"

#include <QWidget>

#include <QStringList>
#include <memory>
#include <vector>

class QListWidget;
class QVView;

class QVSettingsViewController : public QVViewController {
    Q_OBJECT
public:
    static inline const QString kLastSettingKey = QStringLiteral("LastSetting");

    QVSettingsViewController();
    ~QVSettingsViewController() override;

    // The class names of the panes, in display order.
    static QStringList defaultPaneNames();
    // The title a pane's row shows.
    static QString paneTitle(const QString &name);
    QStringList paneNames() const { return m_paneNames; }
    // One controller per pane name, same order; empty until the view loads.
    QList<QVViewController *> viewControllers() const;
    QVViewController *paneController(const QString &name) const;

    QListWidget *tableView() const;
    QVView *containerView() const;

    // Chooses the pane of "LastSetting", or the first one; the selection replaces any earlier one.
    void viewWillAppear();
    // Shows the row's pane and remembers it; nothing for a row out of range.
    void selectRow(int row);
    // The name of the pane on screen; empty when none is.
    QString selectedPaneName() const;

protected:
    void viewDidLoad() override;

private:
    void selectionChanged();

    QStringList m_paneNames;
    std::vector<std::unique_ptr<QVViewController>> m_viewControllers;
    QPointer<QVViewController> m_shown;
};
