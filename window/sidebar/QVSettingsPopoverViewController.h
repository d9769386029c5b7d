#pragma once
// The small popover of a contact, category or tag row: edits the entity's title and notes, archives or
// unarchives it, deletes it after a question, or closes. The three kinds share one layout and differ only in
// their class names, which the sidebar nodes name.

#include "gui/widgets/QVViewController.h"

#include <QPointer>

class BaseEntity;
class QFrame;
class QRect;

class QVSettingsPopoverViewController : public QVViewController {
    Q_OBJECT
public:
    explicit QVSettingsPopoverViewController(QObject *parent = nullptr);
    ~QVSettingsPopoverViewController() override;

    QString layoutName() const override { return QStringLiteral("QVSettingsPopoverViewController"); }

    BaseEntity *entity() const { return m_entity; }
    void setEntity(BaseEntity *entity);

    // Shows the popover beside the rectangle of the widget (it closes when the user clicks elsewhere).
    void showRelativeTo(QWidget *widget, const QRect &rect);
    QFrame *popover() const { return m_popover.data(); }

    // Flips the archived flag (saved with the library), closes, and asks for a new tree.
    Q_INVOKABLE void doToggleArchive(QObject *sender = nullptr);
    // Asks "Yes"/"No"; on "Yes" deletes the entity, saves, closes and asks for a new tree.
    Q_INVOKABLE void doDelete(QObject *sender = nullptr);
    Q_INVOKABLE void doOK(QObject *sender = nullptr);

protected:
    void viewDidLoad() override;

private:
    void close();
    void updateFields();
    void commitFields();

    BaseEntity *m_entity = nullptr;
    QPointer<QFrame> m_popover;
};

class QVSettingsSenderViewController : public QVSettingsPopoverViewController {
    Q_OBJECT
public:
    using QVSettingsPopoverViewController::QVSettingsPopoverViewController;
};

class QVSettingsCategoryViewController : public QVSettingsPopoverViewController {
    Q_OBJECT
public:
    using QVSettingsPopoverViewController::QVSettingsPopoverViewController;
};

class QVSettingsTagViewController : public QVSettingsPopoverViewController {
    Q_OBJECT
public:
    using QVSettingsPopoverViewController::QVSettingsPopoverViewController;
};

namespace qv {
// Registers the popover classes with the class registry (once).
void registerSidebarClasses();
} // namespace qv
