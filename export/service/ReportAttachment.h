#pragma once
// The documents a report appends after its own pages, captured as plain values on the main thread (each
// document's stored PDF and its expanded corner stamps), so that the joining can run on the print document's
// queue without touching store objects.

#include "export/service/ExportPdfFiles.h"

#include "kit/QVError.h"

class ReportAttachment {
public:
    // Main thread. With `formatted` the documents are re-laid with frame and stamps on the settings' paper.
    static ReportAttachment capture(const QList<DocumentEntity *> &documents, bool formatted,
                                    const ExportSettings &settings);

    // Any thread: the report's PDF followed by the documents' pages, written atomically to `target`.
    // Documents without a stored PDF, or whose file does not open, are left out. False (and nothing at the
    // target) when the report's PDF does not open or the file cannot be written.
    bool write(const QString &reportPDF, const QString &target, QVError *error = nullptr) const;

    bool formatted() const { return m_formatted; }
    const QList<ExportPdfFiles::Source> &sources() const { return m_sources; }

private:
    bool m_formatted = false;
    QSizeF m_paper;
    QList<ExportPdfFiles::Source> m_sources;
};
