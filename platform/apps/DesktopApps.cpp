/*
 * Looks up installed applications by desktop entry id through GIO's desktop app info, and starts
 * them or the default handler of a folder. Every id-based call first normalises the id with
 * plainId; appInfo then checks its characters and asks GIO for "<id>.desktop", dropping hidden
 * entries. The owning AppInfo pointer releases the GIO object on every return path. Failures are
 * logged and, when the caller passed an error, reported with kNotInstalled or kLaunchFailed and a
 * localized message carrying GIO's reason.
 */
#include "platform/apps/DesktopApps.h"

#include "kit/Log.h"
#include "kit/NativePath.h"
#include "kit/QVLocalize.h"

#include <QFileInfo>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>

namespace {
// Codes put into QVError: kNotInstalled comes only from launch when no usable entry is found,
// kLaunchFailed from launch and showInFileManager when GIO fails.
constexpr int kNotInstalled = 1;
constexpr int kLaunchFailed = 2;

// Deleter for std::unique_ptr, so the reference returned by g_desktop_app_info_new is dropped with
// g_object_unref when the AppInfo goes out of scope.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using AppInfo = std::unique_ptr<GDesktopAppInfo, ObjectUnref>;

// Ids come from user defaults and command lines: only a plain entry name may reach the look-up, never a path.
bool isPlainId(const QString &id)
{
    // Names over 255 characters are refused, and a leading dot rules out "." and ".." as well as
    // hidden names.
    if (id.isEmpty() || id.size() > 255 || id.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : id) {
        // Only ASCII letters, digits, dot, dash and underscore pass, so no slash reaches GIO:
        // "com.example.app" passes, "a/b" fails at the slash.
        const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                             (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                             (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                             c == QLatin1Char('-') || c == QLatin1Char('_');
        if (!allowed)
            return false;
    }
    return true;
}

QString plainId(const QString &desktopId)
{
    // Surrounding whitespace and one trailing ".desktop" are removed, so " org.app.desktop "
    // becomes "org.app"; the 8 chopped characters are exactly ".desktop". The test is
    // case-sensitive, so ".DESKTOP" stays.
    QString id = desktopId.trimmed();
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    return id;
}

AppInfo appInfo(const QString &id)
{
    if (!isPlainId(id))
        return AppInfo();
    // The id is turned back into an entry file name; a null result from GIO leaves info empty, and
    // hidden entries are dropped too, so find, isInstalled and launch agree on what counts as
    // installed.
    const QByteArray name = (id + QLatin1String(".desktop")).toUtf8();
    AppInfo info(g_desktop_app_info_new(name.constData()));
    if (info && g_desktop_app_info_get_is_hidden(info.get()))
        info.reset();
    return info;
}

QString fromUtf8(const char *text)
{
    // GIO may return null strings; they become a null QString instead of being read.
    return text ? QString::fromUtf8(text) : QString();
}
} // namespace

std::optional<DesktopApp> DesktopApps::find(const QString &desktopId)
{
    const QString id = plainId(desktopId);
    const AppInfo info = appInfo(id);
    if (!info)
        return std::nullopt;
    DesktopApp app;
    app.id = id;
    app.displayName = fromUtf8(g_app_info_get_display_name(G_APP_INFO(info.get())));
    if (GIcon *icon = g_app_info_get_icon(G_APP_INFO(info.get()))) {
        // The string from g_icon_to_string is newly allocated and is freed once copied; a null one
        // becomes an empty icon name.
        gchar *text = g_icon_to_string(icon);
        app.iconName = fromUtf8(text);
        g_free(text);
    }
    return app;
}

bool DesktopApps::showInFileManager(const QString &path, QVError *error)
{
    const QFileInfo info(path);
    // A folder is shown as itself; for anything else, including a path that does not exist, the
    // absolute path of its parent folder is used.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    // By the bytes: a folder's name need not be UTF-8 (an escaped text, kit/NativePath).
    const QByteArray uri = qv::fileUrlOfNative(qv::nativePath(folder)).toEncoded(QUrl::FullyEncoded);
    GError *failure = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.constData(), nullptr, &failure)) {
        // GIO can fail without filling the GError, hence the fallback reason.
        const QString reason = failure ? fromUtf8(failure->message) : QStringLiteral("unknown reason");
        g_clear_error(&failure);
        QVLogError(QStringLiteral("Could not show %1: %2").arg(folder, reason));
        if (error)
            *error = QVError::make(kLaunchFailed,
                                   qv::localize(QStringLiteral("“%1” could not be shown: %2")).arg(folder, reason));
        return false;
    }
    QVLogInfo(QStringLiteral("Showing %1").arg(folder));
    return true;
}

bool DesktopApps::launch(const QString &desktopId, const QList<QUrl> &urls, QVError *error)
{
    const QString id = plainId(desktopId);
    const AppInfo info = appInfo(id);
    if (!info) {
        if (error)
            *error = QVError::make(kNotInstalled,
                                   qv::localize(QStringLiteral("No application \"%1\" is installed.")).arg(id));
        return false;
    }
    // Each address is copied in order into a GLib string list; the list and its strings are freed
    // right after the launch call, whatever its outcome.
    GList *uris = nullptr;
    for (const QUrl &url : urls)
        uris = g_list_append(uris, g_strdup(url.toEncoded(QUrl::FullyEncoded).constData()));
    GError *failure = nullptr;
    const gboolean launched = g_app_info_launch_uris(G_APP_INFO(info.get()), uris, nullptr, &failure);
    g_list_free_full(uris, g_free);
    if (!launched) {
        const QString reason = failure ? fromUtf8(failure->message) : QStringLiteral("unknown reason");
        g_clear_error(&failure);
        QVLogError(QStringLiteral("Could not launch %1: %2").arg(id, reason));
        if (error)
            *error = QVError::make(kLaunchFailed,
                                   qv::localize(QStringLiteral("\"%1\" could not be started: %2")).arg(id, reason));
        return false;
    }
    QVLogInfo(QStringLiteral("Launched %1 with %2 address(es)").arg(id).arg(urls.size()));
    return true;
}
