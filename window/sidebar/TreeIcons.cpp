/*
 * Maps the sidebar's image names to icons. The first request for a name makes sure an icon theme
 * is set and looks the name up in a fixed table of freedesktop theme names. It takes the theme's
 * icon, or else the application style's standard pixmap, and caches the result for the rest of the
 * process.
 */
#include "window/sidebar/TreeIcons.h"

#include <QApplication>
#include <QHash>
#include <QStandardPaths>
#include <QStyle>

void TreeIcons::ensureTheme()
{
    // Without a desktop session (offscreen, a bare X server) Qt knows neither a theme nor where themes live: take
    // the desktop's default theme from the system's icon folders.
    if (!QIcon::themeName().isEmpty() && QIcon::themeName() != QLatin1String("hicolor"))
        return;
    // Keeps the current search paths first and appends each system icons folder not yet listed, so
    // no folder appears twice.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString &folder : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                           QStandardPaths::LocateDirectory))
        if (!paths.contains(folder))
            paths.append(folder);
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(QStringLiteral("Adwaita"));
}

QIcon TreeIcons::icon(const QString &imageName)
{
    // Holds every answer, null icons included, so each name is resolved once and ensureTheme runs
    // only on a miss.
    static QHash<QString, QIcon> s_cache;
    const auto cached = s_cache.constFind(imageName);
    if (cached != s_cache.constEnd())
        return *cached;
    ensureTheme();
    struct Entry {
        const char *theme;
        QStyle::StandardPixmap fallback;
    };
    static const QHash<QString, Entry> s_names{
        {QStringLiteral("HomeTemplate"), {"user-home", QStyle::SP_DirHomeIcon}},
        {QStringLiteral("UnconfirmedTemplate"), {"mail-unread", QStyle::SP_MessageBoxInformation}},
        {QStringLiteral("UnpaidTemplate"), {"appointment-soon", QStyle::SP_MessageBoxWarning}},
        {QStringLiteral("StarTemplate"), {"starred", QStyle::SP_DialogYesButton}},
        {QStringLiteral("EmptyTemplate"), {"document-new", QStyle::SP_FileIcon}},
        {QStringLiteral("RecentTemplate"), {"document-open-recent", QStyle::SP_BrowserReload}},
        {QStringLiteral("TrashTemplate"), {"user-trash", QStyle::SP_TrashIcon}},
        {QStringLiteral("FolderTemplate"), {"folder", QStyle::SP_DirIcon}},
        {QStringLiteral("ProviderTemplate"), {"avatar-default", QStyle::SP_DirHomeIcon}},
        {QStringLiteral("CategoryTemplate"), {"folder-documents", QStyle::SP_DirIcon}},
        {QStringLiteral("TagTemplate"), {"bookmark-new", QStyle::SP_FileLinkIcon}},
        {QStringLiteral("Action"), {"view-more", QStyle::SP_FileIcon}},
    };
    // An unknown name gets the generic text icon, with the style's file icon behind it.
    const Entry entry = s_names.value(imageName, {"text-x-generic", QStyle::SP_FileIcon});
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(entry.theme));
    // Without an application object there is no style to ask, so the null icon is cached as it is.
    if (icon.isNull() && qApp)
        icon = QApplication::style()->standardIcon(entry.fallback);
    s_cache.insert(imageName, icon);
    return icon;
}
