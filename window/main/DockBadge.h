#pragma once
// The count on the program's launcher icon: the desktop's launcher-entry signal
// (com.canonical.Unity.LauncherEntry "Update" on the session bus, for application://<desktop file>), which the
// docks and panels of the common desktops show. Without a session bus the label is only kept.

#include <QString>

class DockBadge {
public:
    DockBadge();
    virtual ~DockBadge();

    // The count as the label ("" removes it: counts below 1 show nothing).
    void setCount(qint64 count);
    QString label() const { return m_label; }

protected:
    // Sends the label; false when no session bus is there.
    virtual bool publish(const QString &label);

private:
    QString m_label;
    bool m_published = false;
};
