/*
 * Opens the desktop file manager on a path. When that fails, it shows an informational sheet on
 * the window with the native path and a Copy Path button. The error from DesktopApps is not shown
 * to the user.
 */
#include "model/ShowInFolder.h"

#include "model/LibraryPresenter.h"

#include "platform/apps/DesktopApps.h"

#include "kit/QVLocalize.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>

bool ShowInFolder::show(const QString &path, QObject *window)
{
    QVError error;
    if (DesktopApps::showInFileManager(path, &error))
        return true;
    // The reason is in the log; the user needs the way to the file.
    tellNotShown(path, window);
    return false;
}

void ShowInFolder::tellNotShown(const QString &path, QObject *window)
{
    const QString native = QDir::toNativeSeparators(path);
    LibraryPresenter::Alert alert;
    alert.style = LibraryPresenter::Style::Informational;
    alert.message = qv::localize(QStringLiteral("The folder could not be shown"));
    alert.informativeText =
        qv::localize(QStringLiteral("No file manager could be opened on this desktop. It is here:\n%1")).arg(native);
    const QString copy = qv::localize(QStringLiteral("Copy Path"));
    alert.buttons = {qv::localize(QStringLiteral("OK")), copy};
    alert.window = window;
    // The answer is compared with the localised button title captured here, so the copy button is
    // matched in any language. The path is copied only when a clipboard is available.
    LibraryPresenter::askAsSheet(alert, [copy, native](const QString &answer) {
        if (answer == copy)
            if (QClipboard *clipboard = QGuiApplication::clipboard())
                clipboard->setText(native);
    });
}
