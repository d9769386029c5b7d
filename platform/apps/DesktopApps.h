#pragma once
// Installed applications by desktop id ("com.example.app", the name of its desktop entry without ".desktop"), as
// the desktop finds them in the XDG data folders, and launching one with addresses or files. Stands in for the
// workspace's look-up of applications by bundle identifier. Looks at the folders anew on every call: callers that
// want a list fixed for the run keep it themselves.

#include "kit/QVError.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

struct DesktopApp {
    QString id;          // without ".desktop"
    QString displayName; // the entry's Name in the current language
    QString iconName;    // a theme icon name or an absolute path; empty when the entry has none
};

class DesktopApps {
public:
    // The application of that id; nothing when no entry has it, or it is hidden or cannot run here.
    static std::optional<DesktopApp> find(const QString &desktopId);
    static bool isInstalled(const QString &desktopId) { return find(desktopId).has_value(); }

    // Starts the application with the addresses (web and custom-scheme addresses as they are, files as file
    // addresses) and does not wait for it. False with `error` when it is not installed or could not start.
    static bool launch(const QString &desktopId, const QList<QUrl> &urls, QVError *error = nullptr);

    // Shows a file or folder in the desktop's file manager: a folder is opened, a file's folder is opened. Through
    // the application the desktop opens folders with. False with `error` when there is none or it did not start.
    static bool showInFileManager(const QString &path, QVError *error = nullptr);
};
