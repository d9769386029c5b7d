#pragma once
// Writes entries of a PDF's document information (the title a viewer shows) into a copy of its bytes.

#include <QByteArray>
#include <QString>

class PdfInfoWriter {
public:
    // The PDF with its Title set to `title`; the bytes unchanged (and the failure logged) when they cannot be
    // read or written as a PDF. With `dropFileLinks` link annotations to local files ("file:" addresses) go too: a
    // rendered page kept in the library must not lead its reader into the disk it was rendered on.
    static QByteArray withTitle(const QByteArray &pdf, const QString &title, bool dropFileLinks = false);
};
