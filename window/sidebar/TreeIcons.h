#pragma once
// The sidebar's icons by their image names ("HomeTemplate", "TrashTemplate", ...): the desktop's icon theme
// (freedesktop names, with the system theme or Adwaita behind it), else the style's standard icons.

#include <QIcon>
#include <QString>

class TreeIcons {
public:
    static QIcon icon(const QString &imageName);
    // Makes the desktop's icon theme reachable when the platform names none.
    static void ensureTheme();
};
