#pragma once
// "Show in Folder": the desktop's file manager opened on a file's folder. Where it cannot be (no file manager is set
// up, or it did not start) the user is told so in the window, with the path to copy, rather than nothing happening.

#include <QString>

class QObject;

class ShowInFolder {
public:
    // Shows the file's folder (a folder itself); false when it could not, after the alert on `window` (a sheet; none:
    // application-modal) has said so.
    static bool show(const QString &path, QObject *window = nullptr);

    // The alert told when a folder cannot be shown: names the path, to select or to copy with its button.
    static void tellNotShown(const QString &path, QObject *window);
};
