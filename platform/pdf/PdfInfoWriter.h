#pragma once
// Writes entries of a PDF's document information (the title a viewer shows) into a copy of its bytes.

#include <QByteArray>
#include <QString>

class PdfInfoWriter {
public:
    // The PDF with its Title set to `title`; the bytes unchanged (and the failure logged) when they cannot be
    // read or written as a PDF.
    static QByteArray withTitle(const QByteArray &pdf, const QString &title);
};
