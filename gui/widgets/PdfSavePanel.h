#pragma once
// Saving a PDF the program makes (the report, the dashboard): the save dialog, which starts in the folder the last
// one went to (else the documents folder) and gives a name typed without it the ".pdf" suffix, and the message that
// says where the file went, with the way to it in the file manager.

#include <QString>

class QWidget;

class PdfSavePanel {
public:
    // The path chosen; empty when the user cancelled. The folder is remembered for the next save.
    static QString choose(QWidget *parent, const QString &title, const QString &name);
    // Where the next dialog starts: the last save's folder while it is there, else Documents, else home. Another
    // kind of file keeps its last folder under a key of its own (the SEPA transfer's).
    static QString startFolder(const QString &lastFolderKey = kLastFolderKey);
    // `path` with ".pdf" when it has no suffix of that name.
    static QString withSuffix(const QString &path);

    // Tells that the file was saved and where (a sheet on `window`, else on the active window), with "Show in
    // Folder".
    static void tellSaved(const QString &message, const QString &path, QWidget *window);

    // The user default holding the folder the last PDF was saved in.
    static inline const QString kLastFolderKey = QStringLiteral("PDFLastFolder");
};
