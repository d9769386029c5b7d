/*
 * Picks where a generated PDF goes and then reports it. choose runs the program's own save dialog
 * starting in startFolder, adds the suffix through withSuffix and stores the chosen folder under
 * kLastFolderKey for the next call. tellSaved shows an informational sheet whose second button
 * opens the file's folder.
 */
#include "gui/widgets/PdfSavePanel.h"

#include "model/LibraryPresenter.h"
#include "model/ShowInFolder.h"

#include "platform/defaults/QVUserDefaults.h"

#include "kit/QVLocalize.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

QString PdfSavePanel::startFolder(const QString &lastFolderKey)
{
    const QString last = QVUserDefaults::standardUserDefaults().stringForKey(lastFolderKey);
    // A remembered folder that has since been deleted or moved is skipped rather than handed to
    // the dialog.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString PdfSavePanel::withSuffix(const QString &path)
{
    // Example: "Report.PDF" is kept, "Report" becomes "Report.pdf" and "Report.txt" becomes
    // "Report.txt.pdf"; an empty path stays empty, so a cancel can still be told apart.
    if (path.isEmpty() || QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
        return path;
    return path + QStringLiteral(".pdf");
}

QString PdfSavePanel::choose(QWidget *parent, const QString &title, const QString &name)
{
    // The program's own dialog: the desktop's may leave a typed name without its suffix.
    QFileDialog dialog(parent, title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(qv::localize(QStringLiteral("PDF documents (*.pdf)")));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.setDirectory(startFolder());
    dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = withSuffix(dialog.selectedFiles().constFirst());
    // The folder, not the file, is stored, so startFolder's isDir check applies on the next save.
    QVUserDefaults::standardUserDefaults().setObjectForKey(QFileInfo(path).absolutePath(), kLastFolderKey);
    return path;
}

void PdfSavePanel::tellSaved(const QString &message, const QString &path, QWidget *window)
{
    LibraryPresenter::Alert alert;
    alert.style = LibraryPresenter::Style::Informational;
    alert.message = message;
    alert.informativeText = qv::localize(QStringLiteral("Saved as “%1”.")).arg(QDir::toNativeSeparators(path));
    const QString show = qv::localize(QStringLiteral("Show in Folder"));
    alert.buttons = {qv::localize(QStringLiteral("OK")), show};
    alert.window = window;
    // The answer may come after the window is gone; the QPointer then gives null instead of a
    // dangling pointer.
    const QPointer<QWidget> guard(window);
    LibraryPresenter::askAsSheet(alert, [path, show, guard](const QString &answer) {
        if (answer == show)
            ShowInFolder::show(path, guard.data());
    });
}
